#!/usr/bin/env bash
# Instructions per picker frame, counted by callgrind: a 40-entry list frame
# and a carousel frame half-way through a slide.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/native/bench/vxbench-picker
frames=50
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for kind in list carousel; do
  valgrind --tool=callgrind --toggle-collect='picker_draw*' \
    --callgrind-out-file="$out/$kind.out" "$bench" "$kind" "$frames" 2>"$out/$kind.log"
  total=$(sed -n 's/^summary: //p; s/^totals: //p' "$out/$kind.out" | head -n 1)
  echo "$kind frame: $((total / frames)) instructions"
done
