#!/usr/bin/env bash
# The README's pictures (docs/images) must be what the programs draw now:
# tools/vxsim/shots.sh makes them again in a scratch directory, and every
# committed picture must equal its new one byte for byte (the simulator's
# PNG writer and its manual clock make them the same on every run).
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -e /dev/fb0 ]; then
  echo "images: this host has /dev/fb0, so the menus would draw a device with a framebuffer; skipped"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
bash tools/vxsim/shots.sh "$out/png" >"$out/log" 2>&1 || { cat "$out/log"; exit 1; }
status=0 count=0
for name in $({ (cd docs/images && ls -- *.png) && (cd "$out/png" && ls -- *.png); } | sort -u); do
  count=$((count + 1))
  if ! cmp -s "docs/images/$name" "$out/png/$name"; then
    echo "images: docs/images/$name differs from what the programs draw (bash tools/vxsim/shots.sh makes it again)"
    status=1
  fi
done
[ $status -eq 0 ] && echo "images: $count pictures up to date"
exit $status
