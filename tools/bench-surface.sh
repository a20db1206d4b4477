#!/usr/bin/env bash
# Instructions per surface byte, counted by callgrind: the message assembler
# and menu_input over rounds of 1 MiB of random bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/native/bench/vxbench-surface
rounds=4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --toggle-collect='surface_read*' \
  --callgrind-out-file="$out/surface.out" "$bench" "$rounds" >/dev/null 2>"$out/surface.log"
total=$(sed -n 's/^summary: //p; s/^totals: //p' "$out/surface.out" | head -n 1)
awk -v t="$total" -v b=$((rounds << 20)) 'BEGIN { printf "surface byte: %.2f instructions\n", t / b }'
