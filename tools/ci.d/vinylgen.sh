#!/usr/bin/env bash
# The committed record texture must be what tools/vinylgen makes of its formula.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S tools/vinylgen -B build/vinylgen -G Ninja >/dev/null
cmake --build build/vinylgen >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
build/vinylgen/vinylgen "$out/vinyl_texture.cpp"
cmp "$out/vinyl_texture.cpp" src/records/generated/vinyl_texture.cpp
echo "vinylgen: table up to date"
