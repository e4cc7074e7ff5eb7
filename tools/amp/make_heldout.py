#!/usr/bin/python3
"""Write held-out test material for the amplifier models.

For channel c in {1, 2} and knob value g in {0, 0.5, 1}:
  DIR/ch{c}_g{g}_in.f32   DI given to the model (before its shaping stage)
  DIR/ch{c}_g{g}_ref.f32  reference amplifier output for that DI, aligned
raw little-endian float32, mono, 48 kHz. The DI (the same in every file) is
0.1 s of silence followed by four 2 s phrases with peaks at -4, -16, -28 and
-10 dBFS, synthesised from a seed that training and validation never use.

With --model-dir DIR2 it also runs the Python reproduction of the application's
model on each input and prints the ESR table (first 4800 samples skipped,
1 - 0.85 z^-1 pre-emphasis).

Usage: /usr/bin/python3 tools/amp/make_heldout.py --out DIR [--model-dir resources/models]
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ampmodel  # noqa: E402
import di_synth  # noqa: E402
import reference_amp  # noqa: E402

HELDOUT_SEED = 5550123
GAINS = (0.0, 0.5, 1.0)


# Peak levels of the four phrases (dBFS), spanning the training range.
PHRASE_LEVELS = (-4.0, -16.0, -28.0, -10.0)


def heldout_di():
    phrases = di_synth.clips(HELDOUT_SEED, len(PHRASE_LEVELS), 2.0)
    scaled = [p * (10 ** (db / 20) / np.max(np.abs(p))) for p, db in zip(phrases, PHRASE_LEVELS)]
    return np.concatenate([np.zeros(4800)] + scaled).astype(np.float32)


def gain_name(g):
    return f"{g:g}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--model-dir", help="evaluate VESKA_CH_{1,2}.json from this directory")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    di = heldout_di()
    rows = []
    for channel in (1, 2):
        net = None
        if args.model_dir:
            net = ampmodel.Network(ampmodel.read_model(os.path.join(args.model_dir, f"VESKA_CH_{channel}.json")))
        refs = []
        for g in GAINS:
            ref = reference_amp.process(di, g, channel)
            stem = os.path.join(args.out, f"ch{channel}_g{gain_name(g)}")
            di.astype("<f4").tofile(stem + "_in.f32")
            ref.astype("<f4").tofile(stem + "_ref.f32")
            refs.append(ref)
        if net is not None:
            outs = ampmodel.process(net, np.stack([di] * len(GAINS)), np.array(GAINS, dtype=np.float32))
            rows += [(channel, g, ampmodel.esr(o, r)) for g, o, r in zip(GAINS, outs, refs)]
    print(f"wrote {len(GAINS) * 4} files of {len(di)} samples to {args.out}")
    if rows:
        print("| channel | gain 0 | gain 0.5 | gain 1 |")
        print("|---|---|---|---|")
        for channel in (1, 2):
            vals = [f"{e:.4f}" for c, g, e in rows if c == channel]
            print(f"| {channel} | " + " | ".join(vals) + " |")


if __name__ == "__main__":
    main()
