#!/usr/bin/env bash
# What --trace costs a whole operation: lumoctl adjust sensors on a fresh
# virtual scanner, RUNS times without a trace and RUNS times with one
# (alternating, so that a busy machine weighs on both alike), and the ratio
# of the medians of the wall times.
#
#   bench/trace-overhead.sh [path/to/lumoctl] [RUNS] [TRACE_DATA]
#
# The default lumoctl is build/bench/src/cli/lumoctl (the Release build of
# the benchmarks), the default RUNS 7 and the default TRACE_DATA short
# (or replay, full).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lumoctl="${1:-$here/build/bench/src/cli/lumoctl}"
runs="${2:-7}"
mode="${3:-short}"
if [[ ! -x "$lumoctl" ]]; then
  echo "trace-overhead.sh: no lumoctl at $lumoctl (build it: cmake --build build/bench --target lumoctl)" >&2
  exit 2
fi
export LUMO_TIME_SCALE=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Seconds of wall time of one adjust sensors on a fresh scanner.
timed() {
  rm -rf "$work/state" "$work/profile" "$work/t.jsonl"
  local start end
  start=$(date +%s.%N)
  "$lumoctl" --profile "$work/profile" --virtual="$work/state" "$@" adjust sensors >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

off=()
on=()
for ((i = 0; i < runs; i++)); do
  off+=("$(timed)")
  on+=("$(timed --trace "$work/t.jsonl" --trace-data "$mode")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
m_off=$(median "${off[@]}")
m_on=$(median "${on[@]}")
printf 'adjust sensors, median of %d runs: without trace %.3f s, with --trace (%s) %.3f s, ratio %.3f\n' \
  "$runs" "$m_off" "$mode" "$m_on" "$(echo "$m_on / $m_off" | bc -l)"
