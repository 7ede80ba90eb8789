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
import array
import math
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "train"))
import synthesize  # noqa: E402  (the voice split and the word lists)
sys.path.insert(0, HERE)
from pcm_wav import RATE, read, write  # noqa: E402


def speech_power(samples):
    energies = sorted(float(v) * v for v in samples)
    loud = energies[len(energies) // 2:]
    return sum(loud) / max(len(loud), 1)


def babble_track(seed, talkers, seconds=40):
    """`talkers` streams of outside words by held-out voices, summed, unit power."""
    rng = random.Random(f"{seed}/babble")
    with open(os.path.join(ROOT, "tools", "train", "outside-words.txt"), encoding="utf-8") as f:
        words = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    pairs = synthesize.voice_pairs("heldout", 4, 5)
    total = [0.0] * (seconds * RATE)
    with tempfile.TemporaryDirectory() as tmp:
        for t in range(talkers):
            stream = array.array("h")
            while len(stream) < len(total):
                accent, variant = rng.choice(pairs)
                text = " ".join(rng.choice(words) for _ in range(8))
                path = os.path.join(tmp, "talker.wav")
                subprocess.run(["espeak-ng", "-v", f"{accent}+{variant}", "-s", str(rng.randint(140, 200)),
                                "-p", str(rng.randint(20, 80)), "-w", path, text], check=True, capture_output=True)
                raw = subprocess.run(["sox", "-D", path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-",
                                      "rate", str(RATE)], check=True, capture_output=True).stdout
                part = array.array("h")
                part.frombytes(raw)
                if sys.byteorder == "big":
                    part.byteswap()
                stream.extend(part)
            scale = 1.0 / math.sqrt(max(speech_power(stream[: len(total)]), 1.0))
            for i in range(len(total)):
                total[i] += stream[i] * scale
    power = sum(v * v for v in total) / len(total)
    return [v / math.sqrt(power) for v in total]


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
    track = babble_track(a.seed, a.talkers) if a.kind == "babble" else None
    names = sorted(n for n in os.listdir(a.source) if n.endswith(".wav"))
    for name in names:
        rng = random.Random(f"{a.seed}/{a.kind}/{name}")
        s = read(os.path.join(a.source, name), "add_noise")
        gain = math.sqrt(speech_power(s) / 10 ** (a.snr / 10))
        if track:
            at = rng.randrange(len(track) - len(s)) if len(track) > len(s) else 0
            noise = [track[(at + i) % len(track)] for i in range(len(s))]
        else:
            noise = [rng.gauss(0.0, 1.0) for _ in range(len(s))]
        write(os.path.join(a.out, name),
              [max(-32768, min(32767, round(v + gain * n))) for v, n in zip(s, noise)])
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
