#!/usr/bin/env bash
# What a firmware builder does, checked: the README's install recipes run as
# they stand there (aarch64 with the runtime component, native with
# everything), then tools/package.sh; the install trees, the tar archives
# and the Debian packages must hold exactly the files that
# tools/ci.d/release-files.txt lists.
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
file build/rootfs-aarch64/usr/sbin/vxboot | grep -q 'ARM aarch64.*statically linked' ||
  fail "build/rootfs-aarch64/usr/sbin/vxboot is not a static aarch64 program"

version=$(sed -n 's/^project(vxboot-suite VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for program in vxboot vxrecords; do
  build/rootfs/usr/sbin/$program --version | grep -q "^$program $version" ||
    fail "build/rootfs/usr/sbin/$program --version does not print $version"
done

# -- The packages.
bash tools/package.sh >/dev/null
for arch in x86_64:amd64 aarch64:arm64; do
  tgz=build/packages/vxboot-$version-${arch%%:*}.tar.gz
  deb=build/packages/vxboot_${version}_${arch#*:}.deb
  for f in "$tgz" "$deb"; do
    [ -e "$f" ] || fail "$f was not made"
  done
  [ $status -eq 0 ] || continue
  compare "$tgz" "$(listed all)" "$(tar -tvzf "$tgz" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)"
  compare "$deb" "$(listed all)" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "${arch#*:}" ] || fail "$deb: not for ${arch#*:}"
done

[ $status -eq 0 ] && echo "release: install recipes and packages as listed"
exit $status
