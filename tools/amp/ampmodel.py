"""The amplifier model as the application runs it, in numpy.

KwAmpModel::process is three steps, mirrored here one by one:

1. shaping: negative samples times 10^0.035, an anti-aliased diode-pair clipper
   (ideality 1.97 positive / 1.94 negative, Is 1e-12 A, R 1000 ohm, Vt 0.026 V,
   first-order antiderivative anti-aliasing, fallback to the midpoint when two
   inputs are within 1e-8) followed by its first-order 20 Hz bilinear high-pass
   in double precision, then times 10^-0.0175 and clamped to [-1, 1];
2. network: a single-layer LSTM (20 units, inputs = shaped sample and the gain
   knob value 0..1) whose dense output is added to the shaped sample;
3. a second-order 20 Hz high-pass (RBJ cookbook, Q 0.707, single precision,
   transposed direct form II).

The shaping stage is the network's fixed input stage in training; the network
inference below reproduces the application's float32 layer layout (23 x 80
weight matrix, gate columns forget/input/output/candidate) so that it also checks
the gate reordering of the loader.
"""

import json

import numpy as np

SAMPLE_RATE = 48000
HIDDEN = 20

# Diode-pair clipper constants of the model's input stage.
SATURATION_CURRENT = 1e-12
RESISTANCE = 1000.0
THERMAL_VOLTAGE = 0.026
POSITIVE_IDEALITY = 1.97
NEGATIVE_IDEALITY = 1.94
NEGATIVE_GAIN = np.float32(10.0 ** 0.035)
OUTPUT_GAIN = np.float32(10.0 ** -0.0175)

MODEL_DATA = {
    "model": "SimpleRNN",
    "input_size": 2,
    "skip": 1,
    "output_size": 1,
    "unit_type": "LSTM",
    "num_layers": 1,
    "hidden_size": 20,
    "bias_fl": True,
}

STATE_DICT_SHAPES = {
    "rec.weight_ih_l0": (80, 2),
    "rec.weight_hh_l0": (80, 20),
    "rec.bias_ih_l0": (80,),
    "rec.bias_hh_l0": (80,),
    "lin.weight": (1, 20),
    "lin.bias": (1,),
}

PRE_EMPHASIS = 0.85
WARM_UP = 4800


def wright_omega(x):
    """Wright omega w (w + ln w = x): exp below the cut, else a cubic (or
    x - ln x) start value and one Newton-like correction."""
    x = np.asarray(x, dtype=np.float64)
    cubic = ((0.04775931364975583 - 0.0013142931498778 * x) * x + 0.3631952663804445) * x + 0.6313183464296682
    large = x - np.log(np.maximum(x, 8.0))
    w0 = np.where(x < 8.0, cubic, large)
    w = w0 - (w0 - np.exp(x - w0)) / (w0 + 1.0)
    return np.where(x <= -3.34145955276862, np.exp(np.minimum(x, 0.0)), w)


class DiodeSide:
    def __init__(self, ideality):
        self.scale = ideality * THERMAL_VOLTAGE
        ris = RESISTANCE * SATURATION_CURRENT
        self.offset = np.log(ris / self.scale) + ris / self.scale
        self.area = -(self.scale ** 2) / 2.0


_POS = DiodeSide(POSITIVE_IDEALITY)
_NEG = DiodeSide(NEGATIVE_IDEALITY)
_RIS = RESISTANCE * SATURATION_CURRENT


def _omega_of(x):
    pos = x >= 0.0
    arg = np.where(pos, x / _POS.scale + _POS.offset, -x / _NEG.scale + _NEG.offset)
    return pos, wright_omega(arg)


def diode_transfer(x):
    """Static transfer function f(x) of the resistor into anti-parallel diodes."""
    x = np.asarray(x, dtype=np.float64)
    pos, w = _omega_of(x)
    return np.where(pos, x + _RIS - _POS.scale * w, x - _RIS + _NEG.scale * w)


def diode_antiderivative(x):
    x = np.asarray(x, dtype=np.float64)
    pos, w = _omega_of(x)
    scale = np.where(pos, _POS.scale, _NEG.scale)
    return x * x / 2.0 + _RIS * x - scale * scale * (w * w / 2.0 + w)


def first_order_highpass(x, cutoff, sample_rate=SAMPLE_RATE):
    """Bilinear first-order high-pass without prewarping, direct form I, double."""
    omega_t = 2.0 * np.pi * cutoff / sample_rate
    k = 1.0 / (omega_t + 2.0)
    b0, b1, fb = 2.0 * k, -2.0 * k, (2.0 - omega_t) * k
    y = np.empty_like(x, dtype=np.float64)
    xp = 0.0
    yp = 0.0
    # A loop keeps the application's operation order; it is fast enough for
    # offline use (a few seconds per minute of audio).
    for n, xn in enumerate(x.tolist()):
        yp = b0 * xn + b1 * xp + fb * yp
        xp = xn
        y[n] = yp
    return y


def shape(di):
    """Fixed shaping stage of the model: the network's input for a DI signal
    (float32 in, float32 out), starting from the reset state."""
    x = np.asarray(di, dtype=np.float32)
    x = np.where(x < 0, x * NEGATIVE_GAIN, x).astype(np.float32)
    g = x.astype(np.float64)
    last_omega = wright_omega(_POS.offset)
    f_start = (last_omega + 2.0) * last_omega * _POS.area
    big_f = diode_antiderivative(g)
    g_prev = np.concatenate(([0.0], g[:-1]))
    f_prev = np.concatenate(([f_start], big_f[:-1]))
    diff = g - g_prev
    close = np.abs(diff) < 1e-8
    safe = np.where(close, 1.0, diff)
    y = np.where(close, diode_transfer((g + g_prev) / 2.0), (big_f - f_prev) / safe)
    y = first_order_highpass(y, 20.0).astype(np.float32)
    y = (y * OUTPUT_GAIN).astype(np.float32)
    return np.clip(y, np.float32(-1.0), np.float32(1.0))


def output_highpass_coefficients():
    """Second-order 20 Hz high-pass, Q 0.707, designed in single precision."""
    f32 = np.float32
    w = f32(2.0 * np.pi / SAMPLE_RATE)
    omega = f32(20.0) * w
    s = f32(np.sin(omega))
    c = f32(np.cos(omega))
    alpha = s / (f32(2.0) * f32(0.707))
    a0 = f32(1.0) + alpha
    b0 = ((f32(1.0) + c) / f32(2.0)) / a0
    b1 = (-(f32(1.0) + c)) / a0
    b2 = ((f32(1.0) + c) / f32(2.0)) / a0
    a1 = (f32(-2.0) * c) / a0
    a2 = (f32(1.0) - alpha) / a0
    return b0, b1, b2, a1, a2


def output_highpass(x):
    """The 20 Hz output high-pass in float32, transposed direct form II, from
    zero state. x: (..., n) float32; filtered along the last axis."""
    b0, b1, b2, a1, a2 = output_highpass_coefficients()
    x = np.asarray(x, dtype=np.float32)
    flat = x.reshape(-1, x.shape[-1])
    out = np.empty_like(flat)
    s1 = np.zeros(flat.shape[0], dtype=np.float32)
    s2 = np.zeros(flat.shape[0], dtype=np.float32)
    for n in range(flat.shape[1]):
        xn = flat[:, n]
        y = b0 * xn + s1
        s1 = b1 * xn - a1 * y + s2
        s2 = b2 * xn - a2 * y
        out[:, n] = y
    return out.reshape(x.shape)


class Network:
    """The application's single-precision LSTM layer and dense layer."""

    def __init__(self, state_dict):
        sd = {k: np.asarray(v, dtype=np.float32) for k, v in state_dict.items()}
        for key, shape_ in STATE_DICT_SHAPES.items():
            if sd[key].shape != shape_:
                raise ValueError(f"{key}: shape {sd[key].shape}, expected {shape_}")
        source = np.zeros((23, 80), dtype=np.float32)
        source[0:2] = sd["rec.weight_ih_l0"].T
        source[2:22] = sd["rec.weight_hh_l0"].T
        source[22] = sd["rec.bias_ih_l0"] + sd["rec.bias_hh_l0"]
        # Source blocks input, forget, candidate, output -> forget, input, output, candidate.
        order = np.concatenate([np.arange(20, 40), np.arange(0, 20), np.arange(60, 80), np.arange(40, 60)])
        self.weights = source[:, order]
        self.dense = sd["lin.weight"][0]
        self.dense_bias = sd["lin.bias"][0]

    def run(self, x, cond):
        """x: (batch, n) shaped samples; cond: (batch,) or (batch, n) conditioning.
        Returns x + dense(h) from zero state, float32."""
        x = np.atleast_2d(np.asarray(x, dtype=np.float32))
        batch, count = x.shape
        cond = np.asarray(cond, dtype=np.float32)
        if cond.ndim == 0:
            cond = np.full((batch, count), cond, dtype=np.float32)
        elif cond.ndim == 1:
            cond = np.repeat(cond[:, None], count, axis=1)
        one = np.float32(1.0)
        vec = np.zeros((batch, 23), dtype=np.float32)
        vec[:, 22] = 1.0
        cell = np.zeros((batch, HIDDEN), dtype=np.float32)
        out = np.empty_like(x)
        for n in range(count):
            vec[:, 0] = x[:, n]
            vec[:, 1] = cond[:, n]
            gates = vec @ self.weights
            sig = one / (one + np.exp(-gates[:, :60]))
            cand = np.tanh(gates[:, 60:])
            cell = sig[:, 0:20] * cell + sig[:, 20:40] * cand
            hidden = sig[:, 40:60] * np.tanh(cell)
            vec[:, 2:22] = hidden
            out[:, n] = x[:, n] + (hidden @ self.dense + self.dense_bias)
        return out


def process(network, di, cond):
    """Whole KwAmpModel::process for DI signals at a constant conditioning value.
    di: (batch, n); cond: (batch,)."""
    di = np.atleast_2d(np.asarray(di, dtype=np.float32))
    shaped = np.stack([shape(row) for row in di])
    return output_highpass(network.run(shaped, cond))


def pre_emphasis(x):
    x = np.asarray(x, dtype=np.float64)
    return x[..., 1:] - PRE_EMPHASIS * x[..., :-1]


def esr(output, target, skip=WARM_UP):
    """Error-to-signal ratio with 1 - 0.85 z^-1 pre-emphasis, after `skip`
    samples of warm-up."""
    e = pre_emphasis(np.asarray(output)[..., skip:] - np.asarray(target)[..., skip:])
    t = pre_emphasis(np.asarray(target)[..., skip:])
    return float(np.sum(e * e) / np.sum(t * t))


def _short(value):
    # Shortest decimal that reads back as the same float32.
    f = float(str(np.float32(value)))
    if not np.isfinite(f):
        raise ValueError("non-finite weight")
    return f


def _nested(array):
    array = np.asarray(array, dtype=np.float32)
    if array.ndim == 1:
        return [_short(v) for v in array]
    return [_nested(row) for row in array]


def model_object(state_dict):
    """AmpModelJson object (model_data header and state_dict tensors)."""
    sd = {}
    for key, shape_ in STATE_DICT_SHAPES.items():
        value = np.asarray(state_dict[key], dtype=np.float32)
        if value.shape != shape_:
            raise ValueError(f"{key}: shape {value.shape}, expected {shape_}")
        sd[key] = _nested(value)
    return {"model_data": dict(MODEL_DATA), "state_dict": sd}


def write_model(path, state_dict):
    text = json.dumps(model_object(state_dict), separators=(",", ":"))
    with open(path, "w") as f:
        f.write(text)
        f.write("\n")


def read_model(path):
    with open(path) as f:
        obj = json.load(f)
    return {k: np.asarray(v, dtype=np.float32) for k, v in obj["state_dict"].items()}
