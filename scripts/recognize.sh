#!/usr/bin/env bash
# Recognizes WAV files through the SAPI 5 recognizer engine server, as an
# application does: builds what is needed (optimised, in build-recognize/),
# installs the servers with the demo language data into a folder of that
# build (qolm-install --root build-recognize/root), and runs qolm-recognize
# --root over it with the SAPI XML grammar each file needs, picked by its
# name:
#   digits-*        examples/digits.xml   (digit strings)
#   yes*, no*       examples/yes-no.xml   (yes or no)
#   words-*         examples/home.xml     (words outside the built-in
#                                          dictionary, pronounced through
#                                          the grapheme-to-phoneme plug-in)
#   any other file  examples/commands.xml (one command word)
#
#   scripts/recognize.sh [WAV...]                   (default: examples/*.wav)
#   scripts/recognize.sh --grammar FILE.xml WAV...  every file with that grammar
#   scripts/recognize.sh --context FILE WAV...      every file with that context
#                                                   (description or compiled
#                                                   image), through qolm-decode
#
# Prints one line per recognition: the file, the rule, the words and the
# confidence (0-10000), tab separated (qolm-recognize's lines; with
# --context, qolm-decode's: file, words, confidence). Files listed in
# examples/examples.tsv are checked against the words they hold: the script
# ends with a summary and exits non-zero when any was recognized wrongly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-recognize

usage() {
  echo "usage: scripts/recognize.sh [--grammar FILE.xml | --context FILE] [WAV...]" >&2
  exit 2
}
grammar='' context=''
while [ $# -gt 0 ]; do
  case $1 in
    --grammar) [ $# -ge 2 ] || usage; grammar=$2; shift 2 ;;
    --context) [ $# -ge 2 ] || usage; context=$2; shift 2 ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ -z "$grammar" ] || [ -z "$context" ] || usage

for tool in cmake ninja g++; do
  command -v "$tool" >/dev/null || { echo "recognize: $tool is missing (see README.md, Set-up)" >&2; exit 1; }
done
if [ -n "$context" ]; then
  targets=(qolm-decode)
else
  targets=(qolm-install qolm-recognize qolmasrs5_ce6)
fi
echo "recognize: building ${targets[*]} in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOLM_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

if [ $# -eq 0 ]; then
  set -- "$root"/examples/*.wav
fi

status=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Each tool's lines go to the terminal and, for the check, to $out.
if [ -n "$context" ]; then
  "$build/tools/decode/qolm-decode" --context "$context" "$@" | tee "$out" || status=1
  wordsField=2
else
  device=$build/root
  "$build/tools/install/qolm-install" --root "$device" >/dev/null
  recognizeWith() {  # grammar, files...
    local xml=$1
    shift
    [ $# -gt 0 ] || return 0
    "$build/tools/recognize/qolm-recognize" --root "$device" "$xml" "$@" | tee -a "$out" || status=1
  }
  if [ -n "$grammar" ]; then
    recognizeWith "$grammar" "$@"
  else
    digits=() yesno=() words=() commands=()
    for f in "$@"; do
      case $(basename "$f") in
        digits-*) digits+=("$f") ;;
        yes*|no*) yesno+=("$f") ;;
        words-*) words+=("$f") ;;
        *) commands+=("$f") ;;
      esac
    done
    recognizeWith "$root/examples/digits.xml" ${digits[@]+"${digits[@]}"}
    recognizeWith "$root/examples/yes-no.xml" ${yesno[@]+"${yesno[@]}"}
    recognizeWith "$root/examples/home.xml" ${words[@]+"${words[@]}"}
    recognizeWith "$root/examples/commands.xml" ${commands[@]+"${commands[@]}"}
  fi
  wordsField=3
fi

# The check against examples/examples.tsv (file, grammar, words): the words
# of a file's recognitions, in order, against the words it holds.
checked=0 wrong=0
while IFS= read -r file; do
  expected=$(awk -F'\t' -v f="$(basename "$file")" '$1 == f { print $3 }' "$root/examples/examples.tsv")
  [ -n "$expected" ] || continue
  got=$(awk -F'\t' -v f="$file" -v k="$wordsField" '$1 == f && $k != "" { printf "%s%s", sep, $k; sep = " " }' "$out")
  checked=$((checked + 1))
  if [ "$got" != "$expected" ]; then
    wrong=$((wrong + 1))
    echo "recognize: $(basename "$file"): expected \"$expected\", got \"$got\"" >&2
  fi
done < <(cut -f1 "$out" | awk '!seen[$0]++')
if [ $checked -gt 0 ]; then
  echo "recognize: $((checked - wrong)) of $checked example files recognized correctly" >&2
  [ $wrong -eq 0 ] || status=1
fi
exit $status
