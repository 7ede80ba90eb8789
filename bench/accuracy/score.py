#!/usr/bin/env python3
"""Scores qolm-decode's output against synthesize.py manifests.

    score.py --in-grammar MANIFEST DECODED [--out-of-grammar MANIFEST DECODED] [--stats FILE]

MANIFEST is a synthesize.py manifest.tsv (file, transcript, ...), DECODED
qolm-decode's standard output over the same files (a line per utterance:
file, start, end, words, confidence; a file's words are those of all its
utterances in order). In-grammar utterances give the word error rate against their
transcripts, with substitutions, deletions and insertions counted
separately by a minimum-edit alignment, and the share of utterances
rejected (no words returned); out-of-grammar utterances give the share
rejected. A file missing from DECODED (refused or failed) counts as
rejected. --stats adds the lines of qolm-decode's --stats report.
"""
import argparse
import os
import sys


def read_manifest(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "file":  # the column names
                continue
            out[fields[0]] = fields[1].split()
    return out


def read_decoded(path):
    """File name -> the words of its utterances, in order."""
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 5:
                out.setdefault(os.path.basename(fields[0]), []).extend(fields[3].split())
    return out


def align(ref, hyp):
    """(substitutions, deletions, insertions) of a minimum-edit alignment."""
    # Per cell: (cost, substitutions, deletions, insertions), the least by cost first.
    prev = [(j, 0, 0, j) for j in range(len(hyp) + 1)]
    for i in range(1, len(ref) + 1):
        cur = [(i, 0, i, 0)]
        for j in range(1, len(hyp) + 1):
            c, s, d, n = prev[j - 1]
            same = ref[i - 1] == hyp[j - 1]
            best = (c + (0 if same else 1), s + (0 if same else 1), d, n)
            c, s, d, n = prev[j]
            best = min(best, (c + 1, s, d + 1, n))
            c, s, d, n = cur[j - 1]
            best = min(best, (c + 1, s, d, n + 1))
            cur.append(best)
        prev = cur
    _, s, d, n = prev[-1]
    return s, d, n


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--in-grammar", nargs=2, required=True, metavar=("MANIFEST", "DECODED"))
    p.add_argument("--out-of-grammar", nargs=2, metavar=("MANIFEST", "DECODED"))
    p.add_argument("--stats")
    a = p.parse_args()

    refs = read_manifest(a.in_grammar[0])
    hyps = read_decoded(a.in_grammar[1])
    words = subs = dels = ins = rejected = wrong = 0
    for name, ref in sorted(refs.items()):
        hyp = hyps.get(name, [])
        s, d, n = align(ref, hyp)
        words += len(ref)
        subs, dels, ins = subs + s, dels + d, ins + n
        rejected += not hyp
        wrong += bool(s or d or n)
    count = len(refs)
    print(f"in-grammar utterances: {count}, words: {words}")
    print(f"word error rate: {100.0 * (subs + dels + ins) / max(words, 1):.2f} % "
          f"(substitutions {subs}, deletions {dels}, insertions {ins})")
    print(f"utterances with an error: {100.0 * wrong / max(count, 1):.2f} %")
    print(f"in-grammar utterances rejected: {rejected} ({100.0 * rejected / max(count, 1):.2f} %)")
    if a.out_of_grammar:
        refs = read_manifest(a.out_of_grammar[0])
        hyps = read_decoded(a.out_of_grammar[1])
        rejected = sum(1 for name in refs if not hyps.get(name))
        print(f"out-of-grammar utterances rejected: {rejected} of {len(refs)} "
              f"({100.0 * rejected / max(len(refs), 1):.2f} %)")
    if a.stats:
        with open(a.stats, encoding="utf-8") as f:
            for line in f:
                if "x real time" in line or "heap peak" in line:
                    print(line.strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
