#!/usr/bin/python3
"""Writes tools/presets/loudness_di.wav, the guitar DI the factory presets are level-matched on.

Six seconds of normal playing made by the modal string generator (tools/amp/di_modal.py, seed 1770): single notes
picked hard, a soft strummed chord, soft single notes with a bend, and chords strummed hard, each part 1.5 s.
Mono, 48 kHz, 16-bit PCM. The whole DI is scaled so that its own gated BS.1770 loudness, as the processor outputs
it with every unit off (one channel copied to both sides), is -18.0 LUFS; its peak then lies at -6.5 dBFS, in the
normal playing band of the amplifier models.

    /usr/bin/python3 tools/presets/make_loudness_di.py          # write the file, print its loudness and peak
    /usr/bin/python3 tools/presets/make_loudness_di.py --check  # compare with the committed file only
"""

import io
import sys
from pathlib import Path

import numpy as np
from scipy import signal
from scipy.io import wavfile

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "amp"))
import di_modal  # noqa: E402

OUTPUT = ROOT / "tools" / "presets" / "loudness_di.wav"
SEED = 1770
SR = 48000
TARGET_LUFS = -18.0


def k_weighted_loudness(channels):
    """Gated integrated loudness (BS.1770: K-weighting, 400 ms blocks every 100 ms, -70 LUFS absolute and -10 LU
    relative gates) of equal-weight channels at 48 kHz."""
    b1 = [1.53512485958697, -2.69169618940638, 1.19839281085285]
    a1 = [1.0, -1.69065929318241, 0.73248077421585]
    b2 = [1.0, -2.0, 1.0]
    a2 = [1.0, -1.99004745483398, 0.99007225036621]
    z = []
    for x in channels:
        y = signal.lfilter(b2, a2, signal.lfilter(b1, a1, np.asarray(x, dtype=np.float64)))
        block, step = int(0.4 * SR), int(0.1 * SR)
        z.append([np.mean(y[s:s + block] ** 2) for s in range(0, len(y) - block + 1, step)])
    power = np.sum(np.array(z), axis=0)
    loud = -0.691 + 10 * np.log10(np.maximum(power, 1e-30))
    kept = power[loud > -70.0]
    relative = -0.691 + 10 * np.log10(np.mean(kept)) - 10.0
    kept = power[(loud > -70.0) & (loud > relative)]
    return -0.691 + 10 * np.log10(np.mean(kept))


def part(rng, kind):
    n = int(1.5 * SR)
    out = np.zeros(n)
    pos = int(0.02 * SR)
    if kind in ("notes_hard", "notes_soft"):
        step = 0.35 if kind == "notes_hard" else 0.5
        frets = [(4, 5), (4, 7), (5, 5), (3, 7), (4, 8)] if kind == "notes_hard" else [(3, 5), (3, 7), (4, 7, "bend")]
        for spec in frets:
            kind_note = "bend" if len(spec) == 3 else "steady"
            y = di_modal.note(rng, spec[0], spec[1], step + 0.3, hardness=7000 if kind == "notes_hard" else 2500,
                              position=0.15, kind=kind_note)
            y *= 10 ** ((0 if kind == "notes_hard" else -12) / 20) * rng.uniform(0.85, 1.0)
            end = min(n, pos + len(y))
            out[pos:end] += y[: end - pos]
            pos += int(step * SR)
            if pos >= n:
                break
    else:
        hard = kind == "chords_hard"
        strums = [0.0, 0.75] if hard else [0.0]
        for t0 in strums:
            shape = [0, 2, 2, 1, 0, 0] if t0 == 0.0 else [None, 0, 2, 2, 2, 0]
            strings = [s for s in range(6) if shape[s] is not None]
            for k, s in enumerate(strings):
                y = di_modal.note(rng, s, shape[s], 1.4 - t0, hardness=6000 if hard else 2000,
                                  position=rng.uniform(0.1, 0.2))
                y *= 10 ** ((-2 if hard else -14) / 20) * rng.uniform(0.8, 1.0)
                offset = int((t0 + 0.02 + 0.012 * k) * SR)
                end = min(n, offset + len(y))
                out[offset:end] += y[: end - offset]
    return out


def make():
    rng = np.random.default_rng(SEED)
    di = np.concatenate([part(rng, k) for k in ("notes_hard", "chords_soft", "notes_soft", "chords_hard")])
    di = di_modal.body(rng, di)
    di /= np.max(np.abs(di))
    pcm = lambda x: np.round(np.clip(x, -1, 1) * 32767).astype(np.int16)  # noqa: E731
    gain = 10 ** ((TARGET_LUFS - k_weighted_loudness([pcm(di) / 32767.0] * 2)) / 20)
    return pcm(di * gain)


def main():
    data = make()
    buffer = io.BytesIO()
    wavfile.write(buffer, SR, data)
    if "--check" in sys.argv[1:]:
        if OUTPUT.read_bytes() != buffer.getvalue():
            sys.exit("make_loudness_di: the committed DI differs from its generator")
    else:
        OUTPUT.write_bytes(buffer.getvalue())
    x = data / 32767.0
    print(f"{OUTPUT.name}: {len(data) / SR:.1f} s, loudness {k_weighted_loudness([x, x]):.2f} LUFS (both sides), "
          f"peak {20 * np.log10(np.max(np.abs(x))):.1f} dBFS")


if __name__ == "__main__":
    main()
