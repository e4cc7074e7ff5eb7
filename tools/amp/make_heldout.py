#!/usr/bin/python3
"""Write held-out test material for the amplifier models.

For channel c in {1, 2} and knob value g in {0, 0.5, 1}:
  DIR/ch{c}_g{g}_in.f32   DI given to the model (before its shaping stage)
  DIR/ch{c}_g{g}_ref.f32  reference amplifier output for that DI, aligned
raw little-endian float32, mono, 48 kHz. The DI (the same in every file) is
0.1 s of silence followed by four 2 s phrases at independent levels (-30 to
-3 dBFS peak), synthesised from a seed that training and validation never use.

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


def heldout_di():
    phrases = di_synth.clips(HELDOUT_SEED, 4, 2.0)
    return np.concatenate([np.zeros(4800, dtype=np.float32)] + list(phrases)).astype(np.float32)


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
        for g in GAINS:
            ref = reference_amp.process(di, g, channel)
            stem = os.path.join(args.out, f"ch{channel}_g{gain_name(g)}")
            di.astype("<f4").tofile(stem + "_in.f32")
            ref.astype("<f4").tofile(stem + "_ref.f32")
            if net is not None:
                out = ampmodel.process(net, di[None, :], np.array([g], dtype=np.float32))[0]
                rows.append((channel, g, ampmodel.esr(out, ref)))
    print(f"wrote {len(GAINS) * 4} files of {len(di)} samples to {args.out}")
    if rows:
        print("| channel | gain 0 | gain 0.5 | gain 1 |")
        print("|---|---|---|---|")
        for channel in (1, 2):
            vals = [f"{e:.4f}" for c, g, e in rows if c == channel]
            print(f"| {channel} | " + " | ".join(vals) + " |")


if __name__ == "__main__":
    main()
