#!/usr/bin/env bash
# The long stress runs, on the native build:
# - 100 MiB of random surface bytes into vxboot pick and vxrecords pick
#   through the device kit (tests/stress/surface_noise_test.cpp);
# - 10 million reads through vx-menukey from 8 threads, shim and host built
#   with ThreadSanitizer: every read returns the file's bytes unchanged, no
#   report, and the return script runs exactly once.
# - vxboot started and ok from six processes at once on one state file, with
#   a reader, 20 rounds on disk and 20 in memory (tests/stress/state_stress_test.cpp):
#   every call exits 0, every start is counted, every read is a whole state.
# VXSTRESS_NOISE_MIB, VXSTRESS_READS and VXSTRESS_STATE_ROUNDS make them
# smaller for a quick look.
set -euo pipefail
cd "$(dirname "$0")/../.."
mib=${VXSTRESS_NOISE_MIB:-100}
reads=${VXSTRESS_READS:-10000000}
out=build/stress
mkdir -p "$out"

# Both floods at once: each is mostly the program's own single thread.
noise=build/native/tests/stress/surface_noise_test
status=0
pids=()
for t in VxbootPick VxrecordsPick; do
  VXSTRESS_NOISE_MIB=$mib "$noise" --gtest_filter="SurfaceNoise.$t" >"$out/noise-$t.log" 2>&1 &
  pids+=($!)
done
for i in 0 1; do
  if ! wait "${pids[$i]}"; then status=1; fi
done
for t in VxbootPick VxrecordsPick; do
  grep -E 'MiB of noise|SKIPPED|FAILED|Failure' "$out/noise-$t.log" || true
done
if ((status)); then
  echo "stress: surface noise failed (logs in $out)" >&2
  exit 1
fi

# The state file race, on disk (TMPDIR unset: /tmp) and on tmpfs.
rounds=${VXSTRESS_STATE_ROUNDS:-20}
race=build/native/tests/stress/state_stress_test
for where in "" /dev/shm; do
  if ! env ${where:+TMPDIR=$where} VXSTRESS_STATE_ROUNDS=$rounds "$race" >"$out/state-race.log" 2>&1; then
    cat "$out/state-race.log" >&2
    echo "stress: state file race failed" >&2
    exit 1
  fi
  grep 'state race' "$out/state-race.log"
done

flags=(-std=c++20 -O1 -g -fsanitize=thread -Wall -Wextra -Werror)
clang++ "${flags[@]}" -fPIC -shared -fvisibility=hidden -fno-exceptions -fno-rtti \
  -Wl,--version-script=src/menukey/exports.map src/menukey/*.cpp -o "$out/libvx-menukey.so"
clang++ "${flags[@]}" -pthread tests/stress/menukey_reads_host.cpp -o "$out/menukey_reads_host"

# 64 KiB of surface traffic: SHIFT and STOP pressed at the start, then
# random bytes (running status, real-time bytes, more presses and releases).
{ printf '\x90\x31\x7f\x90\x51\x7f'; head -c 65530 /dev/urandom; } > "$out/port"
printf 'echo back "$1" >> "%s"\n' "$PWD/$out/back.log" > "$out/back.sh"
rm -f "$out/back.log"
start=$(date +%s%N)
result=$(env LD_PRELOAD="$PWD/$out/libvx-menukey.so" VXMK_DEV="$out/port" \
  VXMK_BACK="$out/back.sh" VXMK_HOLD_MS=0 TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
  "$out/menukey_reads_host" "$out/port" "$reads" 8) || {
  echo "stress: menukey host failed: $result" >&2
  exit 1
}
end=$(date +%s%N)
sleep 0.3
backs=$(wc -l < "$out/back.log" 2>/dev/null || echo 0)
echo "menukey: $result, 8 threads, $(((end - start) / 1000000)) ms, return script ran $backs time(s)"
if [ "$result" != "reads $reads faults 0" ] || [ "$backs" != 1 ]; then
  echo "stress: menukey: unexpected result" >&2
  exit 1
fi
