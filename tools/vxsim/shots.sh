#!/usr/bin/env bash
# Regenerates the README's pictures of the menus (docs/images/*.png) by
# running the scripts in tools/vxsim/shots on the simulator, or writes them
# into the directory given (tools/ci.d/images.sh compares the two). The
# scripts run on the simulator's manual clock: the same pictures every time.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/setup.sh
cmake -S . -B build/native -G Ninja >/dev/null
cmake --build build/native --target vxsim >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Copies of the example, since vxrecords writes its artwork cache there, and
# its carousel variant: the same systems with the marker.
cp -r examples/autorun "$work/autorun"
cp -r examples/autorun "$work/carousel"
touch "$work/carousel/boot/carousel"
export SHOTS=${1:-docs/images} AUTORUN=$work/autorun CAROUSEL=$work/carousel
mkdir -p "$SHOTS"
for script in tools/vxsim/shots/*.vxs; do
  echo "== $script"
  build/native/tools/vxsim/vxsim script "$script" >"$work/transcript" || { cat "$work/transcript"; exit 1; }
done
ls -1 "$SHOTS"/*.png
