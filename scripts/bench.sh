#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark of bench/: one JSON
# file per benchmark program in the results folder (with a .log of the
# machine it ran on), and a short table of every benchmark's time on the
# terminal.
#
#   scripts/bench.sh [results folder]     (default build-bench/results)
#
# QOLM_BENCH_FILTER, when set, is handed to --benchmark_filter.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-bench
results=${1:-$dir/results}
jobs=$(nproc)

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOLM_BENCH=ON
cmake --build "$dir" -j "$jobs"
mkdir -p "$results"

shopt -s nullglob
programs=("$dir"/bench/*/bench_*)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench: no benchmarks"
  exit 0
fi
for program in "${programs[@]}"; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  echo "bench: $name"
  "$program" --benchmark_out="$results/$name.json" --benchmark_out_format=json \
    ${QOLM_BENCH_FILTER:+--benchmark_filter="$QOLM_BENCH_FILTER"} 2>"$results/$name.log" || {
    cat "$results/$name.log" >&2
    echo "bench: $name failed" >&2
    exit 1
  }
done
echo "bench: results in $results"
