#!/usr/bin/python3
"""Train one amplifier channel model (LSTM 2 -> 20, dense 20 -> 1, residual).

The network sees the DI after the model's fixed shaping stage plus the gain
knob value (0..1) as conditioning, and learns the reference amplifier's output
before its closing 20 Hz high-pass; the application applies the same high-pass
after the network, so validation compares high-passed network output with the
reference amplifier's full output.

Training: truncated back-propagation through time over segments (zero state,
1000 samples of warm-up without gradient, then one Adam step per 2048 samples
with the state carried on), loss = error-to-signal ratio after 1 - 0.85 z^-1
pre-emphasis, cosine learning-rate decay, gradient-norm clipping. Fully
deterministic for a given --seed and --data-seed (one torch thread,
deterministic algorithms).

Usage:
  /usr/bin/python3 tools/amp/train_amp.py --channel 1 --seed 1 --epochs 30 --out DIR
Writes DIR/ch{c}_s{seed}.json (best validation model, AmpModelJson) and a log;
after every epoch also DIR/ch{c}_s{seed}_e{epoch}.json (that epoch's model, for
the held-out comparison) and DIR/ch{c}_s{seed}.ckpt, from which --resume goes on
with the same command as if it had never stopped.
"""

import argparse
import math
import os
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ampmodel  # noqa: E402
import material  # noqa: E402
import reference_amp  # noqa: E402

TRAIN_DATA_SEED = 20261226
VALID_DATA_SEED = 777002
VALID_GAINS = (0.0, 0.5, 1.0)


class AmpNet(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.rec = torch.nn.LSTM(2, 20, batch_first=True)
        self.lin = torch.nn.Linear(20, 1)

    def forward(self, x, state=None):
        h, state = self.rec(x, state)
        return x[..., 0] + self.lin(h)[..., 0], state


def train_gains(count, seed):
    """Knob values of the training clips: 0, 0.5 and 1 in turn for half of them,
    uniform on 0..1 for the other half."""
    rng = np.random.default_rng(seed + 1)
    fixed = [0.0, 0.5, 1.0]
    return np.array([fixed[(i // 2) % 3] if i % 2 == 0 else rng.uniform(0.0, 1.0) for i in range(count)])


def make_set(channel, di, gains):
    shaped = np.stack([ampmodel.shape(c) for c in di])
    target = np.stack([reference_amp.process_pre(c, g, channel) for c, g in zip(di, gains)]).astype(np.float32)
    return shaped, target


def esr_loss(pred, target, energy, power=1.0):
    """Mean over the batch of each segment's error energy per sample over that
    segment's own signal energy per sample (both after pre-emphasis), so a quiet
    segment counts as much as a loud one. With a power above 1, the power mean of
    the segments' ratios, which weighs the worst segments more."""
    pe = pred[:, 1:] - ampmodel.PRE_EMPHASIS * pred[:, :-1]
    pt = target[:, 1:] - ampmodel.PRE_EMPHASIS * target[:, :-1]
    seg = torch.mean((pe - pt) ** 2, dim=1) / energy
    if power == 1.0:
        return torch.mean(seg)
    return torch.mean(seg ** power) ** (1.0 / power)


def segment_energy(target):
    """Pre-emphasised signal energy per sample of each segment, with a floor of
    1e-4 of the batch's mean so nearly silent segments cannot blow up the loss."""
    pt = target[:, 1:] - ampmodel.PRE_EMPHASIS * target[:, :-1]
    e = torch.mean(pt ** 2, dim=1)
    return torch.clamp(e, min=float(torch.mean(e)) * 1e-4 + 1e-12)


def validate(net, shaped, target, gains, bands):
    """ESR per knob value of the model's final output (network + 20 Hz
    high-pass) against the reference amplifier's output."""
    with torch.no_grad():
        cond = torch.tensor(gains, dtype=torch.float32)[:, None, None].expand(-1, shaped.shape[1], 1)
        x = torch.cat([torch.from_numpy(shaped)[..., None], cond], dim=-1)
        out, _ = net(x)
    hp = ampmodel.output_highpass
    out = hp(out.numpy())
    ref = hp(target)
    result = {}
    for band in material.BAND_NAMES:
        for g in VALID_GAINS:
            idx = [i for i, (v, b) in enumerate(zip(gains, bands)) if v == g and b == band]
            result[(band, g)] = ampmodel.esr(out[idx], ref[idx])
    return result


def validation_set(seed, seconds, generators):
    """One clip per generator, band and knob value, at a level drawn in the band."""
    rng = np.random.default_rng(seed)
    rngs = {g: np.random.default_rng(seed + 1 + list(material.GENERATORS).index(g)) for g in generators}
    di, gains, bands = [], [], []
    for gen in generators:
        for band, (lo, hi) in material.BANDS.items():
            for g in VALID_GAINS:
                di.append(material.at_level(material.unit_phrase(gen, rngs[gen], seconds), rng.uniform(lo, hi)))
                gains.append(g)
                bands.append(band)
    return np.stack(di), np.array(gains), bands


def state_dict_numpy(net):
    return {k: v.detach().numpy().copy() for k, v in net.state_dict().items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--channel", type=int, required=True, choices=(1, 2))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--data-seed", type=int, default=TRAIN_DATA_SEED)
    ap.add_argument("--clips", type=int, default=48)
    ap.add_argument("--clip-seconds", type=float, default=4.0)
    ap.add_argument("--segment", type=int, default=24000)
    ap.add_argument("--warm-up", type=int, default=1000)
    ap.add_argument("--chunk", type=int, default=2048)
    ap.add_argument("--batch", type=int, default=40)
    ap.add_argument("--epochs", type=int, default=30)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--lr-end", type=float, default=1e-4)
    ap.add_argument("--validate-every", type=int, default=2)
    ap.add_argument("--max-updates", type=int, default=0, help="stop early (trial runs)")
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--init", help="start from this model file instead of a random initialisation")
    ap.add_argument("--generators", default=",".join(material.GENERATORS),
                    help="DI generators of the training and validation material, comma-separated")
    ap.add_argument("--band-weights", default=",".join(f"{material.TRAIN_WEIGHTS[b]:g}" for b in material.BAND_NAMES),
                    help="shares of the training clips per band (" + ", ".join(material.BAND_NAMES) + ")")
    ap.add_argument("--boosted-range", help="LO,HI: the training clips' boosted levels drawn from this part of the "
                    "band (dBFS) instead of all of it")
    ap.add_argument("--resume", action="store_true", help="go on from DIR/ch{c}_s{seed}.ckpt if it exists")
    ap.add_argument("--loss-power", type=float, default=1.0,
                    help="power mean of the segments' ESR (1: their mean; higher weighs the worst ones more)")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    torch.use_deterministic_algorithms(True)
    os.makedirs(args.out, exist_ok=True)
    tag = f"ch{args.channel}_s{args.seed}"
    checkpoint = os.path.join(args.out, tag + ".ckpt")
    resuming = args.resume and os.path.exists(checkpoint)
    log = open(os.path.join(args.out, tag + ".log"), "a" if resuming else "w")
    generators = tuple(args.generators.split(","))
    shares = [float(w) for w in args.band_weights.split(",")]
    if len(shares) != len(material.BAND_NAMES) or min(shares) < 0 or sum(shares) <= 0:
        sys.exit(f"--band-weights takes {len(material.BAND_NAMES)} shares: " + ", ".join(material.BAND_NAMES))
    weights = {b: w / sum(shares) for b, w in zip(material.BAND_NAMES, shares)}
    ranges = {}
    if args.boosted_range:
        band_lo, band_hi = material.BANDS["boosted"]
        try:
            lo, hi = (float(v) for v in args.boosted_range.split(","))
        except ValueError:
            lo = hi = float("nan")
        if not band_lo <= lo < hi <= band_hi:
            sys.exit(f"--boosted-range takes LO,HI within {band_lo:g},{band_hi:g}")
        ranges["boosted"] = (lo, hi)
    if not args.loss_power > 0:
        sys.exit("--loss-power takes a number above 0")
    unknown = [g for g in generators if g not in material.GENERATORS]
    if unknown:
        sys.exit(f"unknown generator {unknown[0]}; known: {', '.join(material.GENERATORS)}")

    def say(text):
        line = f"{time.strftime('%H:%M:%S')} {text}"
        print(line, flush=True)
        log.write(line + "\n")
        log.flush()

    t0 = time.time()
    gains = train_gains(args.clips, args.data_seed)
    di, train_bands = material.training_clips(args.data_seed, args.clips, args.clip_seconds, generators,
                                                  weights, ranges)
    shaped, target = make_set(args.channel, di, gains)
    v_di, valid_gains, valid_bands = validation_set(VALID_DATA_SEED, 1.5, generators)
    v_shaped, v_target = make_set(args.channel, v_di, valid_gains)
    say(f"{tag}: training bands " + " ".join(f"{b} {train_bands.count(b)}" for b in material.BAND_NAMES))
    say(f"{tag}: data ready in {time.time() - t0:.1f} s, {shaped.size / 48000:.0f} s of training audio")

    # Segments: (clip, start) pairs covering every clip.
    seg = args.segment
    starts = [(c, s) for c in range(shaped.shape[0]) for s in range(0, shaped.shape[1] - seg + 1, seg)]
    inputs = np.stack([shaped, np.repeat(gains[:, None], shaped.shape[1], axis=1).astype(np.float32)], axis=-1)

    net = AmpNet()
    if args.init:
        start = ampmodel.read_model(args.init)
        net.load_state_dict({k: torch.from_numpy(np.array(v)) for k, v in start.items()})
    opt = torch.optim.Adam(net.parameters(), lr=args.lr)
    batches_per_epoch = math.ceil(len(starts) / args.batch)
    chunks = (seg - args.warm_up) // args.chunk
    total_updates = args.epochs * batches_per_epoch * chunks
    rng = np.random.default_rng(args.seed)
    best = (float("inf"), None, None)
    update = 0
    first_epoch = 1
    if resuming:
        saved = torch.load(checkpoint)
        net.load_state_dict(saved["net"])
        opt.load_state_dict(saved["opt"])
        rng.bit_generator.state = saved["rng"]
        torch.set_rng_state(saved["torch_rng"])
        update, first_epoch = saved["update"], saved["epoch"] + 1
        best = (saved["best_score"], saved["best_epoch"], saved["best_state"])
        say(f"{tag}: resumed after epoch {saved['epoch']}, update {update}")
    for epoch in range(first_epoch, args.epochs + 1):
        order = rng.permutation(len(starts))
        losses = []
        for b in range(batches_per_epoch):
            pick = [starts[i] for i in order[b * args.batch:(b + 1) * args.batch]]
            x = torch.from_numpy(np.stack([inputs[c, s:s + seg] for c, s in pick]))
            y = torch.from_numpy(np.stack([target[c, s:s + seg] for c, s in pick]))
            energy = segment_energy(y[:, args.warm_up:])
            with torch.no_grad():
                _, state = net(x[:, :args.warm_up])
            for k in range(chunks):
                lo = args.warm_up + k * args.chunk
                lr = args.lr_end + 0.5 * (args.lr - args.lr_end) * (1 + math.cos(math.pi * update / total_updates))
                for group in opt.param_groups:
                    group["lr"] = lr
                pred, state = net(x[:, lo:lo + args.chunk], state)
                loss = esr_loss(pred, y[:, lo:lo + args.chunk], energy, args.loss_power)
                opt.zero_grad()
                loss.backward()
                torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
                opt.step()
                state = tuple(s.detach() for s in state)
                losses.append(loss.item())
                update += 1
            if args.max_updates and update >= args.max_updates:
                break
        msg = f"{tag} epoch {epoch} updates {update} lr {lr:.2e} train ESR {np.mean(losses):.4f}"
        if epoch % args.validate_every == 0 or epoch == args.epochs or args.max_updates and update >= args.max_updates:
            v = validate(net, v_shaped, v_target, valid_gains, valid_bands)
            score = max(v.values())
            msg += f" valid worst {score:.4f} " + " ".join(
                f"{b[0]}{g:g}={e:.4f}" for (b, g), e in v.items())
            if score < best[0]:
                best = (score, epoch, state_dict_numpy(net))
                ampmodel.write_model(os.path.join(args.out, tag + ".json"), best[2])
                msg += " *"
        say(msg + f" ({time.time() - t0:.0f} s)")
        ampmodel.write_model(os.path.join(args.out, f"{tag}_e{epoch}.json"), state_dict_numpy(net))
        # Written aside and moved over, so a run stopped while saving resumes from the epoch before.
        torch.save({"net": net.state_dict(), "opt": opt.state_dict(), "rng": rng.bit_generator.state,
                    "torch_rng": torch.get_rng_state(), "update": update, "epoch": epoch, "best_score": best[0],
                    "best_epoch": best[1], "best_state": best[2]}, checkpoint + ".tmp")
        os.replace(checkpoint + ".tmp", checkpoint)
        if args.max_updates and update >= args.max_updates:
            break
    say(f"{tag}: best worst-gain validation ESR {best[0]:.4f} at epoch {best[1]}, {time.time() - t0:.0f} s")


if __name__ == "__main__":
    main()
