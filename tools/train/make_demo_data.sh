#!/usr/bin/env bash
# Regenerates data/ from nothing: synthesizes the training speech with
# espeak-ng and sox (training voices only; with --broad, words from Debian's
# wamerican list), trains the language data with
# qolm-train and writes it with the demo's three contexts:
#
#   data/enu-demo.langdata                 the 16 kHz language data
#   data/{digits,yes-no,commands}.context  context descriptions
#   data/{digits,yes-no,commands}.words    the word of every context entry
#
#   tools/train/make_demo_data.sh [-j N] [--recordings DIR] [--broad N] [--noisy SHARE]
#                                 [--noise-option N] [BUILD_DIR]    (default: build)
#
#   -j N          N synthesis and training threads (default: QOLM_TRAIN_JOBS,
#                 else QOLM_JOBS, else the cores up to 8)
#   --broad N     N utterances of one to three broad English words from
#                 Debian's wamerican list in the training speech (default
#                 0, as data/ was made: docs/training.md says what they gave)
#   --noisy SHARE noisy copies of that share (0 to 1) of every training set,
#                 white noise or babble of training voices 5, 10, 15 or 20 dB
#                 below the speech over the whole file (tools/train/noisy_copies.py),
#                 trained beside the clean sets (default 0, as data/ was made)
#   --noise-option N  the front end's comfort noise (chunk 0x220) in training
#                 and in the data: 0 none, 1 uniform, 2 summed (default: no
#                 chunk, as data/ was made)
#   -h, --help    this text
#
# --recordings adds recordings of people: a folder of spoken digits named
# {digit}_{speaker}_{index}.wav (the Free Spoken Digit Dataset, licence
# CC BY-SA 4.0, which the data then carries in its language text), all but
# the speaker "lucas", who is kept out for the held-out figures. The data/
# of the repository was made with them.
#
# QOLM_TRAIN_WORK keeps the synthesized speech in that folder (default: a
# temporary folder, removed at the end).
#
# Exit status: 0 data/ written, 1 a tool is missing or a step failed, 2 a
# wrong command line.
set -euo pipefail
cd "$(dirname "$0")/../.."

. scripts/options.sh
name=make_demo_data
recordings=
broad=0
noisy=0
noise_option=
build=
jobs=${QOLM_TRAIN_JOBS:-${QOLM_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}}
while [ $# -gt 0 ]; do
  common_option "$@" && { shift "$taken"; continue; }
  case $1 in
    --recordings)
      [ $# -ge 2 ] || { echo "make_demo_data: --recordings needs a folder" >&2; exit 2; }
      recordings=$(cd "$2" && pwd)
      shift 2 ;;
    --broad)
      [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || { echo "make_demo_data: --broad needs a count" >&2; exit 2; }
      broad=$2
      shift 2 ;;
    --noisy)
      [[ $# -ge 2 && $2 =~ ^(0(\.[0-9]+)?|1(\.0+)?)$ ]] || { echo "make_demo_data: --noisy needs a share from 0 to 1" >&2; exit 2; }
      noisy=$2
      shift 2 ;;
    --noise-option)
      [[ $# -ge 2 && $2 =~ ^[012]$ ]] || { echo "make_demo_data: --noise-option needs 0, 1 or 2" >&2; exit 2; }
      noise_option=$2
      shift 2 ;;
    -*) unknown_option "$1" ;;
    *) [ -z "$build" ] || { echo "make_demo_data: one build folder only" >&2; exit 2; }; build=$1; shift ;;
  esac
done
check_jobs
build=${build:-build}
seed=20
# Tuned on held-out voices (docs/training.md).
options=(--components 1,2,4,8,16,32 --clip 2.25 --word-penalty 190 --garbage-bonus 40 --reference-phones 2 --phone-loop --loop-cost 200
         --tree-leaves 400)
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (Debian package $tool)" >&2; exit 1; }
done
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$jobs" --target qolm-train

if [ -n "${QOLM_TRAIN_WORK:-}" ]; then
  work=$QOLM_TRAIN_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

synth() {  # folder, count, seed offset, what...
  local dir=$1 count=$2 offset=$3
  shift 3
  if [ ! -f "$work/$dir/manifest.tsv" ]; then
    tools/train/synthesize.py --out "$work/$dir" --count "$count" --seed $((seed + offset)) --split train \
      --augment half --jobs "$jobs" "$@"
  fi
}
synth words 3000 0 --vocabulary tools/train/demo-vocabulary.txt --words 1-3
synth digits 2000 1 --digits 1-5
synth digits2 4000 2 --digits 2-6
# Words outside the vocabulary, for phones the demo's words lack.
synth filler 2000 3 --vocabulary tools/train/filler-words.txt --words 1-3
# A broad list of English words (Debian's wamerican, tools/train/broad_words.py),
# alone and in short phrases, so that every phone is heard in many contexts.
# A set of another count is another set: its folder says the count.
if [ "$broad" -gt 0 ]; then
  tools/train/broad_words.py --part train >"$work/broad-words.txt"
  synth "broad$broad" "$broad" 4 --vocabulary "$work/broad-words.txt" --words 1-3
fi

sets=("$work/words" "$work/digits" "$work/digits2")
name="ENU qolm demo"
if [ -n "$recordings" ]; then
  if [ ! -f "$work/recorded/manifest.tsv" ]; then
    tools/train/prepare_recordings.py --from "$recordings" --out "$work/recorded" --except lucas --jobs "$jobs"
  fi
  sets+=("$work/recorded")
  name="ENU qolm demo, FSDD digits by Z. Jackson et al., CC BY-SA 4.0"
fi
sets+=("$work/filler")
[ "$broad" -eq 0 ] || sets+=("$work/broad$broad")
# Noisy copies of a share of every set so far (multi-condition training).
# A set of another share is another set: its folder says the share.
if [ "$(awk -v s="$noisy" 'BEGIN {print (s > 0)}')" = 1 ]; then
  if [ ! -f "$work/noisy$noisy/manifest.tsv" ]; then
    from=()
    for s in "${sets[@]}"; do from+=(--from "$s"); done
    tools/train/noisy_copies.py "${from[@]}" --out "$work/noisy$noisy" --share "$noisy" --seed $((seed + 5)) \
      --jobs "$jobs"
  fi
  sets+=("$work/noisy$noisy")
fi
[ -z "$noise_option" ] || options+=(--noise-option "$noise_option")

mkdir -p data
"$build/tools/trainer/qolm-train" --vocabulary tools/train/demo-vocabulary.txt --seed "$seed" --threads "$jobs" \
  --name "$name" "${options[@]}" --out data/enu-demo.langdata --contexts data "${sets[@]}"
