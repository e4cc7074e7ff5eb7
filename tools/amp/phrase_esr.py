#!/usr/bin/python3
"""ESR per phrase of one band of the held-out sets: where in the band the error sits.

Each held-out band is three phrases at the band's lower end, middle and upper end (make_heldout.py). This runs
the Python reproduction of the application's model on the band's DI and measures each phrase on its own (its
0.1 s of silence and 2 s of playing, first 4800 samples skipped, 1 - 0.85 z^-1 pre-emphasis), worst of the three
knob values.

  /usr/bin/python3 tools/amp/phrase_esr.py --heldout /tmp/heldout --model-dir resources/models [--band boosted]
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ampmodel  # noqa: E402
import make_heldout  # noqa: E402
import material  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--heldout", required=True, help="the folder make_heldout.py --out wrote")
    ap.add_argument("--model-dir", required=True, help="folder with VESKA_CH_1.json and VESKA_CH_2.json")
    ap.add_argument("--band", default="boosted", choices=material.BAND_NAMES)
    args = ap.parse_args()

    gains = make_heldout.GAINS
    lo, hi = material.BANDS[args.band]
    levels = np.linspace(lo, hi, make_heldout.PER_BAND)
    phrase = ampmodel.WARM_UP + int(make_heldout.PHRASE_SECONDS * 48000)
    print("| set | channel | " + " | ".join(f"{db:+g} dBFS" for db in levels) + " |")
    print("|---|---|" + "---|" * len(levels))
    for name in make_heldout.SEEDS:
        stem = os.path.join(args.heldout, f"{name}_{args.band}")
        di = np.fromfile(stem + "_in.f32", dtype="<f4")
        if di.size != phrase * len(levels):
            sys.exit(f"phrase_esr: {stem}_in.f32 is not {len(levels)} phrases of {phrase} samples")
        for channel in (1, 2):
            net = ampmodel.Network(ampmodel.read_model(os.path.join(args.model_dir, f"VESKA_CH_{channel}.json")))
            outs = ampmodel.process(net, np.stack([di] * len(gains)), np.array(gains, dtype=np.float32))
            refs = [np.fromfile(f"{stem}_ch{channel}_g{make_heldout.gain_name(g)}_ref.f32", dtype="<f4") for g in gains]
            cells = []
            for p in range(len(levels)):
                part = slice(p * phrase, (p + 1) * phrase)
                cells.append(max(ampmodel.esr(o[part], r[part]) for o, r in zip(outs, refs)))
            print(f"| {name} | {channel} | " + " | ".join(f"{e:.3f}" for e in cells) + " |", flush=True)


if __name__ == "__main__":
    main()
