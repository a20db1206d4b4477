#!/usr/bin/env bash
# What vx-menukey adds to the host's reads: a one-byte read of /dev/zero
# (an unwatched descriptor) and a 64 KiB read of the watched port, each
# measured without the library, preloaded with the port unwatched, and
# preloaded with the port watched.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
bench=$build/bench/menukey_bench
shim=$PWD/$build/src/menukey/libvx-menukey.so
port=$(mktemp /tmp/vxmk-bench-XXXXXX)
trap 'rm -f "$port"' EXIT

measure() { # prints "<ns per /dev/zero read> <ns per 64 KiB port read>"
  env "$@" "$bench" --benchmark_format=json --benchmark_min_time=1 \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$port" 2>/dev/null |
    python3 -c '
import json, sys
rows = {b["run_name"]: b["real_time"] for b in json.load(sys.stdin)["benchmarks"]
        if b.get("aggregate_name") == "median"}
print(rows["read_dev_zero"], rows["read_port_chunk"])'
}

read -r zero_bare chunk_bare < <(measure)
read -r zero_shim chunk_unwatched < <(measure LD_PRELOAD="$shim")
read -r _ chunk_watched < <(measure LD_PRELOAD="$shim" VXMK_DEV="$port")
python3 - "$zero_bare" "$zero_shim" "$chunk_bare" "$chunk_unwatched" "$chunk_watched" <<'PY'
import sys
zb, zs, cb, cu, cw = map(float, sys.argv[1:])
print(f"read of /dev/zero: {zb:.1f} ns bare, {zs:.1f} ns with the shim: {zs - zb:+.2f} ns per call")
print(f"64 KiB port read: {cb:.0f} ns bare, {cu:.0f} ns unwatched, {cw:.0f} ns watched: "
      f"{(cw - cu) / 65536:.3f} ns per byte scanned")
PY
