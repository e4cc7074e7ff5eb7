#!/usr/bin/python3
"""Designs the five factory guitar-cabinet impulse responses and writes them as WAV files.

Each cabinet is a magnitude response built from a few physical pieces, made minimum phase and written as
RIFF/WAVE PCM, one channel, 48000 Hz, 24 bits, 9600 samples (0.2 s):

  |H(f)| = speaker(f) * openBack(f) * prod(peaking_i(f)) * rollOff(f) * prod(comb_j(f)) * breakup(f)

  speaker   second-order high-pass at the cone's free-air resonance f0 with quality Q: the bass bump at f0 and
            the 12 dB/octave fall below it;
  openBack  first-order high-pass: an open back cancels the rear wave at low frequencies, a closed box barely;
  peaking   analog peaking sections (gain g dB, quality Q): low-mid scoop, mid push, presence region;
  rollOff   Butterworth low-pass of order n at fc: the steep fall of a guitar cone above about 5 kHz, and a
            second, gentler one an octave or so higher so the top keeps falling;
  comb      |1 + a exp(-j 2 pi f tau)|: the microphone hears the cone plus a reflection delayed by tau (cabinet
            edge, floor); notches at odd multiples of 1 / (2 tau), depth set by a;
  breakup   a handful of narrow cone-breakup peaks and dips between 1.2 and 7 kHz, drawn from a generator with a
            fixed seed per cabinet, so the files come out the same on every run.

The minimum-phase response comes from the folded real cepstrum of log |H| on a 65536-point grid; the first 9600
samples are kept and the last 10 % faded with a half cosine. The level is set so that a full-scale 1 kHz sine
through the file has an amplitude of 1 / 2.8: the cabinet stage multiplies by 2.8 after convolving.

Usage: make_cabinet_irs.py [--check]
  without arguments: writes resources/irs/ZVR_*.wav and tools/ir/cabinet_responses.png
  --check: reads the committed files back and verifies format, level, minimum phase and distinctness.
"""

import math
import struct
import sys
from pathlib import Path

import numpy as np

SAMPLE_RATE = 48000
NUM_SAMPLES = 9600
BITS = 24
FULL_SCALE = float(1 << (BITS - 1))
FFT_SIZE = 1 << 16
FADE_SAMPLES = NUM_SAMPLES // 10
CAB_OUTPUT_GAIN = 2.8
LEVEL_FREQUENCY = 1000.0

ROOT = Path(__file__).resolve().parents[2]
IR_DIR = ROOT / "resources" / "irs"
PLOT_PATH = ROOT / "tools" / "ir" / "cabinet_responses.png"

# One entry per cabinet: file stem, a short voicing, the parameters of the pieces above and the breakup seed.
CABINETS = [
    dict(name="ZVR_AmericanClassic", voicing="open-back 2x12, ceramic: deep but loose bass, scooped mids, "
                                             "glassy presence",
         speaker=(95.0, 1.2), open_back=85.0,
         peaks=[(500.0, 0.8, -4.0), (2500.0, 1.0, 5.0), (4500.0, 2.0, 4.0)],
         roll_off=[(6000.0, 6), (11000.0, 2)],
         combs=[(0.00011, 0.22), (0.0021, 0.08)],
         breakup=(6, 2.0), seed=1101),
    dict(name="ZVR_AmericanModern", voicing="closed-back 4x12, modern: tight bass thump, deep mid scoop, "
                                            "strong upper-mid bite",
         speaker=(82.0, 1.6), open_back=45.0,
         peaks=[(700.0, 0.9, -5.0), (2200.0, 1.2, 7.0), (4000.0, 2.5, 4.0)],
         roll_off=[(5200.0, 8), (10000.0, 2)],
         combs=[(0.00016, 0.25), (0.0033, 0.10)],
         breakup=(7, 2.5), seed=1102),
    dict(name="ZVR_BritClassic", voicing="closed-back 4x12, low-power British cones: firm bass, forward "
                                         "mids, early soft top",
         speaker=(100.0, 1.5), open_back=50.0,
         peaks=[(250.0, 1.0, -1.5), (1600.0, 0.9, 6.0), (3000.0, 2.0, 3.0)],
         roll_off=[(4600.0, 6), (9000.0, 2)],
         combs=[(0.00019, 0.20), (0.0027, 0.09)],
         breakup=(6, 2.0), seed=1103),
    dict(name="ZVR_TweedClassic", voicing="open-back 1x12, vintage alnico: thin, loose bass, warm broad "
                                          "mids, dark top",
         speaker=(115.0, 1.0), open_back=120.0,
         peaks=[(700.0, 0.7, 4.0), (2000.0, 1.2, 3.0)],
         roll_off=[(4200.0, 5), (8000.0, 2)],
         combs=[(0.00023, 0.18), (0.0017, 0.10)],
         breakup=(5, 1.8), seed=1104),
    dict(name="ZVR_VocsClassic", voicing="open-back 2x12, bright alnico: lean bass, hollow low mids, "
                                         "chiming upper presence",
         speaker=(105.0, 1.3), open_back=95.0,
         peaks=[(650.0, 1.0, -3.0), (3500.0, 1.2, 7.0), (5200.0, 2.5, 5.0)],
         roll_off=[(6800.0, 6), (12000.0, 2)],
         combs=[(0.00009, 0.24), (0.0024, 0.09)],
         breakup=(6, 2.2), seed=1105),
]


def speaker_hp(f, f0, q):
    x = f / f0
    return x * x / np.sqrt((1.0 - x * x) ** 2 + (x / q) ** 2)


def first_order_hp(f, fc):
    x = f / fc
    return x / np.sqrt(1.0 + x * x)


def peaking(f, fc, q, gain_db):
    """Analog peaking section (s^2 + s A w0/Q + w0^2) / (s^2 + s w0/(A Q) + w0^2), A = 10^(g/40)."""
    a = 10.0 ** (gain_db / 40.0)
    x = f / fc
    re = 1.0 - x * x
    num = re * re + (x * a / q) ** 2
    den = re * re + (x / (a * q)) ** 2
    return np.sqrt(num / den)


def butterworth_lp(f, fc, order):
    return 1.0 / np.sqrt(1.0 + (f / fc) ** (2 * order))


def comb(f, tau, a):
    return np.abs(1.0 + a * np.exp(-2j * np.pi * f * tau))


def breakup(f, count, max_db, seed):
    rng = np.random.default_rng(seed)
    centres = np.exp(rng.uniform(np.log(1200.0), np.log(7000.0), count))
    gains = rng.uniform(-max_db, max_db, count)
    qs = rng.uniform(4.0, 9.0, count)
    out = np.ones_like(f)
    for fc, g, q in zip(centres, gains, qs):
        out *= peaking(f, fc, q, g)
    return out


def design_magnitude(cab, f):
    mag = speaker_hp(f, *cab["speaker"]) * first_order_hp(f, cab["open_back"])
    for fc, q, g in cab["peaks"]:
        mag *= peaking(f, fc, q, g)
    for fc, order in cab["roll_off"]:
        mag *= butterworth_lp(f, fc, order)
    for tau, a in cab["combs"]:
        mag *= comb(f, tau, a)
    mag *= breakup(f, *cab["breakup"], cab["seed"])
    return mag


def minimum_phase(mag):
    """Minimum-phase impulse response of an rfft-grid magnitude, by folding the real cepstrum of log |H|."""
    log_mag = np.log(np.maximum(mag, 1e-7))
    cep = np.fft.irfft(log_mag, FFT_SIZE)
    fold = np.zeros(FFT_SIZE)
    fold[0] = cep[0]
    fold[1:FFT_SIZE // 2] = 2.0 * cep[1:FFT_SIZE // 2]
    fold[FFT_SIZE // 2] = cep[FFT_SIZE // 2]
    return np.fft.irfft(np.exp(np.fft.rfft(fold)), FFT_SIZE)


def gain_at(h, freq):
    n = np.arange(len(h))
    return abs(np.sum(h * np.exp(-2j * np.pi * freq * n / SAMPLE_RATE)))


def make_ir(cab):
    f = np.fft.rfftfreq(FFT_SIZE, 1.0 / SAMPLE_RATE)
    h = minimum_phase(design_magnitude(cab, f))[:NUM_SAMPLES].copy()
    h[-FADE_SAMPLES:] *= 0.5 * (1.0 + np.cos(np.pi * np.arange(1, FADE_SAMPLES + 1) / FADE_SAMPLES))
    h *= (1.0 / CAB_OUTPUT_GAIN) / gain_at(h, LEVEL_FREQUENCY)
    return h


def wav_bytes(samples):
    """Minimal canonical PCM WAV: 44-byte header, one channel, little-endian signed 24-bit samples."""
    ints = np.clip(np.round(samples * FULL_SCALE), -FULL_SCALE, FULL_SCALE - 1).astype(np.int32)
    data = ints.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    block_align = BITS // 8
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, SAMPLE_RATE, SAMPLE_RATE * block_align, block_align,
                                    BITS)
    header += b"data" + struct.pack("<I", len(data))
    return header + data


def read_wav(path):
    """Reads back a file written by wav_bytes, refusing anything but that exact layout."""
    raw = path.read_bytes()
    if raw[0:4] != b"RIFF" or raw[8:12] != b"WAVE" or raw[12:16] != b"fmt " or raw[36:40] != b"data":
        raise ValueError(f"{path.name}: not a canonical RIFF/WAVE file")
    riff_size, = struct.unpack("<I", raw[4:8])
    fmt = struct.unpack("<IHHIIHH", raw[16:36])
    data_size, = struct.unpack("<I", raw[40:44])
    if riff_size != len(raw) - 8 or data_size != len(raw) - 44:
        raise ValueError(f"{path.name}: chunk sizes do not match the file length")
    if fmt != (16, 1, 1, SAMPLE_RATE, SAMPLE_RATE * 3, 3, BITS):
        raise ValueError(f"{path.name}: format chunk {fmt} is not PCM mono 48 kHz 24 bit")
    b = np.frombuffer(raw[44:], dtype=np.uint8).reshape(-1, 3).astype(np.int32)
    ints = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
    ints = np.where(ints >= 1 << 23, ints - (1 << 24), ints)
    return ints / FULL_SCALE


def juce_normalised_level(h):
    """1 kHz gain after the convolution engine's own normalisation (L2 norm scaled to 0.125) and the 2.8."""
    return gain_at(h * 0.125 / math.sqrt(np.sum(h * h)), LEVEL_FREQUENCY) * CAB_OUTPUT_GAIN


def smoothed_db(h, freqs, fraction=6):
    spec = np.abs(np.fft.rfft(h, FFT_SIZE))
    grid = np.fft.rfftfreq(FFT_SIZE, 1.0 / SAMPLE_RATE)
    out = []
    half = 2.0 ** (0.5 / fraction)
    for fc in freqs:
        sel = (grid >= fc / half) & (grid <= fc * half)
        out.append(10.0 * np.log10(np.mean(spec[sel] ** 2) + 1e-30))
    return np.array(out)


def check(irs):
    """Verifies what the application relies on; raises on the first fault."""
    for cab in CABINETS:
        name, h = cab["name"], irs[cab["name"]]
        design = make_ir(cab)
        if len(h) != NUM_SAMPLES:
            raise ValueError(f"{name}: {len(h)} samples")
        if np.max(np.abs(h - design)) > 0.51 / FULL_SCALE:
            raise ValueError(f"{name}: file differs from the design by more than half a step: regenerate it")
        peak = np.max(np.abs(h))
        if not 0.05 < peak < 0.9:
            raise ValueError(f"{name}: peak {peak:.3f} outside 0.05 .. 0.9")
        level = gain_at(h, LEVEL_FREQUENCY) * CAB_OUTPUT_GAIN
        if abs(20.0 * math.log10(level)) > 0.05:
            raise ValueError(f"{name}: 1 kHz level x 2.8 is {level:.4f}, not 1")
        # Of all responses with one magnitude, the minimum-phase one has the most energy in every prefix. The
        # file's own stop band is 24-bit rounding noise, so the unrounded design is the one compared.
        mp = minimum_phase(np.abs(np.fft.rfft(design, FFT_SIZE)))[:NUM_SAMPLES]
        e_h, e_mp = np.cumsum(design * design), np.cumsum(mp * mp)
        if np.any(e_h < e_mp - 0.005 * e_mp[-1]):
            raise ValueError(f"{name}: energy is not front-loaded like a minimum-phase response")
        bands = smoothed_db(h, [110.0, 1000.0, 12000.0, 20.0])
        if not (bands[2] < bands[1] - 12.0 and bands[3] < bands[0] - 12.0):
            raise ValueError(f"{name}: missing the low or high roll-off ({np.round(bands, 1)})")
    names = list(irs)
    freqs = np.geomspace(80.0, 8000.0, 40)
    curves = {n: smoothed_db(irs[n], freqs) for n in names}
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            diff = np.max(np.abs(curves[a] - curves[b]))
            if diff < 3.0:
                raise ValueError(f"{a} and {b} differ by only {diff:.2f} dB")


def plot(irs):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(10, 5.5), dpi=100)
    grid = np.fft.rfftfreq(FFT_SIZE, 1.0 / SAMPLE_RATE)
    sel = (grid >= 20.0) & (grid <= 20000.0)
    for name, h in irs.items():
        db = 20.0 * np.log10(np.abs(np.fft.rfft(h * CAB_OUTPUT_GAIN, FFT_SIZE)) + 1e-12)
        ax.semilogx(grid[sel], db[sel], linewidth=1.1, label=name.removeprefix("ZVR_"))
    ax.set_xlim(20.0, 20000.0)
    ax.set_ylim(-60.0, 15.0)
    ax.set_xticks([20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000])
    ax.set_xticklabels(["20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"])
    ax.set_xlabel("frequency (Hz)")
    ax.set_ylabel("magnitude x 2.8 (dB)")
    ax.set_title("Factory cabinet impulse responses")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(loc="lower center")
    fig.tight_layout()
    fig.savefig(PLOT_PATH, metadata={"Software": None})
    plt.close(fig)


def main():
    if sys.argv[1:] == ["--check"]:
        irs = {c["name"]: read_wav(IR_DIR / f"{c['name']}.wav") for c in CABINETS}
    elif not sys.argv[1:]:
        IR_DIR.mkdir(parents=True, exist_ok=True)
        for cab in CABINETS:
            (IR_DIR / f"{cab['name']}.wav").write_bytes(wav_bytes(make_ir(cab)))
        irs = {c["name"]: read_wav(IR_DIR / f"{c['name']}.wav") for c in CABINETS}
        plot(irs)
    else:
        sys.exit(__doc__)
    check(irs)
    for name, h in irs.items():
        print(f"{name}: peak {np.max(np.abs(h)):.3f}, 1 kHz x 2.8 = {gain_at(h, LEVEL_FREQUENCY) * 2.8:.3f}, "
              f"after engine normalisation {juce_normalised_level(h):.3f}")
    print("all five impulse responses check out")


if __name__ == "__main__":
    main()
