#!/usr/bin/env bash
# The accuracy run: digit strings of 3 to 6 digits spoken by the held-out
# espeak-ng voices and variants (speeds of 120-220 words a minute, no sox
# effects) recognized with the digit-string context, and out-of-grammar
# utterances (the demo's command words, yes and no) with the same context,
# each set through one qolm-decode process on one core of an optimised build.
# Prints the word error rate (substitutions, deletions, insertions), the
# rejections at the default threshold, the decoding CPU time as a multiple
# of real time and the engine heap's peak.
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

. bench/accuracy/sets.sh
build_decoder
synthesize_sets digits

# One process per set, pinned to one core.
run() {
  taskset -c 0 "$decode" --lang "$lang" --context "$digits" --stats "$@"
}
run "$work"/digits/utt-*.wav >"$work/digits.tsv" 2>"$work/digits.log"
run "$work"/other/utt-*.wav >"$work/other.tsv" 2>"$work/other.log"
run --reject 0 "$work"/digits/utt-*.wav >"$work/digits-all.tsv" 2>/dev/null

echo "espeak-ng $(espeak-ng --version | awk '{print $4}'), $count digit strings, seed $seed"
echo "== at the default rejection threshold"
bench/accuracy/score.py --in-grammar "$work/digits/manifest.tsv" "$work/digits.tsv" \
  --out-of-grammar "$work/other/manifest.tsv" "$work/other.tsv" --stats "$work/digits.log"
echo "== without rejection"
bench/accuracy/score.py --in-grammar "$work/digits/manifest.tsv" "$work/digits-all.tsv"
