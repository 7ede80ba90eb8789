#!/usr/bin/env bash
# Compares language data files over every held-out set at once: the digit
# strings of the accuracy run (seed 20) clean, with white noise 20 and 10 dB
# below the speech, with babble 10 dB below, brought down to 8 kHz and cut
# tight, with their out-of-grammar words; the held-out speaker padded, tight
# and in white noise and babble (QOLM_RECORDINGS, as in run.sh); 200 held-out
# command words (seed 12) in the command context with the new-word run's
# other words as its outside words; 100 of yes or no (seed 12) in the yes/no
# context; and the new-word run (new_words.sh, seed 20). Prints one block per
# file: word errors at the default threshold (without rejection) and the
# in-grammar utterances rejected of every set, and the outside words rejected.
#
#   bench/accuracy/compare.sh [-j N] DIR...
#
#   DIR           a folder holding enu-demo.langdata and the three contexts
#                 (digits.context, yes-no.context, commands.context), as
#                 qolm-train --out DIR/enu-demo.langdata --contexts DIR writes
#                 them; data/ for the bundled file
#   -j N          build, synthesize and decode with N jobs (default:
#                 QOLM_JOBS, else every core); the sets decode side by side,
#                 so no speed figure is printed (run.sh gives it)
#   -h, --help    this text
#
# Needs espeak-ng, sox, python3 and Debian's wamerican word list.
# QOLM_ACCURACY_DIR keeps the sets (default build-bench/compare; made once,
# kept for the next run) and the outputs (outputs/N-NAME for the Nth DIR).
#
# Exit status: 0 every file compared, 1 a build, the synthesis, a decoding or
# the scoring failed, 2 a wrong command line.
set -euo pipefail
cd "$(dirname "$0")/../.."

. scripts/options.sh
name=compare
jobs=${QOLM_JOBS:-$(nproc)}
common_options_only "$@"
[ ${#args[@]} -gt 0 ] || { echo "compare: give at least one folder ($0 --help)" >&2; exit 2; }
for d in "${args[@]}"; do
  for f in enu-demo.langdata digits.context yes-no.context commands.context; do
    [ -f "$d/$f" ] || { echo "compare: $d has no $f" >&2; exit 2; }
  done
done
build="build-bench"
sets=${QOLM_ACCURACY_DIR:-$build/compare}
recordings=${QOLM_RECORDINGS:-../shared/data/fsdd}

. bench/accuracy/sets.sh
build_decoder
digit_sets=(digits digits-white20 digits-white digits-babble digits-narrowband digits-tight)
speaker_sets=()
if [ -d "$recordings" ]; then
  speaker_sets=(lucas lucas-tight lucas-white lucas-babble)
else
  echo "no recordings in $recordings (QOLM_RECORDINGS): the held-out speaker's sets are left out" >&2
fi

# The sets, once: a complete folder has its mark.
if [ ! -f "$sets/complete" ]; then
  # The accuracy run's digit strings and outside words, in a fresh $sets.
  count=300 seed=20 work=$sets
  synthesize_sets digits
  synth() { tools/train/synthesize.py --split heldout --augment none --jobs "$jobs" "$@" >/dev/null; }
  bench/accuracy/add_noise.py --from "$sets/digits" --out "$sets/digits-white" --kind white --seed 20
  bench/accuracy/add_noise.py --from "$sets/digits" --out "$sets/digits-babble" --kind babble --seed 20
  bench/accuracy/derive.py --from "$sets/digits" --out "$sets/digits-white20" --noise-db 20 --seed 20
  bench/accuracy/derive.py --from "$sets/digits" --out "$sets/digits-narrowband" --narrowband
  bench/accuracy/derive.py --from "$sets/digits" --out "$sets/digits-tight" --tight
  sed -n '/^stop$/,$p' tools/train/demo-vocabulary.txt >"$sets/command-words.txt"
  printf 'yes\nno\n' >"$sets/yes-no-words.txt"
  synth --out "$sets/commands" --count 200 --seed 12 --vocabulary "$sets/command-words.txt" --words 1-1
  synth --out "$sets/yes-no" --count 100 --seed 12 --vocabulary "$sets/yes-no-words.txt" --words 1-1
  tools/train/broad_words.py --part new >"$sets/new-words.txt"
  tools/train/broad_words.py --part other >"$sets/new-other-words.txt"
  synth --out "$sets/new" --count 100 --seed 20 --vocabulary "$sets/new-words.txt" --in-order
  synth --out "$sets/new-other" --count 100 --seed 20 --vocabulary "$sets/new-other-words.txt" --in-order
  touch "$sets/complete"
fi
if [ ${#speaker_sets[@]} -gt 0 ] && [ ! -f "$sets/speaker-complete" ]; then
  rm -rf "${speaker_sets[@]/#/$sets/}"
  mkdir -p "$sets/lucas" "$sets/lucas-tight"
  tools/train/prepare_recordings.py --from "$recordings" --out "$sets/lucas" --speakers lucas --pad 0.3 >/dev/null
  tools/train/prepare_recordings.py --from "$recordings" --out "$sets/lucas-tight" --speakers lucas --pad 0 >/dev/null
  bench/accuracy/add_noise.py --from "$sets/lucas" --out "$sets/lucas-white" --kind white --seed 20
  bench/accuracy/add_noise.py --from "$sets/lucas" --out "$sets/lucas-babble" --kind babble --seed 20
  touch "$sets/speaker-complete"
fi

# Every decoding of one folder, `jobs` at a time.
decodings() {  # folder
  local d=$1
  for s in "${digit_sets[@]}" "${speaker_sets[@]}"; do
    echo "$s --context $d/digits.context $sets/$s"
    echo "$s-all --context $d/digits.context --reject 0 $sets/$s"
  done
  echo "other --context $d/digits.context $sets/other"
  echo "commands --context $d/commands.context $sets/commands"
  echo "commands-other --context $d/commands.context $sets/new-other"
  echo "yes-no --context $d/yes-no.context $sets/yes-no"
  echo "new --words $sets/new-words.txt $sets/new"
  echo "new-all --words $sets/new-words.txt --reject 0 $sets/new"
  echo "new-other --words $sets/new-words.txt $sets/new-other"
}
decode_one() {  # folder, output name, options..., set folder
  local d=$1 out=$2
  shift 2
  local dir=${*: -1}
  "$decode" --lang "$d/enu-demo.langdata" "${@:1:$#-1}" "$dir"/*.wav >"$outputs/$out.tsv" 2>"$outputs/$out.log"
}
export -f decode_one
export decode outputs

score() {  # in-grammar set, its output, [outside set, its output]
  local extra=()
  [ $# -eq 4 ] && extra=(--out-of-grammar "$sets/$3/manifest.tsv" "$out/$4.tsv")
  bench/accuracy/score.py --in-grammar "$sets/$1/manifest.tsv" "$out/$2.tsv" "${extra[@]}"
}
errors() { score "$@" | awk '/^word error rate/ {print $4 " %"}'; }
rejected() { score "$@" | awk -F'[()]' '/^in-grammar utterances rejected/ {print $2}'; }
outside() { score "$@" | awk -F'[()]' '/^out-of-grammar/ {print $2}'; }

n=0
for d in "${args[@]}"; do
  n=$((n + 1))
  outputs=$sets/outputs/$n-$(basename "$(cd "$d" && pwd)")
  out=$outputs
  rm -rf "$outputs"
  mkdir -p "$outputs"
  decodings "$d" | xargs -P "$jobs" -L 1 bash -c 'decode_one "$0" "$@"' "$d" ||
    { echo "compare: a decoding with $d failed (its log in $out)" >&2; exit 1; }
  echo "== $d ($(stat -c %s "$d/enu-demo.langdata") bytes)"
  for s in "${digit_sets[@]}" "${speaker_sets[@]}"; do
    printf '%-18s %9s (%s), %s rejected\n' "$s" "$(errors "$s" "$s")" "$(errors "$s" "$s-all")" "$(rejected "$s" "$s")"
  done
  printf '%-18s %s rejected\n' "outside words" "$(outside digits digits other other)"
  printf '%-18s %9s, %s rejected; outside words %s rejected\n' commands "$(errors commands commands)" \
    "$(rejected commands commands)" "$(outside commands commands new-other commands-other)"
  printf '%-18s %9s, %s rejected\n' yes-no "$(errors yes-no yes-no)" "$(rejected yes-no yes-no)"
  printf '%-18s %9s (%s), %s rejected; other words %s rejected\n' "new words" "$(errors new new)" \
    "$(errors new new-all)" "$(rejected new new)" "$(outside new new new-other new-other)"
done
