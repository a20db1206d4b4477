#!/usr/bin/env bash
# The project's main job on the bundled example: build the menus and show
# what they do with examples/autorun.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/demo
mkdir -p "$out"

# Set-up and builds stay quiet; a step that fails shows what it printed.
quietly() {
  if ! "$@" >"$out/step.log" 2>&1; then
    cat "$out/step.log" >&2
    echo "demo: failed: $*" >&2
    exit 1
  fi
}
quietly bash tools/setup.sh --host-only
quietly cmake -S . -B build/native -G Ninja
# Only what the demo shows: the two programs, the picker's screenshot driver
# and the simulator.
quietly cmake --build build/native --target vxboot vxrecords vxboot-picker-shots vxsim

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
echo
echo "== what the menus refuse: examples/broken (the reasons go to standard error)"
"$vxboot" list examples/broken "$out/no-such-state" 2>&1
build/native/src/records/vxrecords list examples/broken "$out/no-such-state" 2>&1
echo


# -- vxboot screens.
# The picker of examples/autorun on the device kit's fake surface and DRM
# panel, after two unconfirmed starts of force-live (so with the crash
# warning): the list, and the carousel half-way through a slide.
echo "== vxboot pick examples/autorun, rendered into PNG files"
if shots=$(build/native/tests/vxboot-picker-shots build/native/src/boot/vxboot examples/autorun force-live); then
  for shot in $shots; do
    cp "$shot" "$out/"
    echo "$out/$(basename "$shot")"
  done
else
  echo "(the device kit cannot run on this host; no screenshots)"
fi


# -- vxrecords previews.
# One frame of each look, written by `vxrecords preview` as PPM and turned
# into PNG by tools/ppm2png.cpp.
vxrecords=build/native/src/records/vxrecords
ppm2png=$out/ppm2png
quietly g++ -std=c++20 -O2 -Wall -Wextra -Werror -isystem /usr/include/stb tools/ppm2png.cpp -o "$ppm2png"
no_state=$out/no-such-state
rvn_index=$("$vxrecords" list examples/autorun "$no_state" 2>/dev/null | grep -n '^. rvn-os|' | cut -d: -f1)
records_preview() { # <name> <index> <theme> [environment...]
  local name=$1 index=$2 theme=$3
  shift 3
  env "$@" "$vxrecords" preview examples/autorun "$no_state" "$out/$name.ppm" "$index" "$theme" 2>/dev/null
  "$ppm2png" "$out/$name.ppm" "$out/$name.png"
  rm -f "$out/$name.ppm"
  echo "$out/$name.png"
}
echo "== vxrecords preview examples/autorun"
for theme in records sdcard; do
  records_preview "vxrecords-$theme" 3 "$theme"
  records_preview "vxrecords-$theme-poweroff" 3 "$theme" VXRECORDS_ASK=1
done
records_preview vxrecords-loading "$((rvn_index - 1))" records VXRECORDS_LOADING=1


# -- Desktop simulator.
# Last and in the foreground: the boot menu on examples/autorun, live in a
# browser page served on 127.0.0.1, without a countdown (the page can turn
# it back on). Ctrl-C ends it.
sim_dir=$(mktemp -d)
echo
echo "== vxsim: vxboot pick examples/autorun, driven from a web page"
VXBOOT_NOAUTO=1 build/native/tools/vxsim/vxsim vxboot pick examples/autorun "$sim_dir/state" || true
rm -rf "$sim_dir"
