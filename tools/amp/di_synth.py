"""Synthetic guitar DI material, reproducible from a seed.

Strings are Karplus-Strong loops (delay line of one period closed by a
two-point averaging loss filter, loop gain set from the wanted T60) excited by a
one-period noise burst that is low-passed (pick hardness) and comb-filtered at
the pluck position. A magnetic-pickup response follows: second-order resonant
low-pass (2.5-5 kHz, Q 1-2.5) and a 60 Hz high-pass. Events are single notes
across the neck (standard tuning, frets 0-17), strummed chords, palm-muted
chugs on the low strings (short T60, dark burst) and sine sweeps; each phrase is
scaled to a peak level drawn from -30 to -3 dBFS with per-event accents of a
few dB.
"""

import numpy as np
from scipy import signal

SAMPLE_RATE = 48000
OPEN_STRINGS = np.array([82.41, 110.0, 146.83, 196.0, 246.94, 329.63])

CHORD_SHAPES = [
    [0, 2, 2, 1, 0, 0],     # E major shape
    [0, 2, 2, 0, 0, 0],     # E minor shape
    [None, 0, 2, 2, 2, 0],  # A major shape
    [None, 0, 2, 2, 1, 0],  # A minor shape
    [0, 2, 2, None, None, None],  # power chord
    [None, 0, 2, 2, None, None],  # power chord, A root
    [0, 2, 0, 1, 0, 0],     # E7 shape
]


def pluck(rng, freq, duration, t60, brightness, position, sr=SAMPLE_RATE):
    n = int(duration * sr)
    period = sr / freq
    delay = max(2, int(round(period - 0.5)))  # the averaging filter adds half a sample
    burst = rng.standard_normal(delay)
    pole = np.exp(-2 * np.pi * brightness / sr)
    burst = signal.lfilter([1 - pole], [1, -pole], burst)
    comb = max(1, int(position * delay))
    burst = burst - np.concatenate((np.zeros(comb), burst[:-comb]))
    excitation = np.zeros(n)
    excitation[: min(delay, n)] = burst[: min(delay, n)]
    loop_gain = 10.0 ** (-3.0 / (t60 * freq))
    a = np.zeros(delay + 2)
    a[0] = 1.0
    a[delay] = -0.5 * loop_gain
    a[delay + 1] = -0.5 * loop_gain
    y = signal.lfilter([1.0], a, excitation)
    fade = min(n, int(0.01 * sr))
    y[n - fade:] *= np.linspace(1.0, 0.0, fade)
    return y


def pickup(rng, x, sr=SAMPLE_RATE):
    fc = rng.uniform(2500, 5000)
    q = rng.uniform(1.0, 2.5)
    # Resonant low-pass: RBJ design with the drawn Q.
    w = 2 * np.pi * fc / sr
    alpha = np.sin(w) / (2 * q)
    c = np.cos(w)
    b = np.array([(1 - c) / 2, 1 - c, (1 - c) / 2])
    a = np.array([1 + alpha, -2 * c, 1 - alpha])
    y = signal.lfilter(b / a[0], a / a[0], x)
    bh, ah = signal.butter(1, 60 / (sr / 2), btype="high")
    return signal.lfilter(bh, ah, y)


def note_freq(string, fret):
    return OPEN_STRINGS[string] * 2.0 ** (fret / 12.0)


def event_single(rng, sr=SAMPLE_RATE):
    string = int(rng.integers(0, 6))
    fret = int(rng.integers(0, 18))
    dur = rng.uniform(0.15, 1.6)
    y = pluck(rng, note_freq(string, fret), dur, rng.uniform(0.8, 4.0), rng.uniform(1500, 9000), rng.uniform(0.08, 0.3))
    return y


def event_chord(rng, sr=SAMPLE_RATE):
    shape = CHORD_SHAPES[int(rng.integers(0, len(CHORD_SHAPES)))]
    base = int(rng.integers(0, 10))
    dur = rng.uniform(0.3, 2.0)
    strum = rng.uniform(0.004, 0.03) * (1 if rng.random() < 0.7 else -1)
    t60 = rng.uniform(1.0, 4.0)
    out = np.zeros(int((dur + 0.2) * sr))
    strings = [s for s in range(6) if shape[s] is not None]
    if strum < 0:
        strings = strings[::-1]
    for k, s in enumerate(strings):
        offset = int(abs(strum) * k * sr)
        y = pluck(rng, note_freq(s, shape[s] + base), dur, t60, rng.uniform(2000, 8000), rng.uniform(0.08, 0.25))
        y *= 10 ** (rng.uniform(-3, 0) / 20)
        end = min(len(out), offset + len(y))
        out[offset:end] += y[: end - offset]
    return out


def event_palm_mute(rng, sr=SAMPLE_RATE):
    string = int(rng.integers(0, 3))
    fret = int(rng.integers(0, 8))
    power = rng.random() < 0.5
    step = rng.uniform(0.09, 0.25)
    count = int(rng.integers(3, 10))
    out = np.zeros(int((step * count + 0.3) * sr))
    for k in range(count):
        y = pluck(rng, note_freq(string, fret), step + 0.1, rng.uniform(0.08, 0.25), rng.uniform(700, 2000), 0.15)
        if power and string < 5:
            y = y + pluck(rng, note_freq(string + 1, fret + 2), step + 0.1, rng.uniform(0.08, 0.25), rng.uniform(700, 2000), 0.15)
        y *= 10 ** (rng.uniform(-4, 0) / 20)
        offset = int(k * step * sr)
        out[offset:offset + len(y)] += y[: len(out) - offset]
    return out


def event_sweep(rng, sr=SAMPLE_RATE):
    dur = rng.uniform(0.8, 2.5)
    t = np.arange(int(dur * sr)) / sr
    f0, f1 = rng.uniform(60, 150), rng.uniform(1500, 6000)
    if rng.random() < 0.5:
        f0, f1 = f1, f0
    k = np.log(f1 / f0) / dur
    phase = 2 * np.pi * f0 * (np.exp(k * t) - 1) / k
    env = np.minimum(1.0, np.minimum(t / 0.02, (dur - t) / 0.02))
    return np.sin(phase) * env


EVENTS = [(event_single, 0.4), (event_chord, 0.25), (event_palm_mute, 0.25), (event_sweep, 0.1)]


def phrase(rng, duration, sr=SAMPLE_RATE):
    """One phrase of `duration` seconds: a few events, pickup response, peak
    level between -30 and -3 dBFS."""
    n = int(duration * sr)
    out = np.zeros(n)
    pos = int(rng.uniform(0.0, 0.15) * sr)
    kinds, weights = zip(*EVENTS)
    weights = np.array(weights) / np.sum(weights)
    while pos < n:
        event = kinds[int(rng.choice(len(kinds), p=weights))](rng, sr)
        event *= 10 ** (rng.uniform(-6, 0) / 20)
        end = min(n, pos + len(event))
        out[pos:end] += event[: end - pos]
        overlap = rng.uniform(0.3, 1.0) if rng.random() < 0.7 else rng.uniform(1.0, 1.3)
        pos += int(len(event) * overlap) + int(rng.uniform(0, 0.2) * sr)
    out = pickup(rng, out, sr)
    peak = np.max(np.abs(out))
    level = 10 ** (rng.uniform(-30, -3) / 20)
    return (out * (level / max(peak, 1e-9))).astype(np.float32)


def clips(seed, count, duration, sr=SAMPLE_RATE):
    rng = np.random.default_rng(seed)
    return np.stack([phrase(rng, duration, sr) for _ in range(count)])
