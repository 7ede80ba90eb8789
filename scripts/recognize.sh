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
#   scripts/recognize.sh [-j N] [WAV...]            (default: examples/*.wav)
#   scripts/recognize.sh --edition ce5 [WAV...]     through the CE 5 edition of
#                                                   the server and library
#                                                   (installed with qolm-install
#                                                   --ce5 in build-recognize/root-ce5)
#   scripts/recognize.sh --grammar FILE.xml WAV...  every file with that grammar
#   scripts/recognize.sh --context FILE WAV...      every file with that context
#                                                   (description or compiled
#                                                   image, as data/*.context),
#                                                   through qolm-decode
#   scripts/recognize.sh --words FILE WAV...        every file with that word
#                                                   list (one word or phrase a
#                                                   line, as examples/home.words),
#                                                   through qolm-decode
#   -j N            build with N jobs (default: QOLM_JOBS, else every core)
#   -h, --help      this text
#
# Through the server it prints qolm-recognize's lines (file, rule, words,
# confidence 0-10000, one per recognition); with --context or --words
# qolm-decode's (file, start, end, words, confidence, one per utterance),
# and standard error says which grammar or context each file got. Files
# listed in examples/examples.tsv are checked against the words they hold
# (with --grammar, --context or --words, only those listed with a grammar
# or context of that name): the script ends with a summary.
#
# Exit status: 0 every file recognized (and every checked one right), 1 a
# file refused or a checked file recognized wrongly, 2 a wrong command line
# or a missing tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-recognize

. "$root/scripts/options.sh"
name=recognize
jobs=${QOLM_JOBS:-$(nproc)}
fixed=()
files=()
edition=ce6
while [ $# -gt 0 ]; do
  common_option "$@" && { shift "$taken"; continue; }
  case $1 in
    --grammar|--context|--words)
      [ $# -ge 2 ] || { echo "recognize: $1 needs a file" >&2; exit 2; }
      [ ${#fixed[@]} -eq 0 ] || { echo "recognize: one of --grammar, --context and --words" >&2; exit 2; }
      fixed=("$1" "$2"); shift 2 ;;
    --edition)
      [ $# -ge 2 ] || { echo "recognize: --edition needs ce5 or ce6" >&2; exit 2; }
      case $2 in ce5|ce6) edition=$2 ;; *) echo "recognize: --edition takes ce5 or ce6, not \"$2\"" >&2; exit 2 ;; esac
      shift 2 ;;
    --) shift; files+=("$@"); break ;;
    -*) unknown_option "$1" ;;
    *) files+=("$1"); shift ;;
  esac
done
check_jobs

for tool in cmake ninja g++; do
  command -v "$tool" >/dev/null || { echo "recognize: $tool is missing (see README.md, Set-up)" >&2; exit 2; }
done
server=yes
case ${fixed[0]:-} in --context|--words) server=no ;; esac
if [ $server = no ] && [ $edition = ce5 ]; then
  echo "recognize: --edition ce5 goes through the server: not with ${fixed[0]}" >&2
  exit 2
fi
if [ $server = yes ]; then
  targets=(qolm-install qolm-recognize "qolmasrs5_$edition")
else
  targets=(qolm-decode)
fi
echo "recognize: building ${targets[*]} in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOLM_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null

if [ ${#files[@]} -eq 0 ]; then
  files=("$root"/examples/*.wav)
fi

status=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT
say() {  # what, files...
  local what=$1 names=()
  shift
  for f in "$@"; do names+=("$(basename "$f")"); done
  echo "recognize: ${what#"$root"/} for ${names[*]}" >&2
}
# Each tool's lines go to the terminal and, for the check, to $out.
if [ $server = no ]; then
  say "${fixed[1]}" "${files[@]}"
  "$build/tools/decode/qolm-decode" "${fixed[@]}" "${files[@]}" | tee "$out" || status=1
  wordsField=4
else
  if [ $edition = ce5 ]; then
    device=$build/root-ce5
    "$build/tools/install/qolm-install" --root "$device" --ce5 >/dev/null
  else
    device=$build/root
    "$build/tools/install/qolm-install" --root "$device" >/dev/null
  fi
  recognizeWith() {  # grammar, files...
    local xml=$1
    shift
    [ $# -gt 0 ] || return 0
    say "$xml" "$@"
    "$build/tools/recognize/qolm-recognize" --root "$device" "$xml" "$@" | tee -a "$out" || status=1
  }
  if [ ${#fixed[@]} -gt 0 ]; then
    recognizeWith "${fixed[1]}" "${files[@]}"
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
    recognizeWith "$root/examples/digits.xml" ${digits[@]+"${digits[@]}"}
    recognizeWith "$root/examples/yes-no.xml" ${yesno[@]+"${yesno[@]}"}
    recognizeWith "$root/examples/home.xml" ${words[@]+"${words[@]}"}
    recognizeWith "$root/examples/commands.xml" ${commands[@]+"${commands[@]}"}
  fi
  wordsField=3
fi

# The check against examples/examples.tsv (file, grammar or context, words):
# the words of all of a file's lines, in order, against the words it holds.
# With one grammar or context for every file, only the files listed with
# one of that name (its extension aside) are checked.
checked=0 wrong=0
only=
if [ ${#fixed[@]} -gt 0 ]; then only=$(basename "${fixed[1]}"); only=${only%.*}; fi
while IFS= read -r file; do
  expected=$(awk -F'\t' -v f="$(basename "$file")" -v c="$only" \
    '{ n = $2; sub(/\.[^.]*$/, "", n) } $1 == f && (c == "" || n == c) { print $3 }' "$root/examples/examples.tsv")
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
