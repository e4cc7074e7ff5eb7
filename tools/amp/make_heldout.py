#!/usr/bin/python3
"""Write held-out test material for the amplifier models.

Three held-out sets, one per DI generator, from seeds that training and
validation never use: "loop" (di_synth.py, string loop), "modal"
(di_modal.py, modal strings) and "subtractive" (material.subtractive_phrase,
a filtered sawtooth). For each set and level band of material.py
(quiet, normal, hot, boosted) the DI is three 2 s phrases at peak levels
spread over the band (its lower end, middle and upper end), each after 0.1 s of
silence. Files (raw little-endian float32, mono, 48 kHz):

  DIR/{set}_{band}_in.f32              DI given to the model (before its shaping stage)
  DIR/{set}_{band}_ch{c}_g{g}_ref.f32  reference amplifier output, channel c, knob g

With --model-dir it also runs the Python reproduction of the application's
model on each input and prints the ESR table (first 4800 samples skipped,
1 - 0.85 z^-1 pre-emphasis), one row per set and band.

With --slices DIR3 it writes the short slices the C++ test runs: per set and
band one file {set}_{band}.f16 of seven arrays of 9600 half-precision floats
(little-endian): the DI slice, then the reference output for channel 1 at knob
0, 0.5, 1 and channel 2 at knob 0, 0.5, 1. The slice is the loudest 0.2 s of
the band's middle phrase (the one at the band's centre level) with a 2 ms
fade-in, rounded to half precision; the references
are computed from the rounded DI after 4800 samples of silence (the amplifier
at rest stays silent, so only the part after the silence is stored; the test
puts the silence back in front).

Usage: /usr/bin/python3 tools/amp/make_heldout.py --out DIR [--model-dir resources/models]
                                                  [--slices tests/engine/dsp/fixtures/amp_esr]
       /usr/bin/python3 tools/amp/make_heldout.py --out DIR2 --seeds 5550999,6660999,7770999

The second form draws the three sets again from other seeds (a check of a choice made on the held-out draw).
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ampmodel  # noqa: E402
import material  # noqa: E402
import reference_amp  # noqa: E402

SEEDS = {"loop": 5550123, "modal": 6660456, "subtractive": 7770789}
GAINS = (0.0, 0.5, 1.0)
PHRASE_SECONDS = 2.0
PER_BAND = 3
SLICE = 9600
SLICE_SILENCE = ampmodel.WARM_UP
TARGETS = {1: 0.02, 2: 0.03}


def heldout_sets(seeds=SEEDS):
    """{(set, band): DI}"""
    out = {}
    for name, seed in seeds.items():
        for band, di in material.banded_set(name, seed, PHRASE_SECONDS, PER_BAND).items():
            out[(name, band)] = di
    return out


def gain_name(g):
    return f"{g:g}"


def loudest_slice(di):
    """The loudest SLICE samples of the middle phrase, faded in over 2 ms."""
    phrase = SLICE_SILENCE + int(PHRASE_SECONDS * 48000)
    di = di[phrase + SLICE_SILENCE:2 * phrase]
    step = 480
    energy = [float(np.sum(di[s:s + SLICE].astype(np.float64) ** 2)) for s in range(0, len(di) - SLICE, step)]
    start = step * int(np.argmax(energy))
    x = di[start:start + SLICE].astype(np.float64)
    fade = 96
    x[:fade] *= np.linspace(0.0, 1.0, fade)
    return x.astype(np.float16)


def write_slice(path, di):
    rounded = loudest_slice(di)
    padded = np.concatenate([np.zeros(SLICE_SILENCE, dtype=np.float32), rounded.astype(np.float32)])
    arrays = [rounded]
    for channel in (1, 2):
        for g in GAINS:
            ref = reference_amp.process(padded, g, channel)
            arrays.append(ref[SLICE_SILENCE:].astype(np.float16))
    np.concatenate(arrays).astype("<f2").tofile(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--model-dir", help="evaluate VESKA_CH_{1,2}.json from this directory")
    ap.add_argument("--slices", help="also write the test slices to this directory")
    ap.add_argument("--seeds", help="LOOP,MODAL,SUBTRACTIVE: another draw of the sets from these seeds instead of "
                    "the held-out ones (no test slices: the test is tied to the held-out draw)")
    args = ap.parse_args()
    seeds = SEEDS
    if args.seeds:
        try:
            values = [int(v) for v in args.seeds.split(",")]
        except ValueError:
            values = []
        if len(values) != len(SEEDS):
            sys.exit("make_heldout: --seeds takes " + ",".join(n.upper() for n in SEEDS) + " (integers)")
        if args.slices:
            sys.exit("make_heldout: the test slices come from the held-out draw only; leave out --seeds or --slices")
        seeds = dict(zip(SEEDS, values))
    os.makedirs(args.out, exist_ok=True)
    sets = heldout_sets(seeds)
    nets = {}
    if args.model_dir:
        for channel in (1, 2):
            nets[channel] = ampmodel.Network(
                ampmodel.read_model(os.path.join(args.model_dir, f"VESKA_CH_{channel}.json")))
    rows = []
    for (name, band), di in sets.items():
        stem = os.path.join(args.out, f"{name}_{band}")
        di.astype("<f4").tofile(stem + "_in.f32")
        row = []
        for channel in (1, 2):
            refs = [reference_amp.process(di, g, channel) for g in GAINS]
            for g, ref in zip(GAINS, refs):
                ref.astype("<f4").tofile(f"{stem}_ch{channel}_g{gain_name(g)}_ref.f32")
            if nets:
                outs = ampmodel.process(nets[channel], np.stack([di] * len(GAINS)), np.array(GAINS, dtype=np.float32))
                row += [ampmodel.esr(o, r) for o, r in zip(outs, refs)]
        rows.append((name, band, row))
        if args.slices:
            os.makedirs(args.slices, exist_ok=True)
            write_slice(os.path.join(args.slices, f"{name}_{band}.f16"), di)
    print(f"wrote {len(sets)} DI files and {len(sets) * 6} references to {args.out}")
    if nets:
        print("| set | band | ch 1 gain 0 | ch 1 gain 0.5 | ch 1 gain 1 | ch 2 gain 0 | ch 2 gain 0.5 | ch 2 gain 1 |")
        print("|---|---|---|---|---|---|---|---|")
        for name, band, row in rows:
            cells = [f"{e:.4f}" + ("" if e <= TARGETS[1 + i // 3] else " !") for i, e in enumerate(row)]
            print(f"| {name} | {band} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
