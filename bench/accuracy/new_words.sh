#!/usr/bin/env bash
# The new-word run: 100 English words that the demo language data was never
# trained on (tools/train/broad_words.py --part new: neither demo words nor
# training words of the broad list), each spoken once by the held-out
# espeak-ng voices and variants, recognized with a word-list grammar of those
# 100 words whose pronunciations come only through the lexicon chain and the
# grapheme-to-phoneme plug-in (qolm-decode --words); and 100 other words of
# the list's remainder (--part other), spoken with the same grammar, that
# should come back rejected. Prints the share of words right (the word error
# rate of single-word utterances) and of the other words rejected, at the
# default rejection threshold and without rejection.
#
#   bench/accuracy/new_words.sh [-j N] [seed]     (default seed 20)
#
#   -j N          build and synthesize with N jobs (default: QOLM_JOBS, else
#                 every core); the decoding runs on one core either way
#   -h, --help    this text
#
# Needs Debian's wamerican word list (/usr/share/dict/words).
# QOLM_ACCURACY_DIR keeps the audio and outputs (default build-bench/new-words).
#
# Exit status: 0 the run finished, 1 a build, the synthesis or the scoring
# failed, 2 a wrong command line.
set -euo pipefail
cd "$(dirname "$0")/../.."

. scripts/options.sh
name=new_words
jobs=${QOLM_JOBS:-$(nproc)}
common_options_only "$@"
seed=${args[0]:-20}
build="build-bench"
work=${QOLM_ACCURACY_DIR:-$build/new-words}
lang=data/enu-demo.langdata

. bench/accuracy/sets.sh
build_decoder
rm -rf "$work"
mkdir -p "$work"
tools/train/broad_words.py --part new >"$work/new-words.txt"
tools/train/broad_words.py --part other >"$work/other-words.txt"
for s in new other; do
  tools/train/synthesize.py --out "$work/$s" --count 100 --seed "$seed" --split heldout \
    --vocabulary "$work/$s-words.txt" --in-order --augment none --jobs "$jobs" >/dev/null
done

run() {  # output name, options and files...
  local out=$1
  shift
  taskset -c 0 "$decode" --lang "$lang" --words "$work/new-words.txt" "$@" >"$work/$out.tsv" 2>"$work/$out.log"
}
run new "$work"/new/*.wav
run new-all --reject 0 "$work"/new/*.wav
run other "$work"/other/*.wav

echo "espeak-ng $(espeak-ng --version | awk '{print $4}'), 100 new words, seed $seed"
echo "== new words: at the default rejection threshold"
bench/accuracy/score.py --in-grammar "$work/new/manifest.tsv" "$work/new.tsv" \
  --out-of-grammar "$work/other/manifest.tsv" "$work/other.tsv"
echo "== new words: without rejection"
bench/accuracy/score.py --in-grammar "$work/new/manifest.tsv" "$work/new-all.tsv" | grep "word error"
