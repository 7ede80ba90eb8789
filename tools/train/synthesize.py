#!/usr/bin/env python3
"""Synthesizes training or test utterances with espeak-ng and sox.

Every utterance is a random choice of vocabulary entries (or a digit string)
spoken by one English espeak-ng voice with one variant, at a random speed,
pitch, amplitude and word gap, then (for augmented utterances) changed by
sox: tempo, pitch shift, a low-, high- or band-pass, reverberation, a 4 kHz
band limit, and white, pink or brown noise at 5-30 dB SNR (--snr sets the
range). With --warp every
utterance (augmented or not) is also resampled by a factor drawn from the
range, which moves its formants and pitch together as a shorter or longer
vocal tract would; espeak-ng speaks it at the speed divided by the factor,
so that its length stays near the one the speed gives. Files are 16 kHz
mono 16-bit WAV. What is made depends only on the seed, the arguments and the
versions of espeak-ng and sox, which the manifest records.

The (accent, variant) pairs are split: a pair is held out when its accent or
its variant is held out (every n-th in name order), so that no held-out
utterance is spoken by a voice that training heard.

    synthesize.py --out DIR --count N [--seed S] [--split train|heldout]
                  (--vocabulary FILE [--words MIN-MAX] [--in-order] | --digits MIN-MAX)
                  [--augment none|all|half] [--warp MIN-MAX] [--snr MIN-MAX] [--jobs N]
    synthesize.py --list-voices [--split train|heldout]

The vocabulary file holds one entry per line: the transcript, and after a
tab the text to speak when it differs; '#' starts a comment. DIR gets
utt-NNNNNN.wav files and manifest.tsv: a '#' header of versions and
arguments, then one line per file of file, transcript, voice, variant,
speed, pitch, amplitude, word gap, augmentation and the phonemes espeak-ng
spoke (its -x mnemonics). With --in-order utterance i speaks vocabulary
entry i alone (cycling), so every entry is spoken as often as the others.
"""

import argparse
import array
import math
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import pcm_wav
from noise_mix import speech_power

RATE = pcm_wav.RATE
DIGIT_WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]


def fail(message):
    sys.exit("synthesize: " + message)


def tool_version(command):
    out = subprocess.run(command, capture_output=True, text=True, check=False)
    lines = (out.stdout or out.stderr).strip().splitlines()
    # espeak-ng follows its version with the data folder, which says nothing about the voices.
    return " ".join(lines[0].split("  Data at:")[0].split()) if lines else "unknown"


def english_accents():
    """The English voices of espeak-ng's own (the mbrola ones need mbrola)."""
    out = subprocess.run(["espeak-ng", "--voices=en"], capture_output=True, text=True, check=True).stdout
    accents = set()
    for line in out.splitlines()[1:]:
        fields = line.split()
        if len(fields) >= 5 and fields[4].startswith("gmw/") and fields[1].startswith("en"):
            accents.add(fields[1])
    return sorted(accents)


def variants():
    out = subprocess.run(["espeak-ng", "--voices=variant"], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines()[1:]:
        fields = line.split()
        if len(fields) >= 5 and fields[4].startswith("!v/"):
            names.add(fields[4][3:])
    return sorted(names)


def voice_pairs(split, accent_every, variant_every):
    accents = english_accents()
    names = variants()
    if not accents or not names:
        fail("espeak-ng lists no English voices or no variants")
    held_accents = set(accents[accent_every - 1::accent_every])
    held_variants = set(names[variant_every - 1::variant_every])
    pairs = []
    for a in accents:
        for v in names:
            held = a in held_accents or v in held_variants
            if held == (split == "heldout"):
                pairs.append((a, v))
    return pairs


def read_vocabulary(path):
    entries = []
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.readlines()
    except (OSError, UnicodeDecodeError) as e:
        fail(f"{path}: {e}")
    for n, line in enumerate(lines, 1):
        line = line.split("#", 1)[0].rstrip("\n")
        if not line.strip():
            continue
        transcript, _, spoken = line.partition("\t")
        transcript = " ".join(transcript.split())
        spoken = " ".join(spoken.split()) or transcript
        if not transcript:
            fail(f"{path}:{n}: an entry without a transcript")
        entries.append((transcript, spoken))
    if not entries:
        fail(f"{path}: no entries")
    return entries


def parse_range(text, low, high):
    first, _, last = text.partition("-")
    try:
        a, b = int(first), int(last or first)
    except ValueError:
        fail(f"not a range: {text}")
    if not low <= a <= b <= high:
        fail(f"range {text} outside {low}-{high}")
    return a, b


def parse_factors(text):
    first, _, last = text.partition("-")
    try:
        a, b = float(first), float(last or first)
    except ValueError:
        fail(f"not a range of factors: {text}")
    if not 0.5 <= a <= b <= 2.0:
        fail(f"warp {text} outside 0.5-2")
    return a, b


def choose_words(rng, job, index):
    """The transcript and the text spoken for utterance `index`."""
    if job["digits"]:
        a, b = job["digits"]
        words = []
        for _ in range(rng.randint(a, b)):
            d = rng.randrange(10)
            words.append("oh" if d == 0 and rng.random() < 0.5 else DIGIT_WORDS[d])
        return " ".join(words), " ".join(words)
    if job["in_order"]:
        return job["vocabulary"][index % len(job["vocabulary"])]
    a, b = job["words"]
    picked = [rng.choice(job["vocabulary"]) for _ in range(rng.randint(a, b))]
    return " ".join(t for t, _ in picked), " ".join(s for _, s in picked)


def choose_effects(rng):
    """A sox effect chain and its description; the noise is added afterwards."""
    effects, notes = [], []
    if rng.random() < 0.7:
        t = round(rng.uniform(0.85, 1.15), 3)
        effects += ["tempo", "-s", str(t)]
        notes.append(f"tempo {t}")
    if rng.random() < 0.5:
        cents = rng.randint(-300, 300)
        effects += ["pitch", str(cents)]
        notes.append(f"pitch {cents}")
    kind = rng.choice(["none", "lowpass", "highpass", "bandpass"])
    if kind == "lowpass":
        f = rng.randint(2500, 6000)
        effects += ["lowpass", str(f)]
        notes.append(f"lowpass {f}")
    elif kind == "highpass":
        f = rng.randint(100, 500)
        effects += ["highpass", str(f)]
        notes.append(f"highpass {f}")
    elif kind == "bandpass":
        low, high = rng.randint(150, 400), rng.randint(3000, 5000)
        effects += ["sinc", f"{low}-{high}"]
        notes.append(f"bandpass {low}-{high}")
    if rng.random() < 0.4:
        r = rng.randint(10, 60)
        effects += ["reverb", str(r)]
        notes.append(f"reverb {r}")
    if rng.random() < 0.25:
        effects += ["rate", "8000"]
        notes.append("band 4k")
    return effects, notes


def noise(rng, kind, count):
    """Unit-power white, pink or brown noise."""
    out = [0.0] * count
    if kind == "white":
        for i in range(count):
            out[i] = rng.gauss(0.0, 1.0)
    elif kind == "pink":  # Paul Kellet's economy filter over white noise
        b0 = b1 = b2 = 0.0
        for i in range(count):
            w = rng.gauss(0.0, 1.0)
            b0 = 0.99765 * b0 + w * 0.0990460
            b1 = 0.96300 * b1 + w * 0.2965164
            b2 = 0.57000 * b2 + w * 1.0526913
            out[i] = b0 + b1 + b2 + w * 0.1848
    else:  # brown: leaky integration of white noise
        y = 0.0
        for i in range(count):
            y = 0.98 * y + rng.gauss(0.0, 1.0)
            out[i] = y
    power = sum(v * v for v in out) / max(count, 1)
    scale = 1.0 / math.sqrt(power) if power > 0 else 0.0
    return [v * scale for v in out]


def add_noise(rng, samples, notes, snr_range=(5, 30)):
    kind = rng.choice(["white", "pink", "brown"])
    snr = rng.randint(*snr_range)
    # The signal's power over its louder half, so leading and trailing silence do not count.
    power = speech_power(samples)
    if power <= 0:
        return samples
    gain = math.sqrt(power / (10 ** (snr / 10)))
    n = noise(rng, kind, len(samples))
    notes.append(f"{kind} noise {snr} dB")
    return array.array("h", (max(-32768, min(32767, round(s + gain * v))) for s, v in zip(samples, n)))


def make_utterance(job, index):
    rng = random.Random(f"{job['seed']}/{job['split']}/{job['kind']}/{index}")
    transcript, spoken = choose_words(rng, job, index)
    accent, variant = rng.choice(job["pairs"])
    speed, pitch = rng.randint(120, 220), rng.randint(20, 80)
    amplitude, gap = rng.randint(60, 180), rng.randint(0, 8)
    augment = job["augment"] == "all" or (job["augment"] == "half" and rng.random() < 0.5)
    effects, notes = choose_effects(rng) if augment else ([], [])
    lead, tail = round(rng.uniform(0.1, 0.4), 3), round(rng.uniform(0.1, 0.4), 3)
    if job["warp"]:
        # A generator of its own, so that a warped set draws everything else as the same set unwarped.
        warp = round(random.Random(f"{job['seed']}/{job['split']}/{job['kind']}/{index}/warp").uniform(*job["warp"]), 3)
        # Resampling by the factor scales every frequency and shortens the speech by it; espeak-ng
        # speaking that much slower keeps the length about where the drawn speed puts it.
        speed = max(80, round(speed / warp))
        effects = ["speed", str(warp), *effects]
        notes.insert(0, f"warp {warp}")

    name = f"utt-{index:06d}.wav"
    work = os.path.join(job["tmp"], f"{index}.wav")
    # -x: the phonemes as this accent speaks them, in espeak-ng's mnemonics, on standard output.
    phonemes = subprocess.run(["espeak-ng", "-x", "-v", f"{accent}+{variant}", "-s", str(speed), "-p", str(pitch),
                               "-a", str(amplitude), "-g", str(gap), "-w", work],
                              input=spoken, text=True, check=True, capture_output=True).stdout
    phonemes = " ".join(phonemes.split())
    # -D: no dither, so the output depends on the input alone; effects start 3 dB down, leaving
    # room for what pitch shifts and reverberation add.
    if effects:
        effects = ["gain", "-3", *effects]
    raw = subprocess.run(["sox", "-D", work, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-",
                          *effects, "pad", str(lead), str(tail), "rate", str(RATE)],
                         check=True, capture_output=True).stdout
    os.remove(work)
    samples = pcm_wav.from_raw(raw)
    if augment:
        samples = add_noise(rng, samples, notes, job["snr"])
    pcm_wav.write(os.path.join(job["out"], name), samples)
    fields = [name, transcript, accent, variant, str(speed), str(pitch), str(amplitude), str(gap),
              "; ".join(notes) or "none", phonemes]
    return "\t".join(fields)


JOB = None


def start_worker(job):
    global JOB
    JOB = job


def worker(index):
    return make_utterance(JOB, index)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--list-voices", action="store_true", help="print the split's accent+variant pairs and stop")
    p.add_argument("--out")
    p.add_argument("--count", type=int)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--split", choices=["train", "heldout"], default="train")
    source = p.add_mutually_exclusive_group()
    source.add_argument("--vocabulary")
    source.add_argument("--digits", help="digit strings of MIN-MAX digits")
    p.add_argument("--words", default="1-1", help="vocabulary entries per utterance, MIN-MAX")
    p.add_argument("--in-order", action="store_true", help="utterance i speaks vocabulary entry i alone")
    p.add_argument("--augment", choices=["none", "all", "half"], default="half")
    p.add_argument("--warp", help="resample every utterance by a factor drawn from MIN-MAX (formants and pitch)")
    p.add_argument("--snr", default="5-30", help="the noise of augmented utterances, MIN-MAX dB below the speech")
    p.add_argument("--heldout-accent-every", type=int, default=4)
    p.add_argument("--heldout-variant-every", type=int, default=5)
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    a = p.parse_args()
    if not a.list_voices and (a.out is None or a.count is None or not (a.vocabulary or a.digits)):
        fail("give --out, --count and --vocabulary or --digits (or --list-voices)")
    if (a.count or 0) < 0 or a.jobs < 1 or a.heldout_accent_every < 2 or a.heldout_variant_every < 2:
        fail("counts must not be negative, jobs at least 1, held-out steps at least 2")
    for tool in ("espeak-ng", "sox"):
        if not shutil.which(tool):
            fail(f"{tool} is not installed (Debian package {tool})")

    pairs = voice_pairs(a.split, a.heldout_accent_every, a.heldout_variant_every)
    if not pairs:
        fail(f"no voices left for the {a.split} split")
    if a.list_voices:
        print("\n".join(f"{accent}+{variant}" for accent, variant in pairs))
        return
    os.makedirs(a.out, exist_ok=True)
    job = {
        "seed": a.seed, "split": a.split, "kind": "digits" if a.digits else "vocabulary",
        "digits": parse_range(a.digits, 1, 20) if a.digits else None,
        "vocabulary": read_vocabulary(a.vocabulary) if a.vocabulary else None,
        "in_order": a.in_order, "words": parse_range(a.words, 1, 20), "augment": a.augment, "pairs": pairs, "out": a.out,
        "warp": parse_factors(a.warp) if a.warp else None,
        "snr": parse_range(a.snr, 0, 60),
    }
    header = [
        f"# espeak-ng: {tool_version(['espeak-ng', '--version'])}",
        f"# sox: {tool_version(['sox', '--version'])}",
        f"# seed {a.seed}, split {a.split}, count {a.count}, "
        + (f"digits {a.digits}" if a.digits else f"vocabulary {os.path.basename(a.vocabulary)}, words {a.words}")
        + f", augment {a.augment}" + (f", warp {a.warp}" if a.warp else "")
        + (f", noise {a.snr} dB" if a.snr != "5-30" else "") + f", {len(pairs)} voice pairs",
        "\t".join(["file", "transcript", "voice", "variant", "speed", "pitch", "amplitude", "gap", "augmentation",
                   "phonemes"]),
    ]
    lines = []
    with tempfile.TemporaryDirectory(dir=a.out) as tmp:
        job["tmp"] = tmp
        started = last = time.monotonic()
        with multiprocessing.Pool(a.jobs, initializer=start_worker, initargs=(job,)) as pool:
            for n, line in enumerate(pool.imap(worker, range(a.count), chunksize=8), 1):
                lines.append(line)
                now = time.monotonic()
                if now - last >= 2 or n == a.count:
                    last = now
                    print(f"synthesize: {n}/{a.count} utterances, {now - started:.0f} s", file=sys.stderr)
    with open(os.path.join(a.out, "manifest.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(header + lines) + "\n")


if __name__ == "__main__":
    main()
