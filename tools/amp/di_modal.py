"""Second, independent source of guitar-like DI: modal string synthesis.

Where di_synth.py runs a Karplus-Strong delay loop, this builds each note as a
sum of damped partials of a stiff string:

- partial n sits at n f0 sqrt(1 + B n^2) (inharmonicity B from the string's
  stiffness, larger on the wound strings), for every n below 9 kHz;
- its starting amplitude is the plucked shape sin(n pi p) / n^2 at the pluck
  position p, times the pickup's view of the string sin(n pi q) at the pickup
  position q, times a pick-hardness low-pass 1 / (1 + (n f0 / fh)^2);
- it decays with its own time constant: tau_n = tau_1 / (1 + d (n f0 / 1000)^2)
  (air and material losses damp high partials faster), with palm mutes
  shortening every tau to tens of milliseconds;
- pitch may move: bends (a smooth rise of one or two semitones and back) and
  vibrato (4-7 Hz, up to 30 cents) act on every partial through the integrated
  phase;
- a pick noise burst (band-passed noise of 2-6 ms) marks each attack;
- a body of three to five resonant band-passes (90-400 Hz, Q 8-25) adds its
  ring to the string, and the pickup's resonant low-pass (3-6 kHz) and a 50 Hz
  high-pass close the chain.

Phrases mix single notes (some left to decay into silence), strummed chords,
palm-muted chugs, bends and vibrato; each phrase starts and ends in silence.
"""

import numpy as np
from scipy import signal

SAMPLE_RATE = 48000
OPEN_STRINGS = np.array([82.41, 110.0, 146.83, 196.0, 246.94, 329.63])
# Stiffness of the six strings (wound strings stiffer).
INHARMONICITY = np.array([1.2e-4, 1.0e-4, 8e-5, 6e-5, 4e-5, 3e-5])

CHORDS = [
    [0, 2, 2, 1, 0, 0],
    [None, 0, 2, 2, 1, 0],
    [None, None, 0, 2, 3, 2],
    [3, 2, 0, 0, 0, 3],
    [0, 2, 2, None, None, None],
    [None, 0, 2, 2, None, None],
    [None, 3, 2, 0, 1, 0],
]


def _pitch_curve(rng, n, freq, kind, sr):
    """Instantaneous frequency of a note: steady, bent or with vibrato."""
    t = np.arange(n) / sr
    f = np.full(n, freq)
    if kind == "bend":
        semis = rng.choice([1.0, 2.0])
        start, rise = rng.uniform(0.05, 0.3), rng.uniform(0.08, 0.25)
        hold = rng.uniform(0.1, 0.5)
        up = np.clip((t - start) / rise, 0, 1)
        down = np.clip((t - start - rise - hold) / rise, 0, 1) if rng.random() < 0.5 else 0.0
        shape = 0.5 - 0.5 * np.cos(np.pi * up) - (0.5 - 0.5 * np.cos(np.pi * down))
        f = freq * 2.0 ** (semis * shape / 12.0)
    elif kind == "vibrato":
        rate, depth = rng.uniform(4.0, 7.0), rng.uniform(10.0, 30.0)
        onset = np.clip((t - 0.15) / 0.3, 0, 1)
        f = freq * 2.0 ** (depth * onset * np.sin(2 * np.pi * rate * t) / 1200.0)
    return f


def note(rng, string, fret, duration, *, hardness, position, muted=False, kind="steady", sr=SAMPLE_RATE):
    freq = OPEN_STRINGS[string] * 2.0 ** (fret / 12.0)
    n = int(duration * sr)
    t = np.arange(n) / sr
    inst = _pitch_curve(rng, n, freq, kind, sr)
    phase = 2 * np.pi * np.cumsum(inst) / sr
    b = INHARMONICITY[string] * rng.uniform(0.7, 1.3)
    pickup_pos = rng.uniform(0.1, 0.25)
    tau1 = rng.uniform(0.05, 0.12) if muted else rng.uniform(0.6, 3.0)
    damp = rng.uniform(0.5, 3.0) if muted else rng.uniform(0.05, 0.6)
    top = int(9000.0 / freq)
    out = np.zeros(n)
    for k in range(1, max(top, 1) + 1):
        stretch = np.sqrt(1 + b * k * k)
        fk = k * freq * stretch
        if fk > 9000.0:
            break
        amp = np.sin(k * np.pi * position) / (k * k) * np.sin(k * np.pi * pickup_pos) / (1 + (fk / hardness) ** 2)
        tau = tau1 / (1 + damp * (fk / 1000.0) ** 2)
        out += amp * np.exp(-t / tau) * np.sin(k * stretch * phase + rng.uniform(0, 0.3))
    # Pick noise at the attack.
    burst = int(rng.uniform(0.002, 0.006) * sr)
    noise = rng.standard_normal(burst) * np.hanning(burst)
    lo, hi = rng.uniform(800, 2000), rng.uniform(3000, 7000)
    bb, ab = signal.butter(2, [lo / (sr / 2), hi / (sr / 2)], btype="band")
    noise = signal.lfilter(bb, ab, noise)
    out[:burst] += noise * rng.uniform(0.05, 0.2) * np.max(np.abs(out[: 4 * burst + 1]))
    fade = min(n, int(0.008 * sr))
    out[n - fade:] *= np.linspace(1.0, 0.0, fade)
    return out


def _single(rng, sr):
    kind = rng.choice(["steady", "steady", "bend", "vibrato"])
    string = int(rng.integers(0, 6))
    fret = int(rng.integers(0, 15 if kind == "bend" else 20))
    dur = rng.uniform(0.2, 2.5)
    return note(rng, string, fret, dur, hardness=rng.uniform(1500, 10000), position=rng.uniform(0.06, 0.35),
                kind=kind, sr=sr)


def _chord(rng, sr):
    shape = CHORDS[int(rng.integers(0, len(CHORDS)))]
    base = int(rng.integers(0, 8))
    dur = rng.uniform(0.4, 2.5)
    strum = rng.uniform(0.005, 0.04) * (1 if rng.random() < 0.6 else -1)
    hardness = rng.uniform(1500, 9000)
    strings = [s for s in range(6) if shape[s] is not None]
    if strum < 0:
        strings = strings[::-1]
    out = np.zeros(int((dur + 0.25) * sr))
    for k, s in enumerate(strings):
        y = note(rng, s, shape[s] + base, dur, hardness=hardness * rng.uniform(0.8, 1.2),
                 position=rng.uniform(0.08, 0.3), sr=sr)
        y *= 10 ** (rng.uniform(-4, 0) / 20)
        offset = int(abs(strum) * k * sr)
        end = min(len(out), offset + len(y))
        out[offset:end] += y[: end - offset]
    return out


def _chug(rng, sr):
    string = int(rng.integers(0, 3))
    fret = int(rng.integers(0, 8))
    step = rng.uniform(0.1, 0.22)
    count = int(rng.integers(3, 9))
    out = np.zeros(int((step * count + 0.3) * sr))
    for k in range(count):
        y = note(rng, string, fret, step + 0.12, hardness=rng.uniform(1000, 4000), position=0.12, muted=True, sr=sr)
        if rng.random() < 0.5 and string < 5:
            y = y + note(rng, string + 1, fret + 2, step + 0.12, hardness=2000, position=0.12, muted=True, sr=sr)
        y *= 10 ** (rng.uniform(-5, 0) / 20)
        offset = int(k * step * sr)
        out[offset:offset + len(y)] += y[: len(out) - offset]
    return out


def _decay(rng, sr):
    """A note or chord left ringing into silence."""
    y = _chord(rng, sr) if rng.random() < 0.5 else _single(rng, sr)
    return np.concatenate((y, np.zeros(int(rng.uniform(0.2, 0.6) * sr))))


EVENTS = [(_single, 0.35), (_chord, 0.25), (_chug, 0.2), (_decay, 0.2)]


def body(rng, x, sr=SAMPLE_RATE):
    out = x.copy()
    for _ in range(int(rng.integers(3, 6))):
        f, q = rng.uniform(90, 400), rng.uniform(8, 25)
        b, a = signal.iirpeak(f, q, fs=sr)
        out += rng.uniform(0.1, 0.4) * signal.lfilter(b, a, x)
    fc, q = rng.uniform(3000, 6000), rng.uniform(0.8, 2.0)
    w = 2 * np.pi * fc / sr
    alpha, c = np.sin(w) / (2 * q), np.cos(w)
    b = np.array([(1 - c) / 2, 1 - c, (1 - c) / 2])
    a = np.array([1 + alpha, -2 * c, 1 - alpha])
    out = signal.lfilter(b / a[0], a / a[0], out)
    bh, ah = signal.butter(1, 50 / (sr / 2), btype="high")
    return signal.lfilter(bh, ah, out)


def phrase(rng, duration, sr=SAMPLE_RATE):
    """`duration` seconds of playing at unit peak, starting and ending in silence."""
    n = int(duration * sr)
    out = np.zeros(n)
    pos = int(rng.uniform(0.02, 0.1) * sr)
    kinds, weights = zip(*EVENTS)
    p = np.array(weights) / np.sum(weights)
    while pos < n - int(0.1 * sr):
        ev = kinds[int(rng.choice(len(kinds), p=p))](rng, sr)
        ev *= 10 ** (rng.uniform(-8, 0) / 20)  # soft and hard picking within a phrase
        end = min(n, pos + len(ev))
        out[pos:end] += ev[: end - pos]
        pos += int(len(ev) * rng.uniform(0.4, 1.0)) + int(rng.uniform(0, 0.15) * sr)
    out = body(rng, out, sr)
    tail = int(0.01 * sr)
    out[n - tail:] *= np.linspace(1.0, 0.0, tail)
    return (out / max(np.max(np.abs(out)), 1e-9)).astype(np.float32)


def clips(seed, count, duration, sr=SAMPLE_RATE):
    rng = np.random.default_rng(seed)
    return np.stack([phrase(rng, duration, sr) for _ in range(count)])
