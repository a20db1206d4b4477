#!/usr/bin/env bash
# The committed font and logo tables must be what tools/fontgen makes of the
# DejaVu faces, and the tool's metric checks must pass.
set -euo pipefail
cd "$(dirname "$0")/../.."
faces=/usr/share/fonts/truetype/dejavu
if [ ! -e "$faces/DejaVuSansMono.ttf" ]; then
  echo "fontgen: DejaVu fonts not installed, skipped"
  exit 77
fi
cmake -S tools/fontgen -B build/fontgen -G Ninja >/dev/null
cmake --build build/fontgen >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
build/fontgen/fontgen "$faces/DejaVuSansMono.ttf" "$faces/DejaVuSans-Bold.ttf" \
  "$out/fonts.cpp" "$out/logo.cpp"
cmp "$out/fonts.cpp" src/common/generated/fonts.cpp
cmp "$out/logo.cpp" src/boot/generated/logo.cpp
echo "fontgen: tables up to date"
