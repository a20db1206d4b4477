#!/usr/bin/env bash
# What a firmware builder does, checked: the README's install recipes run as
# they stand there (aarch64 with the runtime component, native with
# everything), then tools/package.sh; the install trees, the tar archives
# and the Debian packages must hold exactly the files that
# tools/ci.d/release-files.txt lists, owned by root, lintian-clean, hardened
# (tools/check-hardening.sh), and the same bytes when built again.
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
fail() {
  echo "release: $*" >&2
  status=1
}

# The paths release-files.txt lists for a component ("all": every one).
listed() {
  grep -v '^#' tools/ci.d/release-files.txt | awk -v c="$1" 'c == "all" || $1 == c {print $2}' | sort
}

compare() { # <what> <listed> <found>
  if ! diff -u <(echo "$2") <(echo "$3") >&2; then
    fail "$1 differs from tools/ci.d/release-files.txt (- listed, + found)"
  fi
}

files_under() {
  (cd "$1" && find . ! -type d | sed 's|^\./||' | sort)
}

# -- The README's recipes: the sh blocks of its "Installing" section before
#    the packages, each into a file of its own, run in order on fresh trees.
recipes=build/release-recipes
rm -rf "$recipes" build/release build/release-aarch64 build/rootfs build/rootfs-aarch64
mkdir -p "$recipes"
awk -v dir="$recipes" '
  /^## Installing/ {on = 1; next}
  on && (/^## / || /^\*\*Packages/) {exit}
  on && /^```sh$/ {file = dir "/" ++n ".sh"; next}
  file && /^```$/ {close(file); file = ""; next}
  file {print > file}' README.md
count=$(find "$recipes" -name '*.sh' | wc -l)
[ "$count" = 2 ] || fail "README: $count install recipes, expected 2"
for recipe in "$recipes"/*.sh; do
  if ! bash -euo pipefail "$recipe" >"$recipe.log" 2>&1; then
    cat "$recipe.log" >&2
    fail "README recipe failed:"$'\n'"$(cat "$recipe")"
  fi
done

# Tests off means no tests, no benchmarks and no test kit in the build.
for dir in build/release build/release-aarch64; do
  for sub in tests bench googletest; do
    [ ! -e "$dir/$sub" ] || fail "$dir/$sub was built with the tests off"
  done
done
# The cross build's own kernel headers, never the host's.
if grep -q '/usr/include/libdrm' build/release-aarch64/compile_commands.json; then
  fail "the aarch64 build reads the host's /usr/include/libdrm"
fi
compare "build/rootfs-aarch64 (runtime)" "$(listed runtime)" "$(files_under build/rootfs-aarch64)"
compare "build/rootfs" "$(listed all)" "$(files_under build/rootfs)"
file build/rootfs-aarch64/usr/sbin/vxboot | grep -q 'ARM aarch64.*static-pie linked' ||
  fail "build/rootfs-aarch64/usr/sbin/vxboot is not a static-pie aarch64 program"

version=$(sed -n 's/^project(vxboot-suite VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for program in vxboot vxrecords; do
  build/rootfs/usr/sbin/$program --version | grep -q "^$program $version" ||
    fail "build/rootfs/usr/sbin/$program --version does not print $version"
done

# -- The packages.
bash tools/package.sh >/dev/null
unpacked=build/release-unpacked
rm -rf "$unpacked"
for arch in x86_64:amd64: aarch64:arm64:aarch64-linux-gnu-; do
  IFS=: read -r name debarch prefix <<<"$arch"
  tgz=build/packages/vxboot-$version-$name.tar.gz
  deb=build/packages/vxboot_${version}_$debarch.deb
  for f in "$tgz" "$deb"; do
    [ -e "$f" ] || fail "$f was not made"
  done
  [ $status -eq 0 ] || continue
  compare "$tgz" "$(listed all)" "$(tar -tvzf "$tgz" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)"
  compare "$deb" "$(listed all)" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$debarch" ] || fail "$deb: not for $debarch"

  # Owned by root whoever built them; the base system's directories are the
  # image's, not entries of the archive; the package's own are 0755.
  owners=$( { tar --numeric-owner -tvzf "$tgz"; dpkg-deb -c "$deb"; } | awk '$2 != "0/0" && $2 != "root/root"')
  [ -z "$owners" ] || fail "entries not owned by root:"$'\n'"$owners"
  base=$(tar -tzf "$tgz" | grep -Ex 'usr/((lib|sbin|share(/doc|/man(/man[1-9])?)?)/)?' || true)
  [ -z "$base" ] || fail "$tgz carries base-system directories: $(echo $base)"
  modes=$(tar -tvzf "$tgz" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"')
  [ -z "$modes" ] || fail "$tgz: directories not 0755:"$'\n'"$modes"

  # lintian: no error, and none of its hardening tags (its warnings are
  # shown; the notes on the static programs are expected).
  tags=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null | grep -E '^(E|W): ' || true)
  [ -z "$tags" ] || echo "$tags" >&2
  if grep -Eq '^E: |hardening-' <<<"$tags"; then fail "$deb: lintian errors or hardening tags"; fi

  # The menu key library asks for no C library newer than Depends says.
  dir=$unpacked/$debarch
  mkdir -p "$dir"
  dpkg-deb -x "$deb" "$dir"
  needs=$("${prefix}objdump" -T "$dir/usr/lib/vxboot/libvx-menukey.so" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -u -V | tail -n 1)
  declared=$(dpkg-deb -f "$deb" Depends | sed -n 's/.*libc6 (>= \([0-9.]*\)).*/GLIBC_\1/p')
  [ -n "$declared" ] && [ "$(printf '%s\n' "$needs" "$declared" | sort -V | tail -n 1)" = "$declared" ] ||
    fail "$deb: the menu key library needs $needs, Depends says ${declared:-nothing}"
  bash tools/check-hardening.sh "$dir" "build/package-$name" "$prefix" || fail "$deb: not hardened"
done
[ "$(sed -n '1s/^vxboot (\([^)]*\)).*/\1/p' packaging/changelog)" = "$version" ] ||
  fail "packaging/changelog: its first entry is not $version"

# -- Reproducible: the same commit built again elsewhere, by a throwaway
#    user where we may switch to one, gives the same bytes.
again=build/release-again
rm -rf "$again"
git clone -q --no-local . "$again/src"
git diff --binary HEAD | (cd "$again/src" && git apply --allow-empty)
builder=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chown -R 64123:64123 "$again"
  user=(setpriv --reuid=64123 --regid=64123 --clear-groups env HOME="$PWD/$again")
  # Only where that user can reach the clone (every folder above it open).
  if "${user[@]}" test -w "$again/src"; then builder=("${user[@]}"); fi
fi
"${builder[@]}" bash "$again/src/tools/package.sh" >/dev/null 2>"$again.log" ||
  { cat "$again.log" >&2; fail "the second package build failed"; }
for f in build/packages/*; do
  cmp -s "$f" "$again/src/build/packages/${f##*/}" ||
    fail "${f##*/} differs between two builds of one commit${builder:+ (the second by uid 64123)}"
done

[ $status -eq 0 ] && echo "release: install recipes and packages as listed, owned by root, lintian-clean, hardened and reproducible"
exit $status
