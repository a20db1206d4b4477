#!/usr/bin/env bash
# The shipped shell scripts (the sample start-up script and the example
# systems' start scripts, installed under /usr/share/doc/vxboot/examples)
# are what firmware authors copy: shellcheck must find nothing in them.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t scripts < <(find examples -name '*.sh' | sort)
shellcheck "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts clean"
