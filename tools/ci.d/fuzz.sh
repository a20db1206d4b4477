#!/usr/bin/env bash
# CI's short fuzzing run: every libFuzzer target for 20 s, as many at a time
# as there are processors (on the 2-core CI machine about two minutes for
# the dozen targets). Longer runs: tools/fuzz.sh -t <seconds>.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash tools/fuzz.sh -t "${VX_FUZZ_SECONDS:-20}" -j "$(nproc)"
