#!/usr/bin/env bash
# Idle wake-ups per second of each interactive screen with nothing to do:
# the program runs on the kit's fake panel and surface (tests/vm-kit-frame)
# with no input, and its voluntary context switches over a few seconds are
# counted (each wait in poll that ends is one; strace -c shows the same).
#
#   bash tools/bench-idle.sh [NAME=DIR ...]
#
# DIR holds vxboot and vxrecords (default: now=build/native with its src/
# programs); several NAME=DIR columns compare builds side by side, e.g. a
# build of an older commit.
set -euo pipefail
cd "$(dirname "$0")/.."
kit=build/native/tests/vm-kit-frame
[ -x "$kit" ] || { echo "bench-idle: build $kit first" >&2; exit 2; }
columns=("$@")
((${#columns[@]})) || columns=(now=build/native)
seconds=3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r examples/autorun "$work/list"
cp -r examples/autorun "$work/carousel"
mkdir -p "$work/carousel/boot"
: >"$work/carousel/boot/carousel"

program_in() { # dir, name: the built program, in a build tree or a plain folder
  local p
  for p in "$1/src/boot/$2" "$1/src/records/$2" "$1/$2"; do
    [ -x "$p" ] && { echo "$p"; return; }
  done
  echo "bench-idle: no $2 in $1" >&2
  exit 2
}

switches() { # pid: its sleeps so far (being preempted is no wake-up)
  awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/status"
}

# Wake-ups per second of one screen: the kit keeps the program idle for
# some 5 s (empty sends, each waiting 400 ms for quiet), then ends it.
rate() { # env, program, args...
  local env=$1
  shift
  local sends=()
  for _ in $(seq 14); do sends+=(--send=); done
  "$kit" "$work/frame.ppm" fb=320x240 ${env:+--env=$env} "${sends[@]}" --term --status=2 "$@" \
    >/dev/null 2>&1 &
  local runner=$! pid=
  for _ in $(seq 100); do
    pid=$(pgrep -P $runner | head -n 1) && break
    sleep 0.05
  done
  sleep 1.5 # start-up, first frames and work done ahead
  local before=$(switches "$pid")
  sleep $seconds
  local after=$(switches "$pid")
  wait $runner || true
  awk -v n=$((after - before)) -v s=$seconds 'BEGIN {printf "%.1f", n / s}'
}

screens=(
  "vxboot pick, list, no countdown|VXBOOT_NOAUTO=1|vxboot|pick $work/list $work/state"
  "vxboot pick, list, countdown|VXBOOT_TIMEOUT=60|vxboot|pick $work/list $work/state"
  "vxboot pick, carousel|VXBOOT_NOAUTO=1|vxboot|pick $work/carousel $work/state"
  "vxboot sd-access confirm||vxboot|sd-access confirm"
  "vxrecords pick, no countdown|VXBOOT_NOAUTO=1|vxrecords|pick $work/list $work/state"
  "vxrecords pick, countdown|VXBOOT_TIMEOUT=60|vxrecords|pick $work/list $work/state"
)
printf '%-34s' "wake-ups per second"
for c in "${columns[@]}"; do printf '%10s' "${c%%=*}"; done
echo
for s in "${screens[@]}"; do
  IFS='|' read -r name env prog args <<<"$s"
  printf '%-34s' "$name"
  for c in "${columns[@]}"; do
    rm -rf "$work/state"
    # shellcheck disable=SC2086 # the arguments are words
    printf '%10s' "$(rate "$env" "$(program_in "${c#*=}" "$prog")" $args)"
  done
  echo
done
