#!/usr/bin/env python3
"""Mixes noise into every WAV file of a set, over the whole file.

    add_noise.py --from DIR --out DIR --kind white|babble [--snr DB] [--seed N] [--talkers N]

The noise sits SNR dB (10 by default) below each file's speech level, the
mean power of the louder half of its samples (as synthesize.py measures it),
from the file's first sample to its last, lead-in and tail included.
White noise is Gaussian; babble is the sum of many talkers (--talkers,
32 by default: a crowd, in which no one word stands out), each a stream of
outside words spoken by espeak-ng's held-out voices one after another, at
equal power, cut at a random place for every file.
manifest.tsv is copied with the noise noted. Everything is drawn from a
generator seeded with the seed and the file's name.
"""
import argparse
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "train"))
import synthesize  # noqa: E402  (the voice split)
from noise_mix import babble_track, mixed, read_words  # noqa: E402
from pcm_wav import read, write  # noqa: E402


def held_out_babble(seed, talkers, seconds=40):
    """Babble of outside words by held-out voices."""
    words = read_words(os.path.join(ROOT, "tools", "train", "outside-words.txt"))
    return babble_track(random.Random(f"{seed}/babble"), talkers, synthesize.voice_pairs("heldout", 4, 5), words,
                        seconds)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--from", dest="source", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--kind", choices=["white", "babble"], required=True)
    p.add_argument("--snr", type=float, default=10.0)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--talkers", type=int, default=32)
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    track = held_out_babble(a.seed, a.talkers) if a.kind == "babble" else None
    names = sorted(n for n in os.listdir(a.source) if n.endswith(".wav"))
    for name in names:
        rng = random.Random(f"{a.seed}/{a.kind}/{name}")
        s = read(os.path.join(a.source, name), "add_noise")
        write(os.path.join(a.out, name), mixed(s, rng, a.snr, track))
    manifest = os.path.join(a.source, "manifest.tsv")
    if os.path.exists(manifest):
        with open(manifest, encoding="utf-8") as f:
            lines = f.read().splitlines()
        head = 0
        while head < len(lines) and lines[head].startswith("#"):
            head += 1
        note = f"# {a.kind} noise {a.snr:g} dB below the speech over the whole file, seed {a.seed}"
        with open(os.path.join(a.out, "manifest.tsv"), "w", encoding="utf-8") as o:
            o.write("\n".join(lines[:head] + [note] + lines[head:]) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
