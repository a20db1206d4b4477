#!/usr/bin/env bash
# The device tests against aarch64 builds of the programs. The firmware's
# static programs cannot take umockdev's preload, so this builds them (and the
# test-only drivers that link product code) dynamically for aarch64; a native
# test build then runs them under qemu-aarch64 with the arm64 preload, its
# fakes answering from the x86-64 test processes.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
jobs=$(nproc)
cross=build/aarch64-dynamic
tests=build/device-aarch64
preload=build/arm64-umockdev/usr/lib/aarch64-linux-gnu/libumockdev-preload.so.0

for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null || { echo "device-aarch64: $tool is missing (tools/setup.sh)" >&2; exit 1; }
done
[ -e "$preload" ] || { echo "device-aarch64: no arm64 umockdev preload at $preload (tools/setup.sh)" >&2; exit 1; }

# The programs, and the drivers that the device tests run in their place to
# reach product code no command reaches (surface-driver, screen_probe), or
# to host the shim (menukey_host): an aarch64 shim loads only into an
# aarch64 host.
cmake -S . -B "$cross" -G Ninja -DVX_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DVX_STATIC=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" >/dev/null
cmake --build "$cross" -j "$jobs" --target vxboot vxrecords vx-menukey surface-driver screen_probe menukey_host

programs=(
  VXBOOT="$cross/src/boot/vxboot"
  VXRECORDS="$cross/src/records/vxrecords"
  VX_MENUKEY="$cross/src/menukey/libvx-menukey.so"
  MENUKEY_HOST="$cross/tests/menukey_host"
  SURFACE_DRIVER="$cross/tests/surface-driver"
  SCREEN_PROBE="$cross/tests/screen_probe"
)
defs=()
for p in "${programs[@]}"; do
  file=${p#*=}
  # A static or foreign program would make the kit skip or run natively.
  case $file in *.so) segment=DYNAMIC ;; *) segment=INTERP ;; esac
  # Whole outputs first: grep -q closing a pipe early would make readelf die
  # of SIGPIPE, which pipefail reports as a failure.
  header=$(readelf -h "$file")
  segments=$(readelf -lW "$file")
  if ! grep -q 'Machine: *AArch64' <<<"$header" || ! grep -q "^ *$segment " <<<"$segments"; then
    echo "device-aarch64: $file is not a dynamic aarch64 ELF file" >&2
    exit 1
  fi
  defs+=("-DVX_DEVICE_${p%%=*}=$root/$file")
done

cmake -S . -B "$tests" -G Ninja -DVX_WERROR=ON -DVX_BENCH=OFF "${defs[@]}" >/dev/null
# Only the device tests and what they start natively (the surface holder and
# the kit's probes): the rest of the tree has been tested by the native build.
cmake --build "$tests" -j "$jobs" --target device_tests
ctest --test-dir "$tests" -L device --output-on-failure -j "$jobs" --timeout 120 \
  | tee "$tests.ctest.log" | grep -v -E '^ *([0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|Start +[0-9]+:)' || true
grep -q -E '^100% tests passed' "$tests.ctest.log"
