#!/usr/bin/env bash
# The conditions table of docs/accuracy.md: the accuracy run's held-out
# digit strings (bench/accuracy/run.sh) recognized with the digit-string
# context as they are, with white noise 20 dB below the speech, brought to
# 8 kHz and back to 16 kHz, and cut tight to their speech
# (bench/accuracy/derive.py), and the out-of-grammar words with the same
# context; one qolm-decode process per set in an optimised build. Prints a
# row per set: word errors and utterances rejected at the default
# threshold, and the word errors without rejection.
#
#   bench/accuracy/conditions.sh [-j N] [count] [seed]     (default 300 utterances, seed 20)
#
#   -j N          build, synthesize and derive with N jobs (default:
#                 QOLM_JOBS, else every core)
#   -h, --help    this text
#
# QOLM_ACCURACY_DIR keeps the audio and outputs (default
# build-bench/conditions).
#
# Exit status: 0 the table printed, 1 a build, the synthesis or a step
# failed, 2 a wrong command line.
set -euo pipefail
cd "$(dirname "$0")/../.."

. scripts/options.sh
name=conditions
jobs=${QOLM_JOBS:-$(nproc)}
common_options_only "$@"
count=${args[0]:-300}
seed=${args[1]:-20}
build="build-bench"
work=${QOLM_ACCURACY_DIR:-$build/conditions}

. bench/accuracy/sets.sh
build_decoder
synthesize_sets clean
derived=()
bench/accuracy/derive.py --from "$work/clean" --out "$work/noise20" --noise-db 20 --seed "$seed" & derived+=($!)
bench/accuracy/derive.py --from "$work/clean" --out "$work/narrowband" --narrowband & derived+=($!)
bench/accuracy/derive.py --from "$work/clean" --out "$work/tight" --tight & derived+=($!)
for pid in "${derived[@]}"; do wait "$pid"; done

score() {  # set, rejection threshold
  "$decode" --context data/digits.context --reject "$2" "$work/$1"/utt-*.wav >"$work/$1-$2.tsv" 2>/dev/null || true
  bench/accuracy/score.py --in-grammar "$work/$1/manifest.tsv" "$work/$1-$2.tsv"
}
echo "espeak-ng $(espeak-ng --version | awk '{print $4}'), $count digit strings, seed $seed"
for set in clean noise20 narrowband tight; do
  at=$(score "$set" 4000)
  off=$(score "$set" 0)
  printf '%s: %s; rejected %s; without rejection %s\n' "$set" \
    "$(grep '^word error rate' <<<"$at" | sed 's/^word error rate: //')" \
    "$(grep '^in-grammar utterances rejected' <<<"$at" | sed 's/.*rejected: //')" \
    "$(grep '^word error rate' <<<"$off" | sed 's/^word error rate: //')"
done
"$decode" --context data/digits.context "$work/other"/utt-*.wav >"$work/other.tsv" 2>/dev/null || true
bench/accuracy/score.py --in-grammar "$work/clean/manifest.tsv" "$work/clean-4000.tsv" \
  --out-of-grammar "$work/other/manifest.tsv" "$work/other.tsv" | grep '^out-of-grammar'
