"""Noise to mix into speech: the speech level of a file, and babble.

The speech level is the mean power of the louder half of a file's samples
(as synthesize.py measures it). Babble is the sum of many talkers, each a
stream of words spoken by espeak-ng voices one after another, at equal
power: with enough talkers (32) a crowd, in which no one word stands out.
"""
import array
import math
import os
import random
import subprocess
import tempfile

from pcm_wav import RATE, from_raw


def speech_power(samples):
    energies = sorted(float(v) * v for v in samples)
    loud = energies[len(energies) // 2:]
    return sum(loud) / max(len(loud), 1)


def read_words(path):
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def babble_track(rng, talkers, pairs, words, seconds):
    """`talkers` streams of `words` by (accent, variant) `pairs`, summed, unit power."""
    total = [0.0] * (seconds * RATE)
    with tempfile.TemporaryDirectory() as tmp:
        for _ in range(talkers):
            stream = array.array("h")
            while len(stream) < len(total):
                accent, variant = rng.choice(pairs)
                text = " ".join(rng.choice(words) for _ in range(8))
                path = os.path.join(tmp, "talker.wav")
                subprocess.run(["espeak-ng", "-v", f"{accent}+{variant}", "-s", str(rng.randint(140, 200)),
                                "-p", str(rng.randint(20, 80)), "-w", path, text], check=True, capture_output=True)
                raw = subprocess.run(["sox", "-D", path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-",
                                      "rate", str(RATE)], check=True, capture_output=True).stdout
                stream.extend(from_raw(raw))
            scale = 1.0 / math.sqrt(max(speech_power(stream[: len(total)]), 1.0))
            for i in range(len(total)):
                total[i] += stream[i] * scale
    power = sum(v * v for v in total) / len(total)
    return [v / math.sqrt(power) for v in total]


def mixed(samples, rng, snr, track=None):
    """`samples` with noise `snr` dB below their speech level over the whole
    file: white (Gaussian) noise, or `track` from a place `rng` draws."""
    gain = math.sqrt(speech_power(samples) / 10 ** (snr / 10))
    if track:
        at = rng.randrange(len(track) - len(samples)) if len(track) > len(samples) else 0
        noise = [track[(at + i) % len(track)] for i in range(len(samples))]
    else:
        noise = [rng.gauss(0.0, 1.0) for _ in range(len(samples))]
    return [max(-32768, min(32767, round(v + gain * n))) for v, n in zip(samples, noise)]
