"""A third source of guitar-like DI, unlike the string loop (tools/amp/di_synth.py) and the modal partials
(tools/amp/di_modal.py): subtractive synthesis.

Each note starts as a band-limited sawtooth (partials 1/n up to 10 kHz, their phases from the integrated pitch
curve, so bends and vibrato move them all) put through

- the pluck: a comb 1 - z^-d with d the pluck position times the period (the notches of a string plucked at p);
- the fading brightness: a two-pole low-pass whose corner falls from half the pick's hardness towards three times the
  fundamental with the note's own time constant, in 32-sample steps;
- the envelope: a 1-3 ms rise, then a fast and a slow exponential decay (the bright attack, then the ring);
- a pick click: a few samples of white noise through a 2 kHz high-pass.

A pickup stage closes each phrase: a resonant low-pass (single coil 4-6 kHz with Q 2-3, humbucker 2-3.5 kHz with
Q 0.9-1.5), a 70 Hz high-pass and a touch of the pickup's soft magnetic saturation (tanh at 4x the phrase peak).
"""

import numpy as np
from scipy import signal

SAMPLE_RATE = 48000
STEP = 32


def _sawtooth(phase, freq):
    top = max(1, int(10000.0 / freq))
    out = np.zeros_like(phase)
    for k in range(1, top + 1):
        out += np.sin(k * phase) / k
    return out


def _falling_lowpass(x, corner, sr):
    """Two cascaded one-poles whose corner follows `corner` (Hz per sample), updated every STEP samples."""
    y = np.empty_like(x)
    z1 = z2 = 0.0
    for s in range(0, len(x), STEP):
        a = np.exp(-2 * np.pi * corner[s] / sr)
        block = x[s:s + STEP]
        b1, zi1 = signal.lfilter([1 - a], [1, -a], block, zi=[z1 * a])
        b2, zi2 = signal.lfilter([1 - a], [1, -a], b1, zi=[z2 * a])
        z1, z2 = b1[-1], b2[-1]
        y[s:s + STEP] = b2
    return y


def note(rng, freq, duration, *, hardness, position, pitch=None, sr=SAMPLE_RATE):
    """One note of `duration` s at `freq` Hz; `pitch` (an array of instantaneous frequencies) replaces the steady
    pitch when given."""
    n = int(duration * sr)
    t = np.arange(n) / sr
    inst = np.full(n, freq) if pitch is None else pitch[:n]
    x = _sawtooth(2 * np.pi * np.cumsum(inst) / sr + rng.uniform(0, 2 * np.pi), freq)
    d = max(1, int(position * sr / freq))
    x = x - np.concatenate((np.zeros(d), x[:-d]))
    tau = rng.uniform(0.15, 0.6)
    start = 0.5 * hardness
    corner = 3 * freq + (start - 3 * freq) * np.exp(-t / tau) if start > 3 * freq else np.full(n, start)
    x = _falling_lowpass(x, corner, sr)
    rise = rng.uniform(0.001, 0.003)
    fast, slow = rng.uniform(0.03, 0.1), rng.uniform(0.8, 3.0)
    env = np.minimum(1.0, t / rise) * (0.4 * np.exp(-t / fast) + 0.6 * np.exp(-t / slow))
    out = x * env
    click = int(rng.uniform(0.0005, 0.0015) * sr)
    bh, ah = signal.butter(2, 2000 / (sr / 2), btype="high")
    out[:click] += signal.lfilter(bh, ah, rng.standard_normal(click)) * rng.uniform(0.1, 0.3) * np.max(np.abs(out))
    fade = min(n, int(0.008 * sr))
    out[n - fade:] *= np.linspace(1.0, 0.0, fade)
    return out


def pickup(rng, x, sr=SAMPLE_RATE):
    if rng.random() < 0.5:
        fc, q = rng.uniform(4000, 6000), rng.uniform(2.0, 3.0)
    else:
        fc, q = rng.uniform(2000, 3500), rng.uniform(0.9, 1.5)
    w = 2 * np.pi * fc  # the coil's inductance against the cable's capacitance, damped by the load
    b, a = signal.bilinear([w * w], [1, w / q, w * w], fs=sr)
    y = signal.lfilter(b, a, x)
    bh, ah = signal.butter(1, 70 / (sr / 2), btype="high")
    y = signal.lfilter(bh, ah, y)
    drive = 4.0 * max(np.max(np.abs(y)), 1e-12)
    return drive * np.tanh(y / drive)
