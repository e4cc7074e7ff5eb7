#!/usr/bin/python3
"""Guitar DI of three kinds of playing from three synthesis methods, for matching the factory presets' levels.

Sections:
  notes   single notes across the neck, picked at moderate tempo and left to ring into the next;
  chords  strummed chords, down strums on all their strings and lighter up strums on the top ones;
  lead    a lead line on the upper strings: quick notes, with bends and vibrato held longer.
Sources:
  modal        damped partials of a stiff string (tools/amp/di_modal.py);
  loop         Karplus-Strong string loops (tools/amp/di_synth.py), darkened to a plucked string's spectrum; no
               bends, so its lead line moves by frets;
  subtractive  a filtered sawtooth with a falling brightness (tools/presets/di_subtractive.py).

Every piece (one source playing one section), and then every section, is scaled so that the DI itself, as the
processor outputs it with every unit off (one channel copied to both sides), reads -18.0 LUFS, the level the presets
are matched to (make_loudness_di.py); the pieces' peaks then lie between about -10 and -2 dBFS, a normal pickup
level. One file per
section, SECTION.wav, holds the pieces of every source of the set in turn, each followed by 0.3 s of silence (mono,
48 kHz, 16-bit PCM).

Two sets of all three sources, drawn from different seeds, so the presets are held to levels on playing the
calibration never heard:
  calibration  4 s per piece (calibrate_levels.py writes it to a scratch folder);
  held-out     2.5 s per piece, committed in tools/presets/heldout/ for the loudness test.

    /usr/bin/python3 tools/presets/make_level_di.py                    # write the held-out set, print its table
    /usr/bin/python3 tools/presets/make_level_di.py --check            # compare with the committed set only
    /usr/bin/python3 tools/presets/make_level_di.py --calibration DIR  # write the calibration set to DIR
"""

import argparse
import io
import sys
from pathlib import Path

import numpy as np
from scipy import signal
from scipy.io import wavfile

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "amp"))
sys.path.insert(0, str(ROOT / "tools" / "presets"))
import di_modal  # noqa: E402
import di_subtractive  # noqa: E402
import di_synth  # noqa: E402
from make_loudness_di import SR, TARGET_LUFS, k_weighted_loudness  # noqa: E402

HELDOUT = ROOT / "tools" / "presets" / "heldout"
SECTIONS = ("notes", "chords", "lead")
SETS = {
    "calibration": {"sources": ("modal", "loop", "subtractive"), "seconds": 4.0, "seed": 30100},
    "heldout": {"sources": ("modal", "loop", "subtractive"), "seconds": 2.5, "seed": 47300},
}
GAP = 0.3
CHORDS = di_modal.CHORDS + [s for s in di_synth.CHORD_SHAPES if s not in di_modal.CHORDS]


def freq(string, fret):
    return di_modal.OPEN_STRINGS[string] * 2.0 ** (fret / 12.0)


def play(source, rng, string, fret, duration, hardness, kind="steady"):
    """One note of a source; kind "bend" or "vibrato" moves its pitch where the source can."""
    if source == "modal":
        return di_modal.note(rng, string, fret, duration, hardness=hardness, position=rng.uniform(0.08, 0.3),
                             kind=kind)
    if source == "loop":
        return di_synth.pluck(rng, freq(string, fret), duration, rng.uniform(0.8, 3.5), 0.4 * hardness,
                              rng.uniform(0.08, 0.3))
    n = int(duration * SR)
    pitch = di_modal._pitch_curve(rng, n, freq(string, fret), kind, SR)
    return di_subtractive.note(rng, freq(string, fret), duration, hardness=hardness, position=rng.uniform(0.08, 0.3),
                               pitch=pitch)


def events(section, rng, seconds):
    """(start s, string, fret, duration s, dB, hardness, kind) of every note of a section."""
    out, t = [], 0.05
    if section == "notes":
        while t < seconds - 0.2:
            step = rng.uniform(0.3, 0.7)
            out.append((t, int(rng.integers(0, 6)), int(rng.integers(0, 13)), step + 0.4, rng.uniform(-5, 0),
                        rng.uniform(2000, 8000), "steady"))
            t += step
    elif section == "chords":
        down = True
        while t < seconds - 0.3:
            shape = CHORDS[int(rng.integers(0, len(CHORDS)))]
            base = int(rng.integers(0, 8))
            step = rng.uniform(0.45, 1.0)
            strings = [s for s in range(6) if shape[s] is not None]
            if not down:
                strings = strings[::-1][: int(rng.integers(3, 5))]
            spread = rng.uniform(0.008, 0.03)
            accent = rng.uniform(-4, 0) - (0 if down else 4)
            hardness = rng.uniform(2000, 7000)
            for k, s in enumerate(strings):
                out.append((t + k * spread, s, shape[s] + base, step + 0.3, accent + rng.uniform(-3, 0),
                            hardness * rng.uniform(0.8, 1.2), "steady"))
            t += step
            down = not down if rng.random() < 0.7 else down
    else:
        while t < seconds - 0.2:
            kind = rng.choice(["steady"] * 5 + ["bend", "vibrato"])
            step = rng.uniform(0.5, 0.9) if kind != "steady" else rng.uniform(0.12, 0.35)
            out.append((t, int(rng.integers(2, 6)), int(rng.integers(5, 18)), step + 0.15, rng.uniform(-4, 0),
                        rng.uniform(3000, 9000), kind))
            t += step
    return out


def at_target(x):
    """x as 16-bit samples, scaled so that the DI reads TARGET_LUFS."""
    pcm = lambda v: np.round(np.clip(v, -1, 1) * 32767).astype(np.int16)  # noqa: E731
    return pcm(x * 10 ** ((TARGET_LUFS - k_weighted_loudness([pcm(x) / 32767.0] * 2)) / 20))


def piece(source, section, seed, seconds):
    """One source playing one section, at unit peak."""
    rng = np.random.default_rng(seed)
    n = int(seconds * SR)
    x = np.zeros(n)
    for start, string, fret, duration, db, hardness, kind in events(section, rng, seconds):
        y = play(source, rng, string, fret, duration, hardness, kind) * 10 ** (db / 20)
        s = int(start * SR)
        e = min(n, s + len(y))
        x[s:e] += y[: e - s]
    if source == "modal":
        x = di_modal.body(rng, x)
    elif source == "loop":
        # The loop starts from a burst of white noise, so its partials begin equal where a plucked string's fall
        # as 1/n^2; a one-pole at 600 Hz gives back the second 6 dB per octave the pick's low-pass leaves out.
        a = np.exp(-2 * np.pi * 600.0 / SR)
        x = di_synth.pickup(rng, signal.lfilter([1 - a], [1, -a], x))
    else:
        x = di_subtractive.pickup(rng, x)
    fade = int(0.01 * SR)
    x[n - fade:] *= np.linspace(1.0, 0.0, fade)
    return x / np.max(np.abs(x))


def make(name):
    """{SECTION.wav: bytes}: per section, each source's piece at the target in turn, GAP seconds of silence after
    each, the whole section brought to the target again (the blocks across the gaps lower it by a few tenths)."""
    spec = SETS[name]
    files = {}
    for j, section in enumerate(SECTIONS):
        parts = []
        for i, source in enumerate(spec["sources"]):
            level = at_target(piece(source, section, spec["seed"] + 10 * i + j, spec["seconds"])) / 32767.0
            parts += [level, np.zeros(int(GAP * SR))]
        buffer = io.BytesIO()
        wavfile.write(buffer, SR, at_target(np.concatenate(parts)))
        files[f"{section}.wav"] = buffer.getvalue()
    return files


def describe(files):
    for name, data in files.items():
        x = wavfile.read(io.BytesIO(data))[1] / 32767.0
        print(f"{name}: {len(x) / SR:.1f} s, loudness {k_weighted_loudness([x, x]):.2f} LUFS (both sides), "
              f"peak {20 * np.log10(np.max(np.abs(x))):.1f} dBFS")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--calibration", metavar="DIR")
    args = ap.parse_args()
    if args.calibration:
        out = Path(args.calibration)
        files = make("calibration")
    else:
        out = HELDOUT
        files = make("heldout")
    if args.check:
        for name, data in files.items():
            path = out / name
            if not path.exists() or path.read_bytes() != data:
                sys.exit(f"make_level_di: {path} differs from its generator")
        extra = sorted(p.name for p in out.glob("*.wav") if p.name not in files)
        if extra:
            sys.exit(f"make_level_di: {out} holds files the generator does not make: {extra}")
    else:
        out.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            (out / name).write_bytes(data)
    describe(files)


if __name__ == "__main__":
    main()
