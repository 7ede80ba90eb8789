#!/usr/bin/env bash
# The recognizer server's cost: digit strings spoken by the held-out
# espeak-ng voices (synthesized once into the work folder) recognized by one
# qolm-recognize process through the installed SAPI 5 server with the digit
# grammar of examples/, and by one qolm-decode process with the digit-string
# context of data/, one after the other on one core of an optimised build.
# Prints for each the decoding CPU time as a multiple of real time (CPU time
# of the recognition calls: qolm-decode's own count, the server's streams for
# qolm-recognize), the process's peak memory (maximum resident set), the
# server's CPU over qolm-decode's, how many files each recognized as their
# transcript says, and every file whose words differ.
#
#   bench/server/run.sh [count] [seed]     (default 200 utterances, seed 20)
#
# QOLM_SERVER_BENCH_DIR keeps the audio and outputs (default build-bench/server).
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-200}
seed=${2:-20}
build=build-bench
work=${QOLM_SERVER_BENCH_DIR:-$build/server}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target qolm-decode qolm-recognize qolm-install qolmasrs5_ce6 >/dev/null

mkdir -p "$work"
# The audio is made again only when the count or the seed changed.
if [ "$(cat "$work/digits/made" 2>/dev/null)" != "$count $seed" ]; then
  rm -rf "$work/digits"
  tools/train/synthesize.py --out "$work/digits" --count "$count" --seed "$seed" --split heldout \
    --digits 3-6 --augment none >/dev/null
  echo "$count $seed" >"$work/digits/made"
fi
"$build/tools/install/qolm-install" --root "$work/root" >/dev/null

files=("$work"/digits/utt-*.wav)
measure() {  # name, command...: its lines in $work/name.tsv, stderr in .log, peak kB in .rss
  local name=$1
  shift
  /usr/bin/time -f '%M' -o "$work/$name.rss" taskset -c 0 "$@" >"$work/$name.tsv" 2>"$work/$name.log"
}
measure decode "$build/tools/decode/qolm-decode" --context data/digits.context --stats "${files[@]}"
measure server "$build/tools/recognize/qolm-recognize" --root "$work/root" --stats examples/digits.xml "${files[@]}"

python3 - "$work" <<'PY'
import re, sys
work = sys.argv[1]
def rate(log):
    m = re.search(r'([0-9.]+) s of audio, ([0-9.e+-]+) s ', open(log).read())
    return float(m.group(1)), float(m.group(2))
def words(tsv, field):
    out = {}
    for line in open(tsv):
        f = line.rstrip('\n').split('\t')
        if len(f) > field and f[field]:
            out[f[0]] = (out.get(f[0], '') + ' ' + f[field]).strip()
        else:
            out.setdefault(f[0], '')
    return out
audio, dcpu = rate(f'{work}/decode.log')
_, scpu = rate(f'{work}/server.log')
drss = int(open(f'{work}/decode.rss').read().split()[-1]) / 1024
srss = int(open(f'{work}/server.rss').read().split()[-1]) / 1024
print(f'{audio:.1f} s of audio')
print(f'qolm-decode     {audio / dcpu:7.1f} x real time  {drss:6.1f} MB peak')
print(f'qolm-recognize  {audio / scpu:7.1f} x real time  {srss:6.1f} MB peak')
print(f'server CPU over qolm-decode: {100 * (scpu / dcpu - 1):+.1f} %')
d, s = words(f'{work}/decode.tsv', 3), words(f'{work}/server.tsv', 2)
truth = {}
for line in open(f'{work}/digits/manifest.tsv'):
    f = line.rstrip('\n').split('\t')
    if len(f) > 1 and not line.startswith('#'):
        truth[f[0]] = f[1]
said = lambda f: truth.get(f.rsplit('/', 1)[-1])
print(f'transcript recognized: qolm-decode {sum(d[f] == said(f) for f in d)}, '
      f'qolm-recognize {sum(s.get(f, "") == said(f) for f in d)} of {len(d)} files')
differ = [f for f in d if d[f] != s.get(f, '')]
print(f'same words for {len(d) - len(differ)} of {len(d)} files')
for f in differ:
    print(f'  {f}: qolm-decode "{d[f]}", qolm-recognize "{s.get(f, "")}"')
PY
