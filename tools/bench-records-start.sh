#!/usr/bin/env bash
# vxrecords pick from exec to its first frame, counted by callgrind, on the
# full catalogue (thirty-nine systems with 500 x 500 pictures and stock) and
# on the bundled examples: a first start (no artwork cache file) and a
# second one (the file the first left), the artwork work done after the
# first frame in all and the most of it between two looks at the input, and
# the peak memory (natively). With a second program, say a
# vxrecords built from an earlier commit, both are measured in the same run,
# side by side. Takes the build directory (build/native by default) and
# optionally that other program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
bench=$build/bench/vxbench-records-start
programs=("$build/src/records/vxrecords")
names=("this build")
if [ $# -ge 2 ]; then
  programs=("$2" "${programs[@]}")
  names=(before after)
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Instructions of a callgrind dump, in millions.
total() { sed -n 's/^totals: //p' "$1" | awk '{ printf "%.2f", $1 / 1e6 }'; }
# Inclusive instructions of the artwork lookups in the dumps after the first
# frame, in millions.
art_after() {
  local sum=0
  for f in "$@"; do
    n=$(callgrind_annotate --inclusive=yes "$f" 2>/dev/null | awk '/art_of\(int\)/ { gsub(",", "", $1); print $1; exit }')
    sum=$((sum + ${n:-0}))
  done
  awk -v s="$sum" 'BEGIN { printf "%.2f", s / 1e6 }'
}

# The largest of the dumps, in millions.
largest() {
  for f in "$@"; do sed -n 's/^totals: //p' "$f"; done |
    awk '$1 > m { m = $1 } END { printf "%.2f", m / 1e6 }'
}

for scene in full examples; do
  for i in "${!programs[@]}"; do
    dir=$out/$scene.$i
    mkdir -p "$dir"
    "$bench" "$(realpath "${programs[$i]}")" "$scene" "$dir" >"$dir/figures"
  done
  echo "== $scene (M instructions; memory in kB)"
  printf '%-44s' ""
  for name in "${names[@]}"; do printf ' %22s' "$name"; done
  echo
  for warmth in cold warm; do
    printf '%-44s' "$warmth: exec to first frame"
    for i in "${!programs[@]}"; do printf ' %22s' "$(total $(ls "$out/$scene.$i/$warmth".*.1))"; done
    echo
    printf '%-44s' "$warmth: artwork work after the first frame"
    for i in "${!programs[@]}"; do
      printf ' %22s' "$(art_after $(ls "$out/$scene.$i/$warmth".* | grep -v '\.1$'))"
    done
    echo
    printf '%-44s' "$warmth: most work between two input checks"
    for i in "${!programs[@]}"; do
      printf ' %22s' "$(largest $(ls "$out/$scene.$i/$warmth".* | grep -v '\.1$'))"
    done
    echo
    printf '%-44s' "$warmth: peak memory, first frame / idle"
    for i in "${!programs[@]}"; do
      printf ' %22s' "$(sed -n "s/^$warmth: peak memory \([0-9]*\) kB at the first frame, \([0-9]*\) kB.*/\1 \/ \2/p" "$out/$scene.$i/figures")"
    done
    echo
  done
  printf '%-44s' "cache file bytes"
  for i in "${!programs[@]}"; do printf ' %22s' "$(sed -n 's/^cache file: //p' "$out/$scene.$i/figures")"; done
  echo
done
