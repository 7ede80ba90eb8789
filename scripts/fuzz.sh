#!/usr/bin/env bash
# Runs every fuzz_* target of a fuzzing build for a bounded time, starting
# from its seed corpus in tests/fuzz/corpus/<name>/ and the one its build
# wrote in <build dir>/tests/fuzz/corpus/<name>/. A crash fails the run.
#
#   scripts/fuzz.sh <build dir> <seconds per target>
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
seconds=$2
shopt -s nullglob
targets=("$dir"/tests/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  name=${name#fuzz_}
  work=$(mktemp -d)
  for seeds in "tests/fuzz/corpus/$name" "$dir/tests/fuzz/corpus/$name"; do
    if [ -d "$seeds" ]; then cp -r "$seeds/." "$work/"; fi
  done
  echo "fuzz: $name for ${seconds}s"
  "$t" -max_total_time="$seconds" -print_final_stats=0 "$work" >"$work.log" 2>&1 || {
    tail -n 60 "$work.log"
    echo "fuzz: $name failed"
    exit 1
  }
  tail -n 1 "$work.log"
  rm -rf "$work" "$work.log"
done
