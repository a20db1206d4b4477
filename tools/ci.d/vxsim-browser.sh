#!/usr/bin/env bash
# The simulator's page in a real browser: Debian's chromium driven by
# playwright-core from npm (which downloads no browser of its own). Runs
# against the native build that tools/test.sh made.
set -euo pipefail
cd "$(dirname "$0")/../.."
sim=build/native/tools/vxsim/vxsim
if [ ! -x "$sim" ]; then
  echo "vxsim-browser: $sim was not built" >&2
  exit 1
fi
cd tools/vxsim/browser
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent
timeout 300 node --test
