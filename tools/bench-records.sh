#!/usr/bin/env bash
# Instructions per records frame, counted by callgrind with every frame
# dumped on its own: the frames of a slide with five covers in view, and the
# frames of forty turns across a shelf of 500 x 500 pictures after the menu
# has idled long enough to decode them ahead (the idle time is measured
# natively). Takes the build directory, build/native by default.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build/native}/bench/vxbench-records
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Mean and largest of the dumps' totals, the first dump apart when asked.
frames() {
  local skip=$1
  shift
  for f in "$@"; do sed -n 's/^totals: //p; s/^summary: //p' "$f" | head -n 1; done |
    awk -v skip="$skip" 'NR > skip { s += $1; if ($1 > m) m = $1; c++ }
      END { printf "%d frames, mean %d, largest %d instructions\n", c, s / c, m }'
}

valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/slide.%p" \
  "$bench" slide 11 2>"$out/slide.log"
# Numbered dumps only: the one written at the exit holds nothing counted.
echo "slide, five covers: $(frames 0 $(ls -v "$out"/slide.*.*))"

valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/turn.%p" \
  "$bench" turn 2>"$out/turn.log"
dumps=$(ls -v "$out"/turn.*.*)
first=$(sed -n 's/^totals: //p; s/^summary: //p' $(echo "$dumps" | head -n 1) | head -n 1)
echo "turn, first frame: $first instructions"
echo "turn across the shelf after idling: $(frames 1 $dumps)"
echo "idle decoding (native): $("$bench" turn 2>&1 | sed -n 's/^idle decoding: //p')"
