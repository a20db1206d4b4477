#!/usr/bin/env bash
# Instructions from exec to exit, counted by callgrind: what start-up costs
# the programs (the relocation of a static-pie program included) in a
# `--version` that does nothing else, and a `vxboot list` of the example
# autorun directory. Takes the build directory, by default the x86-64
# package build of tools/package.sh (static programs, as shipped).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package-x86_64}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() { # <name> <program> [arguments...]
  local name=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out/run" "$@" >/dev/null 2>"$out/log"
  echo "$name: $(sed -n 's/^summary: //p; s/^totals: //p' "$out/run" | head -n 1) instructions"
}

count "vxboot --version" "$build/src/boot/vxboot" --version
count "vxrecords --version" "$build/src/records/vxrecords" --version
count "vxboot list" "$build/src/boot/vxboot" list examples/autorun "$out/state"
