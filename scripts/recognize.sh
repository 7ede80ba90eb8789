#!/usr/bin/env bash
# Builds qolm-decode (optimised, in build-decode/) and recognizes WAV files
# with the bundled demo language data and the context each file needs:
# files named digits-* with the digit-string context, yes* and no* with
# yes/no, words-* with the word list examples/home.words (words outside the
# built-in dictionary, pronounced through the grapheme-to-phoneme plug-in),
# any other with the command list.
#
#   scripts/recognize.sh [WAV...]      (default: examples/*.wav)
#
# Prints qolm-decode's lines (file, words, confidence). Files listed in
# examples/examples.tsv are checked against the words they hold: the script
# ends with a summary and exits non-zero when any was recognized wrongly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-decode

for tool in cmake ninja g++; do
  command -v "$tool" >/dev/null || { echo "recognize: $tool is missing (see README.md, Set-up)" >&2; exit 1; }
done
echo "recognize: building qolm-decode in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOLM_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qolm-decode >/dev/null
decode=$build/tools/decode/qolm-decode

if [ $# -eq 0 ]; then
  set -- "$root"/examples/*.wav
fi
digits=() yesno=() words=() commands=()
for f in "$@"; do
  case $(basename "$f") in
    digits-*) digits+=("$f") ;;
    yes*|no*) yesno+=("$f") ;;
    words-*) words+=("$f") ;;
    *) commands+=("$f") ;;
  esac
done

status=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT
decodeWith() {  # --context FILE or --words FILE, files...
  local kind=$1 context=$2
  shift 2
  [ $# -gt 0 ] || return 0
  "$decode" "$kind" "$context" "$@" | tee -a "$out" || status=1
}
decodeWith --context "$root/data/digits.context" ${digits[@]+"${digits[@]}"}
decodeWith --context "$root/data/yes-no.context" ${yesno[@]+"${yesno[@]}"}
decodeWith --words "$root/examples/home.words" ${words[@]+"${words[@]}"}
decodeWith --context "$root/data/commands.context" ${commands[@]+"${commands[@]}"}

# The check against examples/examples.tsv (file, context, words).
checked=0 wrong=0
while IFS=$'\t' read -r file words _; do
  expected=$(awk -F'\t' -v f="$(basename "$file")" '$1 == f { print $3 }' "$root/examples/examples.tsv")
  [ -n "$expected" ] || continue
  checked=$((checked + 1))
  if [ "$words" != "$expected" ]; then
    wrong=$((wrong + 1))
    echo "recognize: $(basename "$file"): expected \"$expected\", got \"$words\"" >&2
  fi
done <"$out"
if [ $checked -gt 0 ]; then
  echo "recognize: $((checked - wrong)) of $checked example files recognized correctly" >&2
  [ $wrong -eq 0 ] || status=1
fi
exit $status
