#!/usr/bin/env bash
# The manual pages under mandoc's linter: not a single warning (style notes
# aside).
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v mandoc >/dev/null || { echo "manpages: mandoc is missing (tools/setup.sh)" >&2; exit 1; }
pages=(man/*.[1-9])
if ! report=$(mandoc -T lint -W warning "${pages[@]}" 2>&1) || [ -n "$report" ]; then
  echo "$report" >&2
  echo "manpages: mandoc -T lint found problems" >&2
  exit 1
fi
echo "manpages: ${#pages[@]} pages, no warnings"
