#!/usr/bin/env python3
"""Splits a broad English word list into the training words and the rest.

    broad_words.py --part train|new|other [--list FILE] [--seed S] [--train N] [--count N]

The list (default /usr/share/dict/words, Debian's wamerican) is cut to
plain lower-case words of 3 to 8 letters (no names, no possessives), less
the demo vocabulary and the filler and outside words of tools/train/, then
sorted and shuffled by the seed. The first N (--train, default 3000) are the
training words; the new words (--count, default 100) come next, and the
other words (as many) after them: neither kind is ever trained on, so a
recognizer hears them only through their spelling. Prints the chosen part,
one word a line.
"""
import argparse
import os
import random
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OWN_LISTS = ("demo-vocabulary.txt", "filler-words.txt", "outside-words.txt")


def own_words():
    out = set()
    for name in OWN_LISTS:
        with open(os.path.join(HERE, name), encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0]
                out.update(w.lower() for w in line.split("\t", 1)[0].split())
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--part", choices=["train", "new", "other"], required=True)
    p.add_argument("--list", default="/usr/share/dict/words")
    p.add_argument("--seed", type=int, default=38)
    p.add_argument("--train", type=int, default=3000)
    p.add_argument("--count", type=int, default=100)
    a = p.parse_args()
    try:
        with open(a.list, encoding="utf-8", errors="replace") as f:
            listed = {w.strip() for w in f}
    except OSError as e:
        sys.exit(f"broad_words.py: {a.list}: {e} (Debian package wamerican)")
    words = sorted(w for w in listed if re.fullmatch(r"[a-z]{3,8}", w))
    own = own_words()
    words = [w for w in words if w not in own]
    random.Random(a.seed).shuffle(words)
    start = {"train": 0, "new": a.train, "other": a.train + a.count}[a.part]
    size = a.train if a.part == "train" else a.count
    if start + size > len(words):
        sys.exit(f"broad_words.py: {len(words)} words, too few for the split")
    print("\n".join(words[start:start + size]))


if __name__ == "__main__":
    main()
