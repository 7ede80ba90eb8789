#!/usr/bin/env python3
"""Noisy copies of a share of training sets, for multi-condition training.

    noisy_copies.py --from SET [--from SET ...] --out DIR --share F [--snr 5,10,15,20]
                    [--kinds white,babble] [--talkers N] [--seed N] [--jobs N]

Takes every utterance of the sets (tools/train/synthesize.py's or
prepare_recordings.py's folders) with probability F and writes a copy of it
with noise mixed in over the whole file, the lead-in and tail included: each
copy draws a kind (white Gaussian noise or babble) and a level (dB below its
speech level, the mean power of the louder half of its samples). Babble is
the sum of --talkers (32) streams of the filler words spoken by espeak-ng's
training voices (tools/train/noise_mix.py): no held-out voice and no word of
the held-out sets is in it. The copies are named after their set and file,
listed in DIR/manifest.tsv with the set's columns, the noise added to the
augmentation column. Everything is drawn from generators seeded with the
seed and the file's set and name.
"""
import argparse
import multiprocessing
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import synthesize  # noqa: E402  (the voice split)
from noise_mix import babble_track, mixed, read_words  # noqa: E402
from pcm_wav import read, write  # noqa: E402

_track = None


def _start(track):
    global _track
    _track = track


def _copy(job):
    source, out, kind, snr, seed = job
    rng = random.Random(f"{seed}/{kind}/{os.path.basename(out)}")
    write(out, mixed(read(source, "noisy_copies"), rng, snr, _track if kind == "babble" else None))


def read_manifest(folder):
    with open(os.path.join(folder, "manifest.tsv"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    head = [line for line in lines if line.startswith("#")]
    rows = [line for line in lines if line and not line.startswith("#")]
    return head, rows[0], rows[1:]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--from", dest="sources", action="append", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--share", type=float, required=True)
    p.add_argument("--snr", default="5,10,15,20")
    p.add_argument("--kinds", default="white,babble")
    p.add_argument("--talkers", type=int, default=32)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--jobs", type=int, default=os.cpu_count())
    a = p.parse_args()
    levels = [float(v) for v in a.snr.split(",")]
    kinds = a.kinds.split(",")
    if not 0 < a.share <= 1 or not levels or any(k not in ("white", "babble") for k in kinds):
        p.error("--share must be in (0, 1], --kinds white and/or babble")
    os.makedirs(a.out, exist_ok=True)
    track = None
    if "babble" in kinds:
        words = read_words(os.path.join(HERE, "filler-words.txt"))
        track = babble_track(random.Random(f"{a.seed}/babble"), a.talkers, synthesize.voice_pairs("train", 4, 5),
                             words, 60)
    header, columns, jobs, listed = [], None, [], []
    for folder in a.sources:
        head, names, rows = read_manifest(folder)
        if columns is None:
            columns = names
        elif names != columns:
            sys.exit(f"noisy_copies: {folder}: other columns than {a.sources[0]}")
        header += [h for h in head if h.startswith("# espeak-ng:") or h.startswith("# sox:")]
        set_name = os.path.basename(os.path.normpath(folder))
        for row in rows:
            f = row.split("\t")
            rng = random.Random(f"{a.seed}/{set_name}/{f[0]}")
            if rng.random() >= a.share:
                continue
            kind, snr = rng.choice(kinds), rng.choice(levels)
            name = f"{set_name}-{f[0]}"
            jobs.append((os.path.join(folder, f[0]), os.path.join(a.out, name), kind, snr, a.seed))
            f[0] = name
            f[8] = (f[8] + "; " if f[8] and f[8] != "none" else "") + f"{kind} {snr:g} dB whole file"
            listed.append("\t".join(f))
    with multiprocessing.Pool(max(1, a.jobs), initializer=_start, initargs=(track,)) as pool:
        pool.map(_copy, jobs, chunksize=16)
    seen = []
    for h in header:
        if h not in seen:
            seen.append(h)
    note = (f"# noisy copies of {', '.join(os.path.basename(os.path.normpath(s)) for s in a.sources)}: share "
            f"{a.share:g}, {'/'.join(kinds)} at {a.snr} dB, seed {a.seed}")
    with open(os.path.join(a.out, "manifest.tsv"), "w", encoding="utf-8") as o:
        o.write("\n".join(seen + [note, columns] + listed) + "\n")
    print(f"noisy_copies: {len(listed)} copies in {a.out}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
