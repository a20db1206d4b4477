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


# -- vxboot screens.


# -- vxrecords previews.

