#!/usr/bin/env bash
# Runs every fuzz_* target of a fuzzing build for a bounded time, starting
# from its seed corpus in tests/fuzz/corpus/<name>/ and the one its build
# wrote in <build dir>/tests/fuzz/corpus/<name>/. The targets run side by
# side, at most one per core, so the whole run takes about the time of one
# target per round of cores. A crash fails the run with the tail of that
# target's log.
#
#   scripts/fuzz.sh [-j N] <build dir> <seconds per target>
#
#   <build dir>   a build configured with clang and -DQOLM_FUZZ=ON (as
#                 scripts/test.sh makes build-fuzz/)
#   -j N          N targets at once (default: QOLM_FUZZ_JOBS, else
#                 QOLM_JOBS, else one per core)
#   -h, --help    this text
#
# Exit status: 0 every target ran without a crash, 1 a target crashed or the
# folder holds no fuzz targets, 2 a wrong command line.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/options.sh
name=fuzz
jobs=${QOLM_FUZZ_JOBS:-${QOLM_JOBS:-$(nproc)}}
common_options_only "$@"
if [ ${#args[@]} -ne 2 ]; then
  echo "usage: scripts/fuzz.sh [-j N] <build dir> <seconds per target> (scripts/fuzz.sh --help)" >&2
  exit 2
fi
dir=${args[0]}
seconds=${args[1]}
case $seconds in ''|*[!0-9]*|0) echo "fuzz: the seconds per target are a whole number, not \"$seconds\"" >&2; exit 2 ;; esac
if [ ! -d "$dir" ]; then
  echo "fuzz: $dir is not a folder" >&2
  exit 2
fi
shopt -s nullglob
targets=()
for t in "$dir"/tests/fuzz/fuzz_*; do
  [ -x "$t" ] && targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets in $dir/tests/fuzz (configure it with clang and -DQOLM_FUZZ=ON)" >&2
  exit 1
fi

runs=$(mktemp -d)
# Should this script be stopped, the targets it started stop with it.
trap 'pids=$(jobs -p); [ -z "$pids" ] || kill $pids 2>/dev/null || true' EXIT
names=()
for t in "${targets[@]}"; do
  name=$(basename "$t")
  name=${name#fuzz_}
  names+=("$name")
  mkdir "$runs/$name"
  for seeds in "tests/fuzz/corpus/$name" "$dir/tests/fuzz/corpus/$name"; do
    if [ -d "$seeds" ]; then cp -r "$seeds/." "$runs/$name/"; fi
  done
  # Keep at most $jobs targets running; wait for one to end before the next.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzz: $name for ${seconds}s"
  (
    status=0
    "$t" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$runs/$name-" "$runs/$name" \
      >"$runs/$name.log" 2>&1 || status=$?
    echo "$status" >"$runs/$name.status"
  ) &
done
wait

failed=0
for name in "${names[@]}"; do
  if [ "$(cat "$runs/$name.status")" != 0 ]; then
    tail -n 60 "$runs/$name.log"
    echo "fuzz: $name failed"
    failed=1
  else
    echo "fuzz: $name: $(tail -n 1 "$runs/$name.log")"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: logs and corpora kept in $runs"
  exit 1
fi
rm -rf "$runs"
