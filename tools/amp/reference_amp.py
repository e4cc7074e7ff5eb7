"""Reference amplifier: the system the two channel models learn.

A behavioural simulation of a valve guitar amplifier at 48 kHz, DI in (float,
full scale 1.0), amplifier output out; the gain knob k (0..1) is its control.

Signal flow of one channel:

  input coupling high-pass (first order)
  -> preamp stages, each: gain, asymmetric triode curve, then the coupling
     network to the next stage (first-order high-pass = coupling capacitor,
     first-order low-pass = Miller capacitance)
  -> fixed tone stack (RBJ peaking cut in the mids)
  -> push-pull power stage with supply sag
  -> output transformer (first-order high-pass, second-order low-pass)
  -> output level
  -> the 20 Hz second-order high-pass that closes the application's model, so
     the reference ends in the same fixed filter as the model output.

Triode curve (unit slope at 0, bias b sets the asymmetry; positive limit
1/(1 + tanh b), negative limit -1/(1 - tanh b): grid conduction clips the
positive swing early, cut-off bends the negative swing later):

  t(v) = (tanh(v + b) - tanh b) / (1 - tanh^2 b)

Power stage with sag: the supply envelope e follows |u| (u = drive into the
power stage) with attack tau_a and release tau_r (one-pole peak follower); the
headroom shrinks to V = 1 / (1 + s e) and the stage is

  p(u) = V tanh(u / V + c) - V tanh c     (c: small bias mismatch of the pair)

so loud passages compress and recover over tens of milliseconds.

Channel 1 (clean to crunch): two preamp stages, stage gain 10^((2 + 22 k)/20)
into stage 1; coupling 25 Hz/7 kHz, tone cut -3 dB at 550 Hz.
Channel 2 (high-gain lead, tight low end): three preamp stages, input gain
10^((12 + 16 k)/20), coupling high-passes at 180 Hz and 300 Hz before the second
and third stage (the tight low end), Miller low-passes at 6-8 kHz, tone cut
-5 dB at 600 Hz, stronger sag.

The time constants are moderate (coupling poles >= 25 Hz, sag release 60 ms) so
a 20-unit recurrent network can follow them.
"""

import numpy as np
from scipy import signal

import ampmodel

SAMPLE_RATE = 48000

CHANNELS = {
    1: {
        "input_highpass": 25.0,
        "drive_db": (2.0, 22.0),
        "stages": [
            # (stage gain after the first, bias, high-pass Hz, low-pass Hz)
            (1.0, 0.35, 40.0, 7000.0),
            (3.0, 0.25, 25.0, 9000.0),
        ],
        "tone": (550.0, -3.0, 0.7),
        "power_drive": 1.2,
        "power_bias": 0.08,
        "sag_depth": 0.35,
        "sag_attack_ms": 4.0,
        "sag_release_ms": 60.0,
        "transformer_highpass": 45.0,
        "transformer_lowpass": 6500.0,
        "level": 0.45,
    },
    2: {
        "input_highpass": 25.0,
        "drive_db": (12.0, 16.0),
        "stages": [
            (1.0, 0.4, 180.0, 8000.0),
            (4.0, 0.3, 300.0, 7000.0),
            (2.5, 0.2, 40.0, 6000.0),
        ],
        "tone": (600.0, -5.0, 0.8),
        "power_drive": 1.5,
        "power_bias": 0.1,
        "sag_depth": 0.5,
        "sag_attack_ms": 4.0,
        "sag_release_ms": 60.0,
        "transformer_highpass": 70.0,
        "transformer_lowpass": 5500.0,
        "level": 0.4,
    },
}


def triode(v, bias):
    tb = np.tanh(bias)
    return (np.tanh(v + bias) - tb) / (1.0 - tb * tb)


def _first_order(x, cutoff, kind, sr=SAMPLE_RATE):
    b, a = signal.butter(1, cutoff / (sr / 2), btype=kind)
    return signal.lfilter(b, a, x)


def _peaking(x, freq, gain_db, q, sr=SAMPLE_RATE):
    big_a = 10 ** (gain_db / 40)
    w = 2 * np.pi * freq / sr
    alpha = np.sin(w) / (2 * q)
    c = np.cos(w)
    b = np.array([1 + alpha * big_a, -2 * c, 1 - alpha * big_a])
    a = np.array([1 + alpha / big_a, -2 * c, 1 - alpha / big_a])
    return signal.lfilter(b / a[0], a / a[0], x)


def envelope(x, attack_ms, release_ms, sr=SAMPLE_RATE):
    """One-pole peak follower of |x| with separate attack and release."""
    ka = np.exp(-1.0 / (attack_ms * 1e-3 * sr))
    kr = np.exp(-1.0 / (release_ms * 1e-3 * sr))
    out = np.empty(len(x))
    e = 0.0
    for n, v in enumerate(np.abs(x).tolist()):
        k = ka if v > e else kr
        e = v + k * (e - v)
        out[n] = e
    return out


def process_pre(di, gain, channel):
    """Amplifier output before the closing 20 Hz high-pass (float64), from rest."""
    p = CHANNELS[channel]
    k = float(np.clip(gain, 0.0, 1.0))
    lo, span = p["drive_db"]
    x = _first_order(np.asarray(di, dtype=np.float64), p["input_highpass"], "high")
    x = x * 10 ** ((lo + span * k) / 20)
    for stage_gain, bias, hp, lp in p["stages"]:
        x = triode(stage_gain * x, bias)
        x = _first_order(x, hp, "high")
        x = _first_order(x, lp, "low")
    x = _peaking(x, *p["tone"])
    u = p["power_drive"] * x
    env = envelope(u, p["sag_attack_ms"], p["sag_release_ms"])
    headroom = 1.0 / (1.0 + p["sag_depth"] * env)
    c = p["power_bias"]
    y = headroom * (np.tanh(u / headroom + c) - np.tanh(c))
    y = _first_order(y, p["transformer_highpass"], "high")
    b, a = signal.butter(2, p["transformer_lowpass"] / (SAMPLE_RATE / 2))
    y = signal.lfilter(b, a, y)
    return y * p["level"]


def process(di, gain, channel):
    """Reference amplifier output (float32), ending in the model's 20 Hz high-pass."""
    return ampmodel.output_highpass(process_pre(di, gain, channel).astype(np.float32))
