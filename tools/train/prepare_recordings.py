#!/usr/bin/env python3
"""Brings recordings of spoken digits into the trainer's set layout.

The recordings (file names {digit}_{speaker}_{index}.wav, one digit word
each, any rate) are resampled to 16 kHz with sox, padded with 0.2 s of
digital silence on each side (they are trimmed close; --pad sets the
seconds, 0 leaves them as they are), and listed in manifest.tsv
as synthesize.py lists its files: the speaker stands in the voice column,
and the phoneme column stays empty, so the trainer takes the dictionary's
pronunciation. Speakers are picked for the set or left out of it.

    prepare_recordings.py --from DIR --out DIR (--speakers A,B | --except A) [--pad SECONDS] [--jobs N]
"""

import argparse
import multiprocessing
import os
import re
import subprocess
import sys

WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
NAME = re.compile(r"^([0-9])_([a-z]+)_([0-9]+)\.wav$")


def convert(job):
    source, target, pad = job
    padding = ["pad", f"{pad:g}", f"{pad:g}"] if pad > 0 else []
    subprocess.run(["sox", "-D", source, "-b", "16", "-c", "1", target, "rate", "16000", *padding],
                   check=True, capture_output=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--from", dest="source", required=True)
    p.add_argument("--out", required=True)
    who = p.add_mutually_exclusive_group(required=True)
    who.add_argument("--speakers")
    who.add_argument("--except", dest="excluded")
    p.add_argument("--pad", type=float, default=0.2)
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    a = p.parse_args()
    if a.pad < 0:
        sys.exit("prepare_recordings: --pad must not be negative")
    keep = set(a.speakers.split(",")) if a.speakers else None
    drop = set(a.excluded.split(",")) if a.excluded else set()
    files = []
    for name in sorted(os.listdir(a.source)):
        m = NAME.match(name)
        if not m:
            continue
        speaker = m.group(2)
        if (keep is not None and speaker not in keep) or speaker in drop:
            continue
        files.append((name, WORDS[int(m.group(1))], speaker))
    if not files:
        sys.exit("prepare_recordings: no recordings picked")
    os.makedirs(a.out, exist_ok=True)
    sox = subprocess.run(["sox", "--version"], capture_output=True, text=True).stdout.strip()
    jobs = [(os.path.join(a.source, n), os.path.join(a.out, n), a.pad) for n, _, _ in files]
    with multiprocessing.Pool(a.jobs) as pool:
        pool.map(convert, jobs, chunksize=16)
    lines = ["# recordings: " + os.path.abspath(a.source), "# sox: " + sox,
             "\t".join(["file", "transcript", "voice", "variant", "speed", "pitch", "amplitude", "gap",
                        "augmentation", "phonemes"])]
    for name, word, speaker in files:
        lines.append("\t".join([name, word, speaker, "recorded", "", "", "", "", "none", ""]))
    with open(os.path.join(a.out, "manifest.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
