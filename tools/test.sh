#!/usr/bin/env bash
# The whole test suite: a native build with warnings as errors, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, and an aarch64
# cross build whose tests run under qemu-user; beside them, the shipped
# programs on real kernels in qemu-system (tools/vm/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash tools/setup.sh

# The real-kernel stage has build trees of its own, so it runs beside the
# builds below; its lines come at the end.
mkdir -p build
bash tools/vm/run.sh >build/vm.log 2>&1 &
vm_pid=$!

configure_and_test() {
  local name=$1
  shift
  echo "== $name"
  cmake -S . -B "build/$name" -G Ninja -DVX_WERROR=ON "$@" >/dev/null
  cmake --build "build/$name" -j "$jobs"
  ctest --test-dir "build/$name" --output-on-failure -j "$jobs" --timeout 300 \
    | tee "build/$name.ctest.log" | grep -v -E '^ *([0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|Start +[0-9]+:)' || true
  grep -q -E '^100% tests passed' "build/$name.ctest.log"
}

status=0
configure_and_test native -DCMAKE_BUILD_TYPE=RelWithDebInfo || status=1
configure_and_test sanitize -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON || status=1
configure_and_test aarch64 -DCMAKE_BUILD_TYPE=Release -DVX_STATIC=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" || status=1
for extra in tools/ci.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra" .sh)"
  bash "$extra" || status=1
done

echo "== vm"
wait "$vm_pid" || status=1
cat build/vm.log

echo "== summary"
for name in native sanitize aarch64; do
  printf '%-9s ' "$name"
  grep -E 'tests passed|tests failed' "build/$name.ctest.log" | tail -n 1 || echo "not run"
done
grep -E '^vm: [0-9]+ passed' build/vm.log || echo "vm: not run"
exit $status
