#!/usr/bin/env bash
# Builds the benchmarks of bench/ in an optimised build and runs every one:
# one JSON file per benchmark program in the results folder (with a .log of
# the machine it ran on), and a short table of every benchmark's time on
# the terminal.
#
#   scripts/bench.sh [-j N] [results folder]     (default build-bench/results)
#
#   -j N          build with N jobs (default: QOLM_JOBS, else every core)
#   -h, --help    this text
#
# Only the benchmark programs and what they need are built (the target
# qolm_benchmarks), in build-bench/ (Release). QOLM_BENCH_FILTER, when set,
# is handed to --benchmark_filter.
#
# Exit status: 0 every benchmark ran, 1 a build or a benchmark failed, 2 a
# wrong command line.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/options.sh
name=bench
dir=build-bench
jobs=${QOLM_JOBS:-$(nproc)}
common_options_only "$@"
[ ${#args[@]} -le 1 ] || { echo "bench: one results folder only" >&2; exit 2; }
results=${args[0]:-$dir/results}

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOLM_BENCH=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target qolm_benchmarks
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
