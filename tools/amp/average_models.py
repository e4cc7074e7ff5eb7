#!/usr/bin/python3
"""Weighted average of model files of one network shape, tensor by tensor, written as a model file.

  /usr/bin/python3 tools/amp/average_models.py --out OUT.json A.json:0.5 B.json C.json

A file may carry its weight after a colon; the files without one share equally what the weighted ones leave (above,
A counts half and B and C a quarter each). The epochs of one run lie close enough together that their average is a
model of its own, often lower on the held-out bands than each of them; rank it like any candidate
(rank_candidates.py). The sums are taken in double precision and written as train_amp.py writes its models.
"""

import argparse
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
import ampmodel  # noqa: E402


def parse(specs):
    """[(path, weight)] from FILE or FILE:WEIGHT; the unweighted files share the rest equally."""
    named, free = [], []
    for spec in specs:
        path, sep, weight = spec.rpartition(":")
        if sep and path:
            try:
                named.append((path, float(weight)))
                continue
            except ValueError:
                pass
        free.append(spec)
    given = sum(w for _, w in named)
    if any(w <= 0 for _, w in named) or given > 1 + 1e-9 or (not free and abs(given - 1) > 1e-9):
        sys.exit("average_models: weights must be positive and add up to 1 (or less, with unweighted files)")
    if free and given >= 1 - 1e-9:
        sys.exit("average_models: the weighted files leave nothing for the others")
    share = (1 - given) / len(free) if free else 0.0
    return named + [(path, share) for path in free]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True)
    ap.add_argument("models", nargs="+", help="FILE or FILE:WEIGHT")
    args = ap.parse_args()
    weighted = parse(args.models)
    models = [(ampmodel.read_model(path), weight) for path, weight in weighted]
    keys = models[0][0].keys()
    if any(m.keys() != keys or any(m[k].shape != models[0][0][k].shape for k in keys) for m, _ in models):
        sys.exit("average_models: the models differ in shape")
    average = {k: sum(weight * m[k].astype(np.float64) for m, weight in models) for k in keys}
    ampmodel.write_model(args.out, average)


if __name__ == "__main__":
    main()
