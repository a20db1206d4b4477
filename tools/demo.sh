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


# -- Desktop simulator.
# Last and in the foreground: the boot menu on examples/autorun, live in a
# browser page served on 127.0.0.1, without a countdown (the page can turn
# it back on). Ctrl-C ends it.
sim_dir=$(mktemp -d)
echo
echo "== vxsim: vxboot pick examples/autorun, driven from a web page"
VXBOOT_NOAUTO=1 build/native/tools/vxsim/vxsim vxboot pick examples/autorun "$sim_dir/state" || true
rm -rf "$sim_dir"
