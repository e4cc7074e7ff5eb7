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
Writes DIR/ch{c}_s{seed}.json (best validation model, AmpModelJson) and a log.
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
import di_synth  # noqa: E402
import reference_amp  # noqa: E402

TRAIN_DATA_SEED = 20261221
VALID_DATA_SEED = 777001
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


def make_set(channel, seed, count, seconds, gains):
    di = di_synth.clips(seed, count, seconds)
    shaped = np.stack([ampmodel.shape(c) for c in di])
    target = np.stack([reference_amp.process_pre(c, g, channel) for c, g in zip(di, gains)]).astype(np.float32)
    return shaped, target


def esr_loss(pred, target):
    pe = pred[:, 1:] - ampmodel.PRE_EMPHASIS * pred[:, :-1]
    pt = target[:, 1:] - ampmodel.PRE_EMPHASIS * target[:, :-1]
    return torch.sum((pe - pt) ** 2) / (torch.sum(pt ** 2) + 1e-10)


def validate(net, shaped, target, gains):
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
    for g in VALID_GAINS:
        idx = [i for i, v in enumerate(gains) if v == g]
        result[g] = ampmodel.esr(out[idx], ref[idx])
    return result


def state_dict_numpy(net):
    return {k: v.detach().numpy().copy() for k, v in net.state_dict().items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--channel", type=int, required=True, choices=(1, 2))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--data-seed", type=int, default=TRAIN_DATA_SEED)
    ap.add_argument("--clips", type=int, default=40)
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
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    torch.use_deterministic_algorithms(True)
    os.makedirs(args.out, exist_ok=True)
    tag = f"ch{args.channel}_s{args.seed}"
    log = open(os.path.join(args.out, tag + ".log"), "w")

    def say(text):
        line = f"{time.strftime('%H:%M:%S')} {text}"
        print(line, flush=True)
        log.write(line + "\n")
        log.flush()

    t0 = time.time()
    gains = train_gains(args.clips, args.data_seed)
    shaped, target = make_set(args.channel, args.data_seed, args.clips, args.clip_seconds, gains)
    valid_gains = np.repeat(np.array(VALID_GAINS), 2)
    v_shaped, v_target = make_set(args.channel, VALID_DATA_SEED, len(valid_gains), 2.5, valid_gains)
    say(f"{tag}: data ready in {time.time() - t0:.1f} s, {shaped.size / 48000:.0f} s of training audio")

    # Segments: (clip, start) pairs covering every clip.
    seg = args.segment
    starts = [(c, s) for c in range(shaped.shape[0]) for s in range(0, shaped.shape[1] - seg + 1, seg)]
    inputs = np.stack([shaped, np.repeat(gains[:, None], shaped.shape[1], axis=1).astype(np.float32)], axis=-1)

    net = AmpNet()
    opt = torch.optim.Adam(net.parameters(), lr=args.lr)
    batches_per_epoch = math.ceil(len(starts) / args.batch)
    chunks = (seg - args.warm_up) // args.chunk
    total_updates = args.epochs * batches_per_epoch * chunks
    rng = np.random.default_rng(args.seed)
    best = (float("inf"), None, None)
    update = 0
    for epoch in range(1, args.epochs + 1):
        order = rng.permutation(len(starts))
        losses = []
        for b in range(batches_per_epoch):
            pick = [starts[i] for i in order[b * args.batch:(b + 1) * args.batch]]
            x = torch.from_numpy(np.stack([inputs[c, s:s + seg] for c, s in pick]))
            y = torch.from_numpy(np.stack([target[c, s:s + seg] for c, s in pick]))
            with torch.no_grad():
                _, state = net(x[:, :args.warm_up])
            for k in range(chunks):
                lo = args.warm_up + k * args.chunk
                lr = args.lr_end + 0.5 * (args.lr - args.lr_end) * (1 + math.cos(math.pi * update / total_updates))
                for group in opt.param_groups:
                    group["lr"] = lr
                pred, state = net(x[:, lo:lo + args.chunk], state)
                loss = esr_loss(pred, y[:, lo:lo + args.chunk])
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
            v = validate(net, v_shaped, v_target, valid_gains)
            score = max(v.values())
            msg += " valid " + " ".join(f"g{g:g}={e:.4f}" for g, e in v.items())
            if score < best[0]:
                best = (score, epoch, state_dict_numpy(net))
                ampmodel.write_model(os.path.join(args.out, tag + ".json"), best[2])
                msg += " *"
        say(msg + f" ({time.time() - t0:.0f} s)")
        if args.max_updates and update >= args.max_updates:
            break
    say(f"{tag}: best worst-gain validation ESR {best[0]:.4f} at epoch {best[1]}, {time.time() - t0:.0f} s")


if __name__ == "__main__":
    main()
