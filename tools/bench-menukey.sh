#!/usr/bin/env bash
# What vx-menukey adds to the host's reads: a one-byte read of /dev/zero
# (an unwatched descriptor) and a 64 KiB read of the watched port, each
# measured without the library, preloaded with the port unwatched, and
# preloaded with the port watched; then a storm of 100,000 STOP taps with
# SHIFT held (600 KB), without the library and watched: delivered through a
# FIFO in USB-MIDI packets as the surface sends it, and from a file.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
bench=$build/bench/menukey_bench
shim=$PWD/$build/src/menukey/libvx-menukey.so
port=$(mktemp /tmp/vxmk-bench-XXXXXX)
trap 'rm -f "$port" "$port.fifo" "$port.storm"' EXIT

# Medians of the benchmarks the filter selects, one line per name:
# "<name> <real time> <host_cpu_ms or 0>".
medians() { # filter, env...
  local filter=$1
  shift
  env "$@" "$bench" --benchmark_filter="$filter" --benchmark_format=json --benchmark_min_time=1 \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$port" 2>/dev/null |
    python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        print(b["run_name"], b["real_time"], b.get("host_cpu_ms", 0))'
}
value() { # name, column (2 time, 3 host cpu), lines
  awk -v n="$1" -v c="$2" '$1 == n {print $c}' <<<"$3"
}

plain='^(read_dev_zero|read_port_chunk)$'
bare=$(medians "$plain")
unwatched=$(medians "$plain" LD_PRELOAD="$shim")
watched=$(medians "$plain" LD_PRELOAD="$shim" VXMK_DEV="$port")
storm_bare=$(medians storm)
storm_fifo=$(medians read_storm_fifo LD_PRELOAD="$shim" VXMK_DEV="$port.fifo")
storm_file=$(medians read_storm_file LD_PRELOAD="$shim" VXMK_DEV="$port.storm")
python3 - "$(value read_dev_zero 2 "$bare")" "$(value read_dev_zero 2 "$unwatched")" \
  "$(value read_port_chunk 2 "$bare")" "$(value read_port_chunk 2 "$unwatched")" \
  "$(value read_port_chunk 2 "$watched")" \
  "$(value read_storm_fifo/real_time 2 "$storm_bare")" "$(value read_storm_fifo/real_time 2 "$storm_fifo")" \
  "$(value read_storm_fifo/real_time 3 "$storm_bare")" "$(value read_storm_fifo/real_time 3 "$storm_fifo")" \
  "$(value read_storm_file 2 "$storm_bare")" "$(value read_storm_file 2 "$storm_file")" <<'PY'
import sys
zb, zs, cb, cu, cw, fb, fw, hb, hw, sb, sw = map(float, sys.argv[1:])
print(f"read of /dev/zero: {zb:.1f} ns bare, {zs:.1f} ns with the shim: {zs - zb:+.2f} ns per call")
print(f"64 KiB port read: {cb:.0f} ns bare, {cu:.0f} ns unwatched, {cw:.0f} ns watched: "
      f"{(cw - cu) / 65536:.3f} ns per byte scanned")
print(f"storm through a FIFO in 48-byte packets: {fb:.1f} ms bare, {fw:.1f} ms watched: "
      f"{(fw / fb - 1) * 100:+.1f} % (host's own processor time {hb:.1f} ms, {hw:.1f} ms)")
print(f"storm from a file in 4 KiB reads: {sb:.0f} us bare, {sw:.0f} us watched: "
      f"{(sw - sb) * 1000 / 600003:.2f} ns per byte scanned")
PY
