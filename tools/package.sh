#!/usr/bin/env bash
# The release packages, for x86-64 (native build) and aarch64 (cross build):
# a tar archive of the install tree, to unpack over an image's root file
# system, and a Debian package, both named with the version and the
# architecture. Programs linked statically, tests off, prefix /usr.
# VX_PACKAGE_BUILD moves the build trees and build/packages/ under another
# folder (the real-kernel stage packs its guests from its own, beside CI).
#   build/packages/vxboot-<version>-x86_64.tar.gz  vxboot_<version>_amd64.deb
#   build/packages/vxboot-<version>-aarch64.tar.gz vxboot_<version>_arm64.deb
# Two builds of one commit give the same bytes, whoever builds them: every
# entry is owned by root, dated SOURCE_DATE_EPOCH (by default the commit's
# time) and stored in name order.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
base=${VX_PACKAGE_BUILD:-$root/build}
out=$base/packages
jobs=${VX_JOBS:-$(nproc)}
version=$(sed -n 's/^project(vxboot-suite VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -c safe.directory="$root" log -1 --format=%ct 2>/dev/null) || {
    echo "package: not a git checkout: set SOURCE_DATE_EPOCH to the sources' time" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
rm -rf "$out"
mkdir -p "$out"

# Directories every root file system has: the archive leaves them to the
# image rather than carrying entries (owner, mode, time) of its own for them.
base_dirs='^usr(/lib|/sbin|/share(/doc|/man(/man[1-9])?)?)?$'

# The install tree of one architecture, with modes and times that do not
# depend on the builder's umask or clock.
stage() { # <build dir> <tree> [cmake options...]
  local dir=$1 tree=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_TESTS=OFF -DVX_STATIC=ON \
    -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  rm -rf "$tree"
  DESTDIR="$tree" cmake --install "$dir" --strip >/dev/null
  chmod -R u+rwX,go+rX,go-w "$tree"
  find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

tarball() { # <tree> <archive>
  (cd "$1" && find usr | LC_ALL=C sort | grep -Ev "$base_dirs" |
    tar --create --no-recursion --files-from=- --format=gnu --owner=0 --group=0 --numeric-owner) |
    gzip -9 -n >"$2"
}

debian() { # <tree> <deb arch> <package>
  local tree=$1 arch=$2
  mkdir -p "$tree/DEBIAN"
  (cd "$tree" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$tree/DEBIAN/md5sums"
  # The static programs need nothing; the menu key library needs the C
  # library's GLIBC_2.17 symbols at most (tools/ci.d/menukey-symbols.sh).
  cat >"$tree/DEBIAN/control" <<EOF
Package: vxboot
Version: $version
Architecture: $arch
Maintainer: the vxboot authors <vxboot@example.invalid>
Installed-Size: $(du -sk --apparent-size "$tree/usr" | cut -f1)
Depends: libc6 (>= 2.17)
Section: admin
Priority: optional
Description: boot menus for aarch64 music hardware
 vxboot and vxrecords show the systems installed on the device's card on
 its 320 x 240 panel and let the user choose one with the control surface.
 .
 libvx-menukey, preloaded into a music application, takes the device back
 to the menu when SHIFT and STOP are held.
EOF
  chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
  touch -d "@$SOURCE_DATE_EPOCH" "$tree/DEBIAN" "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$3" >/dev/null
}

package() { # <arch> <deb arch> [cmake options...]
  local arch=$1 debarch=$2 tree=$base/package-$1.root
  shift 2
  stage "$base/package-$arch" "$tree" "$@"
  tarball "$tree" "$out/vxboot-$version-$arch.tar.gz"
  debian "$tree" "$debarch" "$out/vxboot_${version}_$debarch.deb"
  rm -rf "$tree"
}

package x86_64 amd64
package aarch64 arm64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
ls -1 "$out"/*
