#!/usr/bin/env bash
# Builds qolm-decode (optimised, in build-decode/) and recognizes WAV files
# with the bundled demo language data, checking the example files against
# the words they hold.
#
#   scripts/recognize.sh [-j N] [--context FILE | --words FILE] [WAV...]
#
#   WAV...          the files to recognize (default: examples/*.wav)
#   --context FILE  recognize every file with this context (a context
#                   description or compiled image, as data/*.context)
#   --words FILE    recognize every file with this word list (one word or
#                   phrase a line, as examples/home.words)
#   -j N            build with N jobs (default: QOLM_JOBS, else every core)
#   -h, --help      this text
#
# Without --context or --words each file's context comes from its name:
#   digits-*        data/digits.context (digit strings)
#   yes* and no*    data/yes-no.context
#   words-*         the word list examples/home.words (words outside the
#                   built-in dictionary, pronounced by the grapheme-to-phoneme
#                   plug-in)
#   any other name  data/commands.context (one of 31 command words)
# and standard error says which context each file got.
#
# Prints qolm-decode's lines (file, start, end, words, confidence; one per
# utterance). Files listed in examples/examples.tsv are checked against the
# words they hold (with --context or --words, only those listed with that
# context): the script ends with a summary.
#
# Exit status: 0 every file recognized (and every checked one right), 1 a
# file refused or a checked file recognized wrongly, 2 a wrong command line
# or a missing tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-decode

. "$root/scripts/options.sh"
name=recognize
jobs=${QOLM_JOBS:-$(nproc)}
fixed=()
files=()
while [ $# -gt 0 ]; do
  common_option "$@" && { shift "$taken"; continue; }
  case $1 in
    --context|--words)
      [ $# -ge 2 ] || { echo "recognize: $1 needs a file" >&2; exit 2; }
      fixed=("$1" "$2"); shift 2 ;;
    --) shift; files+=("$@"); break ;;
    -*) unknown_option "$1" ;;
    *) files+=("$1"); shift ;;
  esac
done
check_jobs

for tool in cmake ninja g++; do
  command -v "$tool" >/dev/null || { echo "recognize: $tool is missing (see README.md, Set-up)" >&2; exit 2; }
done
echo "recognize: building qolm-decode in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOLM_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target qolm-decode >/dev/null
decode=$build/tools/decode/qolm-decode

if [ ${#files[@]} -eq 0 ]; then
  files=("$root"/examples/*.wav)
fi

status=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT
decodeWith() {  # --context FILE or --words FILE, files...
  local kind=$1 context=$2
  shift 2
  [ $# -gt 0 ] || return 0
  local names=()
  for f in "$@"; do names+=("$(basename "$f")"); done
  echo "recognize: ${context#"$root"/} for ${names[*]}" >&2
  "$decode" "$kind" "$context" "$@" | tee -a "$out" || status=1
}
if [ ${#fixed[@]} -gt 0 ]; then
  decodeWith "${fixed[@]}" "${files[@]}"
else
  digits=() yesno=() words=() commands=()
  for f in "${files[@]}"; do
    case $(basename "$f") in
      digits-*) digits+=("$f") ;;
      yes*|no*) yesno+=("$f") ;;
      words-*) words+=("$f") ;;
      *) commands+=("$f") ;;
    esac
  done
  decodeWith --context "$root/data/digits.context" ${digits[@]+"${digits[@]}"}
  decodeWith --context "$root/data/yes-no.context" ${yesno[@]+"${yesno[@]}"}
  decodeWith --words "$root/examples/home.words" ${words[@]+"${words[@]}"}
  decodeWith --context "$root/data/commands.context" ${commands[@]+"${commands[@]}"}
fi

# The check against examples/examples.tsv (file, context, words): the words
# of all of a file's utterances, in order.
checked=0 wrong=0
context=
if [ ${#fixed[@]} -gt 0 ]; then context=$(basename "${fixed[1]}" .context); fi
while IFS=$'\t' read -r file words; do
  expected=$(awk -F'\t' -v f="$(basename "$file")" -v c="$context" '$1 == f && (c == "" || $2 == c) { print $3 }' \
    "$root/examples/examples.tsv")
  [ -n "$expected" ] || continue
  checked=$((checked + 1))
  if [ "$words" != "$expected" ]; then
    wrong=$((wrong + 1))
    echo "recognize: $(basename "$file"): expected \"$expected\", got \"$words\"" >&2
  fi
done < <(awk -F'\t' '{ if (!($1 in w)) { order[++n] = $1; w[$1] = $4 } else if ($4 != "") w[$1] = (w[$1] == "" ? "" : w[$1] " ") $4 }
                     END { for (i = 1; i <= n; i++) print order[i] "\t" w[order[i]] }' "$out")
if [ $checked -gt 0 ]; then
  echo "recognize: $((checked - wrong)) of $checked example files recognized correctly" >&2
  [ $wrong -eq 0 ] || status=1
fi
exit $status
