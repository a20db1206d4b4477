#!/usr/bin/env bash
# The project's main job on the bundled example: build the menus and show
# what they do with examples/autorun.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/native -G Ninja >/dev/null
cmake --build build/native
out=build/demo
mkdir -p "$out"

# -- vxboot list and the crash fallback.
vxboot=build/native/src/boot/vxboot
state_dir=$(mktemp -d)
state=$state_dir/state
echo "== vxboot list examples/autorun (no state file yet)"
"$vxboot" list examples/autorun "$state"
echo
echo "== force-live is started twice and never reports ok"
"$vxboot" started "$state" force-live
"$vxboot" started "$state" force-live
cat "$state"
"$vxboot" list examples/autorun "$state" 2>/dev/null
echo
echo "== force-live comes up: ok ends the fallback"
"$vxboot" ok "$state" force-live
cat "$state"
"$vxboot" list examples/autorun "$state" 2>/dev/null
rm -rf "$state_dir"


# -- vxboot screens.


# -- vxrecords previews.

