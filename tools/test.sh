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

# One line per step for the summary at the end.
summary=()
steps_passed=0 steps_failed=0 steps_skipped=0
record() { # <step> <status: passed|failed|skipped> [detail]
  summary+=("$(printf '%-16s %s%s' "$1" "$2" "${3:+ ($3)}")")
  case $2 in
  passed) steps_passed=$((steps_passed + 1)) ;;
  skipped) steps_skipped=$((steps_skipped + 1)) ;;
  *) steps_failed=$((steps_failed + 1)) ;;
  esac
}

# "N tests: N passed, N failed, N skipped" of a CTest log; ctest itself
# counts a skipped test as passed.
ctest_counts() {
  local log=$1 total failed skipped
  [ -e "$log" ] || return 1
  read -r failed total < <(sed -n -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/p' "$log" | tail -n 1)
  [ -n "${total:-}" ] || return 1
  skipped=$(grep -c -E '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
  echo "$total tests: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
}

configure_and_test() {
  local name=$1
  shift
  echo "== $name"
  rm -f "build/$name.ctest.log"
  cmake -S . -B "build/$name" -G Ninja -DVX_WERROR=ON "$@" >/dev/null &&
    cmake --build "build/$name" -j "$jobs" || {
    record "$name" failed "build failed"
    return 1
  }
  ctest --test-dir "build/$name" --output-on-failure -j "$jobs" --timeout 300 \
    | tee "build/$name.ctest.log" | grep -v -E '^ *([0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|Start +[0-9]+:)' || true
  local counts
  counts=$(ctest_counts "build/$name.ctest.log") || counts="no test results"
  if grep -q -E '^100% tests passed' "build/$name.ctest.log"; then
    record "$name" passed "$counts"
  else
    record "$name" failed "$counts"
    return 1
  fi
}

status=0
configure_and_test native -DCMAKE_BUILD_TYPE=RelWithDebInfo || status=1
configure_and_test sanitize -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON || status=1
configure_and_test aarch64 -DCMAKE_BUILD_TYPE=Release -DVX_STATIC=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" || status=1
# The further steps; a step that exits 77 was skipped (it says why). A step
# that leaves a CTest log build/<step>.ctest.log has its tests counted too.
for extra in tools/ci.d/*.sh; do
  [ -e "$extra" ] || continue
  name=$(basename "$extra" .sh)
  echo "== $name"
  rm -f "build/$name.ctest.log"
  code=0
  bash "$extra" || code=$?
  counts=$(ctest_counts "build/$name.ctest.log") || counts=""
  case $code in
  0) record "$name" passed "$counts" ;;
  77) record "$name" skipped "$counts" ;;
  *)
    record "$name" failed "${counts:-exit $code}"
    status=1
    ;;
  esac
done

echo "== vm"
code=0
wait "$vm_pid" || code=$?
cat build/vm.log
vm_counts=$(grep -E '^vm: [0-9]+ passed' build/vm.log | sed 's/^vm: //' | tail -n 1 || true)
if [ "$code" -eq 0 ]; then
  record vm passed "${vm_counts:-}"
else
  record vm failed "${vm_counts:-exit $code}"
  status=1
fi

echo "== summary"
printf '%s\n' "${summary[@]}"
echo "steps: $steps_passed passed, $steps_failed failed, $steps_skipped skipped"
exit $status
