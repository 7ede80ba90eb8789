#!/usr/bin/env bash
# The accuracy run: digit strings of 3 to 6 digits spoken by the held-out
# espeak-ng voices and variants (speeds of 120-220 words a minute, no sox
# effects) recognized with the digit-string context, and out-of-grammar
# utterances (the demo's command words, yes and no) with the same context,
# each set through one qolm-decode process on one core of an optimised build.
# The same digit strings again with white and with babble-like noise mixed
# in 10 dB below the speech over the whole file (add_noise.py). With the
# recordings of people (QOLM_RECORDINGS: a folder of the Free Spoken Digit
# Dataset, default ../shared/data/fsdd beside the source tree), the held-out
# speaker "lucas", whom training never heard: his 500 single digits as they
# are (cut tight), the same padded with 0.3 s of digital silence at both
# ends, and the padded ones with white and with babble-like noise 10 dB below
# the speech. Prints for each set the word error rate (substitutions,
# deletions, insertions) and the rejections at the default threshold and
# without rejection, the decoding CPU time as a multiple of real time, the
# engine heap's peak and the whole process's CPU time (start-up, reading,
# loading and compiling included) as a multiple of real time.
#
#   bench/accuracy/run.sh [-j N] [count] [seed]     (default 300 utterances, seed 20)
#
#   -j N          build and synthesize with N jobs (default: QOLM_JOBS, else
#                 every core); the decoding runs on one core either way
#   -h, --help    this text
#
# QOLM_ACCURACY_DIR keeps the audio and outputs (default build-bench/accuracy).
#
# Exit status: 0 the run finished, 1 a build, the synthesis or the scoring
# failed, 2 a wrong command line.
set -euo pipefail
cd "$(dirname "$0")/../.."

. scripts/options.sh
name=accuracy
jobs=${QOLM_JOBS:-$(nproc)}
common_options_only "$@"
count=${args[0]:-300}
seed=${args[1]:-20}
build="build-bench"
work=${QOLM_ACCURACY_DIR:-$build/accuracy}
lang=data/enu-demo.langdata
digits=data/digits.context
recordings=${QOLM_RECORDINGS:-../shared/data/fsdd}

. bench/accuracy/sets.sh
build_decoder
synthesize_sets digits
noisy() {  # set, kind
  bench/accuracy/add_noise.py --from "$work/$1" --out "$work/$1-$2" --kind "$2" --seed "$seed"
}
noisy digits white
noisy digits babble
in_grammar=(digits digits-white digits-babble)
if [ -d "$recordings" ]; then
  mkdir -p "$work/lucas-tight" "$work/lucas"
  tools/train/prepare_recordings.py --from "$recordings" --out "$work/lucas" --speakers lucas --pad 0.3 >/dev/null
  tools/train/prepare_recordings.py --from "$recordings" --out "$work/lucas-tight" --speakers lucas --pad 0 >/dev/null
  noisy lucas white
  noisy lucas babble
  in_grammar+=(lucas-tight lucas lucas-white lucas-babble)
else
  echo "no recordings in $recordings (QOLM_RECORDINGS): the held-out speaker's sets are left out" >&2
fi

# One process per set, pinned to one core.
TIMEFORMAT=%U+%S
run() {  # output name, options and files...
  local name=$1
  shift
  { time taskset -c 0 "$decode" --lang "$lang" --context "$digits" --stats "$@" >"$work/$name.tsv" \
      2>"$work/$name.log"; } 2>"$work/$name.time"
}
for s in "${in_grammar[@]}"; do
  run "$s" "$work/$s"/*.wav
  run "$s-all" --reject 0 "$work/$s"/*.wav
done
run other "$work"/other/*.wav

echo "espeak-ng $(espeak-ng --version | awk '{print $4}'), $count digit strings, seed $seed"
for s in "${in_grammar[@]}"; do
  echo "== $s: at the default rejection threshold"
  extra=()
  [ "$s" = digits ] && extra=(--out-of-grammar "$work/other/manifest.tsv" "$work/other.tsv" --stats "$work/$s.log")
  bench/accuracy/score.py --in-grammar "$work/$s/manifest.tsv" "$work/$s.tsv" "${extra[@]}"
  echo "== $s: without rejection"
  bench/accuracy/score.py --in-grammar "$work/$s/manifest.tsv" "$work/$s-all.tsv" | grep "word error"
done
# The whole process: its CPU time against the audio of the digit strings.
audio=$(awk '/s of audio/ {for (i = 1; i < NF; ++i) if ($(i + 1) == "s" && $(i + 2) == "of") print $i}' "$work/digits.log")
cpu=$(awk -F+ '{print $1 + $2}' "$work/digits.time")
awk -v a="$audio" -v c="$cpu" 'BEGIN {printf "whole process over the digit strings: %.3f s of CPU time for %.1f s of audio, %.1f x real time\n", c, a, a / c}'
