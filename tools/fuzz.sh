#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, build/fuzz) and runs
# them. Usage: tools/fuzz.sh [-t seconds] [-j parallel] [target...]
#   -t  seconds per target (default 600)
#   -j  targets run at the same time (default: the number of processors)
# Each target starts from its seed corpus in tests/data/<kind>/ (read only)
# and keeps what it finds in build/fuzz/corpus/<target>/; crashes, leaks and
# time-outs land in build/fuzz/artifacts/<target>/ and fail the run. The
# figures of every run go to build/fuzz/summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=600
parallel=$(nproc)
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) echo "usage: $0 [-t seconds] [-j parallel] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVX_FUZZ=ON -DVX_TESTS=OFF -DVX_BENCH=OFF -DVX_WERROR=ON >/dev/null
cmake --build "$build" --target vx_fuzz -j "$(nproc)"

mapfile -t manifest < "$build/fuzz-targets.txt"
selected=()
for line in "${manifest[@]}"; do
  [ -n "$line" ] || continue
  name=${line%% *}
  if (($# == 0)) || printf '%s\n' "$@" | grep -qx "$name"; then selected+=("$line"); fi
done
if ((${#selected[@]} == 0)); then
  echo "fuzz: no such target: $*" >&2
  exit 2
fi

logs=$build/logs
mkdir -p "$logs"
# The targets that read files write them to a scratch directory of their own
# under TMPDIR: keep those in memory, and remove them afterwards.
scratch=$(mktemp -d "$([ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/vxfuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
run_one() {
  local name=$1 exe=$2
  shift 2
  local corpus=$build/corpus/$name artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  local seeds=()
  for d in "$@"; do [ -d "$d" ] && seeds+=("$d"); done
  # -timeout: one input running for more than 10 s is a hang.
  # -rss_limit_mb: a parser that holds more than 1 GiB is a fault here.
  # -close_fd_mask: the programs' own output and warnings stay out of the
  # logs; libFuzzer and the sanitizers report to a copy of standard error.
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 -close_fd_mask=3 \
       -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$logs/$name.log" 2>&1 &&
    # A run that ends without its final figures was cut short by the target
    # itself (an exit inside it), however it exited.
    grep -qE 'stat::number_of_executed_units: *[1-9]' "$logs/$name.log"; then
    echo "ok"
  else
    echo "FAILED"
  fi
}

summary=$build/summary.txt
: > "$summary"
status=0
pids=()
names=()
for line in "${selected[@]}"; do
  read -r -a words <<<"$line"
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
  (result=$(run_one "${words[@]}"); echo "$result" > "$logs/${words[0]}.result") &
  pids+=($!)
  names+=("${words[0]}")
done
wait

printf '%-10s %-7s %12s %10s %8s %8s\n' target result runs "execs/s" corpus cover | tee -a "$summary"
for name in "${names[@]}"; do
  result=$(cat "$logs/$name.result")
  log=$logs/$name.log
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  speed=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  corpus=$(find "$build/corpus/$name" -type f | wc -l)
  cover=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || echo 0)
  printf '%-10s %-7s %12s %10s %8s %8s\n' "$name" "$result" "$runs" "$speed" "$corpus" "$cover" \
    | tee -a "$summary"
  if [ "$result" != ok ]; then
    status=1
    echo "--- $name: $log" >&2
    grep -E 'ERROR|SUMMARY|Test unit written|check failed' "$log" | head -n 20 >&2 || true
  fi
done
exit $status
