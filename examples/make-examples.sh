#!/usr/bin/env bash
# Writes the example WAV files of this folder: short utterances spoken by
# espeak-ng with voices the demo language data was not trained on (pairs of
# accent and variant that tools/train/synthesize.py holds out), resampled by
# sox to 16 kHz mono 16-bit with a little silence around them, or, for those
# marked tight, cut tight: speech from the first sample to the last, as
# recordings often are. The files are committed; this script only says how
# they were made.
#
#   examples/make-examples.sh [-h|--help]
#
# examples.tsv lists each file with its context and the words it holds.
# The words-* files hold words the demo data has no dictionary entry for:
# they are recognized with the word list home.words, whose pronunciations
# come from the grapheme-to-phoneme plug-in.
#
# Exit status: 0 the files written, 1 espeak-ng or sox failed, 2 a wrong
# command line.
set -euo pipefail
case ${1:-} in
  '') ;;
  -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
  *) echo "make-examples: takes no arguments (examples/make-examples.sh --help)" >&2; exit 2 ;;
esac
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '# file\tcontext\twords\n' >examples.tsv
while IFS='|' read -r name voice speed context text cut; do
  espeak-ng -v "$voice" -s "$speed" -w "$tmp/$name.wav" "$text"
  if [ "$cut" = tight ]; then
    # Everything before the first sound and after the last left out.
    sox -D "$tmp/$name.wav" -b 16 -c 1 -e signed "$name.wav" gain -3 rate 16000 \
      silence 1 0.005 0.3% reverse silence 1 0.005 0.3% reverse
  else
    sox -D "$tmp/$name.wav" -b 16 -c 1 -e signed "$name.wav" gain -3 pad 0.3 0.5 rate 16000
  fi
  printf '%s.wav\t%s\t%s\n' "$name" "$context" "$text" >>examples.tsv
done <<'LIST'
digits-1|en-us+m6|150|digits|four two seven
digits-2|en-gb-x-rp+m1|150|digits|nine oh one five
digits-3|en-us+Gene|140|digits|three zero eight six two
digits-tight|en-us+m6|150|digits|oh five|tight
yes|en-us+m1|150|yes-no|yes
no|en-gb-x-rp+m6|150|yes-no|no
command-1|en-us+Gene|150|commands|stop
command-2|en-gb-x-rp+Lee|150|commands|open
words-1|en-us+m6|150|home.words|kitchen
words-2|en-gb-x-rp+m1|150|home.words|lights
LIST
