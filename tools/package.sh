#!/usr/bin/env bash
# The release packages, for x86-64 (native build) and aarch64 (cross build):
# a tar archive of the install tree, to unpack over an image's root file
# system, and a Debian package, both named with the version and the
# architecture. Programs linked statically, tests off, prefix /usr.
# VX_PACKAGE_BUILD moves the build trees and build/packages/ under another
# folder (the real-kernel stage packs its guests from its own, beside CI).
#   build/packages/vxboot-<version>-x86_64.tar.gz  vxboot_<version>_amd64.deb
#   build/packages/vxboot-<version>-aarch64.tar.gz vxboot_<version>_arm64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
base=${VX_PACKAGE_BUILD:-$root/build}
out=$base/packages
jobs=${VX_JOBS:-$(nproc)}
rm -rf "$out"
mkdir -p "$out"

package() { # <arch> [cmake options...]
  local dir=$base/package-$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_TESTS=OFF -DVX_STATIC=ON \
    -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  (cd "$dir" && cpack -B "$out" >/dev/null)
}

package x86_64
package aarch64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
rm -rf "$out/_CPack_Packages"
ls -1 "$out"/*
