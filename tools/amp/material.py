"""Training, validation and held-out material across the levels the chain can
feed the amplifier.

Level bands, as the peak of the DI at the model's input (dBFS):

  quiet    -42 .. -24   soft playing, low-output pickups, input gain turned down
  normal   -24 ..  -6   ordinary playing at the interface
  hot       -6 ..   0   hard picking, hot pickups
  boosted    0 .. +30   after +20 dB of input gain, the compressor's make-up gain,
                        the overdrive's dry path and the bass or middle boost of
                        the channel's pre-filters

Above about +10 dBFS the model's own diode stage turns the input into a
clipped square and the clamp to [-1, 1] holds it there, so +30 dBFS covers
every setting. Training draws the band of each clip with the weights below
(leaning toward normal playing), the level uniformly in the band; the clips
come in equal shares from each DI generator (di_synth: string loop; di_modal:
modal string; subtractive: a filtered sawtooth, tools/presets/di_subtractive.py),
so no one generator's sound is all the network knows.
"""

import os
import sys

import numpy as np

import di_modal
import di_synth

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "presets"))
import make_level_di  # noqa: E402

BANDS = {
    "quiet": (-42.0, -24.0),
    "normal": (-24.0, -6.0),
    "hot": (-6.0, 0.0),
    "boosted": (0.0, 30.0),
}
BAND_NAMES = tuple(BANDS)
TRAIN_WEIGHTS = {"quiet": 0.2, "normal": 0.4, "hot": 0.2, "boosted": 0.2}


def subtractive_phrase(rng, seconds):
    """Single notes, strummed chords or a lead line with bends and vibrato (drawn in equal shares), played by the
    subtractive source through its pickup, as the preset level material plays them."""
    section = make_level_di.SECTIONS[int(rng.integers(len(make_level_di.SECTIONS)))]
    return make_level_di.piece("subtractive", section, int(rng.integers(2 ** 31)), seconds)


GENERATORS = {"loop": di_synth.phrase, "modal": di_modal.phrase, "subtractive": subtractive_phrase}


def unit_phrase(generator, rng, seconds):
    """One phrase scaled to unit peak."""
    p = np.asarray(GENERATORS[generator](rng, seconds), dtype=np.float64)
    return p / max(np.max(np.abs(p)), 1e-12)


def at_level(phrase, db):
    return (phrase * 10 ** (db / 20)).astype(np.float32)


def training_clips(seed, count, seconds, generators=tuple(GENERATORS), weights=TRAIN_WEIGHTS, ranges=None):
    """count clips (in equal shares per generator), bands in the proportions of
    weights, the level of each uniform in its band (or in ranges[band] where
    given, to lean on part of a band). Returns (clips, band names)."""
    rng = np.random.default_rng(seed)
    # Each generator keeps its stream whichever others take part.
    rngs = {g: np.random.default_rng(seed + 1 + list(GENERATORS).index(g)) for g in generators}
    # Band counts in proportion to the weights (not drawn, so a small set keeps
    # them), in a shuffled order.
    names = list(BANDS)
    counts = [int(round(weights[b] * count)) for b in names]
    counts[names.index("normal")] += count - sum(counts)
    order = rng.permutation(np.repeat(np.arange(len(names)), counts))
    out, bands = [], []
    for i in range(count):
        # Pairs of clips take the generators in turn, so each generator gets
        # fixed and drawn knob values alike (train_amp.train_gains). The fixed
        # values cycle every three pairs; with three generators the turn moves
        # on by one every three pairs, or each would only ever meet one value.
        pair = i // 2
        shift = pair // 3 if len(generators) % 3 == 0 else 0
        gen = generators[(pair + shift) % len(generators)]
        band = names[int(order[i])]
        lo, hi = (ranges or {}).get(band, BANDS[band])
        out.append(at_level(unit_phrase(gen, rngs[gen], seconds), rng.uniform(lo, hi)))
        bands.append(band)
    return np.stack(out), bands


def banded_set(generator, seed, seconds, per_band):
    """For each band: per_band phrases at levels spread evenly over the band
    (ends included), each preceded by 0.1 s of silence and concatenated.
    Returns {band: DI}."""
    rng = np.random.default_rng(seed)
    result = {}
    for band, (lo, hi) in BANDS.items():
        levels = np.linspace(lo, hi, per_band) if per_band > 1 else [0.5 * (lo + hi)]
        parts = []
        for db in levels:
            parts += [np.zeros(4800, dtype=np.float32), at_level(unit_phrase(generator, rng, seconds), db)]
        result[band] = np.concatenate(parts)
    return result
