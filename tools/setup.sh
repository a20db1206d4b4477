#!/usr/bin/env bash
# Installs the Debian packages that building, testing and cross-building need.
# Idempotent: packages already present are skipped, and apt is only asked when
# something is missing. Usage: setup.sh [--host-only]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev libdrm-dev
  umockdev libumockdev-dev
  fonts-dejavu-core libfreetype-dev
  g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user
  clang libclang-rt-14-dev llvm
  valgrind
  libpng-dev
)

# -- Release checks: the manual pages' linter, file(1), readelf and objdump,
# Debian's package linter for the packages, and shellcheck for the shipped
# scripts.
packages+=(mandoc file binutils lintian shellcheck)

# -- Desktop simulator: its HTTP library, and the browser and npm for the
# tests of its page (node itself comes with npm where it is missing).
packages+=(libcpp-httplib-dev chromium)
command -v npm >/dev/null || packages+=(npm)

# -- Real-kernel stage (tools/vm): the guests, busybox for their initramfs,
# the disk image tools and depmod/modprobe for the module order.
packages+=(qemu-system-x86 qemu-system-arm busybox-static cpio e2fsprogs dosfstools kmod xz-utils python3)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --host-only: only what runs on this machine (tools/demo.sh), without the
# arm64 step below.
[ "${1:-}" = --host-only ] && exit 0

# The arm64 preload library of umockdev, for device tests of aarch64 binaries
# under qemu-user. Unpacked into the build tree's cache rather than installed,
# so the host never gains a foreign architecture.
arm64_dir="${VX_ARM64_UMOCKDEV:-$(cd "$(dirname "$0")/.." && pwd)/build/arm64-umockdev}"
if [ ! -e "$arm64_dir/usr/lib/aarch64-linux-gnu/libumockdev-preload.so.0" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    tmp=$(mktemp -d)
    added=0
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
      dpkg --add-architecture arm64
      added=1
    fi
    apt-get update -qq || true
    (cd "$tmp" && apt-get download -qq umockdev:arm64 libumockdev0:arm64 >/dev/null 2>&1) || true
    if [ "$added" -eq 1 ]; then
      dpkg --remove-architecture arm64
      apt-get update -qq || true
    fi
    mkdir -p "$arm64_dir"
    for deb in "$tmp"/*.deb; do
      [ -e "$deb" ] && dpkg-deb -x "$deb" "$arm64_dir"
    done
    rm -rf "$tmp"
  fi
fi

# The kernels and the arm64 busybox of the real-kernel stage, cached outside
# the work tree.
bash "$(dirname "$0")/vm/fetch.sh"
