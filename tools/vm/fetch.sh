#!/usr/bin/env bash
# Fetches what the real-kernel stage boots: Debian's kernels of the 6.1 and
# 6.12 series for amd64 and arm64, and the arm64 busybox. All go into a cache
# outside the work tree (never committed). The archive drops old kernel ABIs,
# so the newest of each series that apt knows is taken; once the cache holds
# all four, apt is not asked again (VXVM_REFRESH=1 asks anyway).
set -euo pipefail
cache=${VXVM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vxvm}
mkdir -p "$cache"

series=(6.1-amd64 6.1-arm64 6.12-amd64 6.12-arm64)

have_all() {
  local s
  for s in "${series[@]}"; do [ -e "$cache/linux-$s/vmlinuz" ] || return 1; done
  [ -x "$cache/busybox-arm64/bin/busybox" ]
}
if have_all && [ -z "${VXVM_REFRESH:-}" ]; then exit 0; fi

if [ "$(id -u)" -ne 0 ]; then
  echo "vm fetch: kernels missing from $cache (run as root to fetch them)" >&2
  exit 1
fi

# The arm64 packages need the arm64 architecture only for the download.
added=0
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
  added=1
fi
drop_arm64() {
  if [ "$added" -eq 1 ]; then
    dpkg --remove-architecture arm64
    apt-get update -qq || true
  fi
}
trap drop_arm64 EXIT
apt-get update -qq || true

newest() { # series pattern (extended regex of the whole package name)
  apt-cache search --names-only "^$1\$" | cut -d' ' -f1 | grep -E "^$1\$" | sort -V | tail -n 1
}

debs=$cache/debs
mkdir -p "$debs"
for s in "${series[@]}"; do
  ver=${s%-*} arch=${s#*-}
  case $ver in
    6.1) pat="linux-image-6\.1\.0-[0-9]+-$arch-unsigned" ;;
    6.12) pat="linux-image-6\.12\.[0-9]+\+deb12-$arch-unsigned" ;;
  esac
  pkg=$(newest "$pat")
  if [ -z "$pkg" ]; then
    echo "vm fetch: apt knows no package for linux $s" >&2
    [ -e "$cache/linux-$s/vmlinuz" ] && continue
    exit 1
  fi
  dir=$cache/$pkg
  if [ ! -e "$dir/vmlinuz" ]; then
    rm -rf "$dir" "$dir.tmp"
    (cd "$debs" && rm -f "${pkg}"_*.deb && apt-get download -qq "$pkg:$arch")
    mkdir -p "$dir.tmp"
    dpkg-deb -x "$debs/${pkg}"_*.deb "$dir.tmp"
    rm -f "$debs/${pkg}"_*.deb
    # One place for the kernel and its modules: vmlinuz, release, modules/.
    kver=$(ls "$dir.tmp/lib/modules")
    mv "$dir.tmp/lib/modules/$kver" "$dir.tmp/modules"
    mv "$dir.tmp/boot/vmlinuz-$kver" "$dir.tmp/vmlinuz"
    rm -rf "$dir.tmp/lib" "$dir.tmp/boot" "$dir.tmp/usr"
    echo "$kver" >"$dir.tmp/release"
    mv "$dir.tmp" "$dir"
  fi
  ln -sfn "$pkg" "$cache/linux-$s"
done

if [ ! -x "$cache/busybox-arm64/bin/busybox" ]; then
  rm -rf "$cache/busybox-arm64"
  (cd "$debs" && rm -f busybox-static_*.deb && apt-get download -qq busybox-static:arm64)
  mkdir -p "$cache/busybox-arm64.tmp"
  dpkg-deb -x "$debs"/busybox-static_*_arm64.deb "$cache/busybox-arm64.tmp"
  rm -f "$debs"/busybox-static_*.deb
  mv "$cache/busybox-arm64.tmp" "$cache/busybox-arm64"
fi
