#!/usr/bin/env python3
"""Writes a set of WAV files changed the way users' audio differs from clean
synthesized speech, for the conditions table of docs/accuracy.md.

    derive.py --from DIR --out DIR (--noise-db N | --narrowband | --tight) [--seed S]

DIR holds 16 kHz 16-bit mono WAV files and a manifest.tsv (as synthesize.py
writes them); the output folder gets the same file names and a copy of the
manifest.

--noise-db N   white noise N dB below the speech, over the whole file: the
               speech level is the RMS of the 10 ms frames within 30 dB of
               the loudest one; the noise is Gaussian, seeded by the seed and
               the file name
--narrowband   the audio brought down to 8 kHz and back up to 16 kHz (sox),
               as telephone audio given to a 16 kHz recognizer
--tight        the file cut to its speech: from the first to the last sample
               at most 40 dB below the file's peak, so that the speech starts
               at the first sample
"""
import argparse
import math
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "tools", "train"))
from pcm_wav import RATE, read, write  # noqa: E402

FRAME = RATE // 100


def speech_rms(samples):
    energies = [sum(x * x for x in samples[i:i + FRAME]) / FRAME for i in range(0, len(samples) - FRAME + 1, FRAME)]
    if not energies or max(energies) == 0:
        return 0.0
    floor = max(energies) / 1000.0  # 30 dB below the loudest frame
    loud = [e for e in energies if e >= floor]
    return math.sqrt(sum(loud) / len(loud))


def with_noise(samples, db, rng):
    sigma = speech_rms(samples) / (10 ** (db / 20))
    return [max(-32768, min(32767, round(x + rng.gauss(0, sigma)))) for x in samples]


def tight(samples):
    peak = max((abs(x) for x in samples), default=0)
    floor = peak / 100.0  # 40 dB below the peak
    loud = [i for i, x in enumerate(samples) if abs(x) >= floor and x != 0]
    return samples[loud[0]:loud[-1] + 1] if loud else samples


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--from", dest="source", required=True)
    p.add_argument("--out", required=True)
    kind = p.add_mutually_exclusive_group(required=True)
    kind.add_argument("--noise-db", type=float)
    kind.add_argument("--narrowband", action="store_true")
    kind.add_argument("--tight", action="store_true")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    shutil.copy(os.path.join(a.source, "manifest.tsv"), os.path.join(a.out, "manifest.tsv"))
    for name in sorted(os.listdir(a.source)):
        if not name.endswith(".wav"):
            continue
        source, target = os.path.join(a.source, name), os.path.join(a.out, name)
        if a.narrowband:
            subprocess.run(["sox", "-V1", "-D", source, target, "rate", "8000", "rate", str(RATE)], check=True)
        elif a.tight:
            write(target, tight(read(source, "derive")))
        else:
            write(target, with_noise(read(source, "derive"), a.noise_db, random.Random(f"{a.seed}/{name}")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
