#!/usr/bin/python3
"""Plots training curves from train_amp.py logs: the training loss per epoch and, per level band, the validation
ESR (worst of the three knob values) at every validation.

Usage: /usr/bin/python3 tools/amp/plot_training.py --out tools/amp/training_curves.png LABEL=LOG [LABEL=LOG ...]
"""

import argparse
import re

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

BANDS = {"q": "quiet", "n": "normal", "h": "hot", "b": "boosted"}


def parse(path):
    train, valid = [], {b: [] for b in BANDS}
    for line in open(path):
        m = re.search(r"epoch (\d+) .*train ESR ([0-9.]+)", line)
        if not m:
            continue
        epoch = int(m.group(1))
        train.append((epoch, float(m.group(2))))
        for b in BANDS:
            vals = [float(v) for v in re.findall(rf" {b}[0-9.]+=([0-9.]+)", line)]
            if vals:
                valid[b].append((epoch, max(vals)))
    return train, valid


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("runs", nargs="+")
    args = ap.parse_args()
    fig, axes = plt.subplots(1, 5, figsize=(20, 4.2), sharex=True)
    for run in args.runs:
        label, path = run.split("=", 1)
        train, valid = parse(path)
        line, = axes[0].semilogy(*zip(*train), label=label)
        for ax, b in zip(axes[1:], BANDS):
            if valid[b]:
                ax.semilogy(*zip(*valid[b]), color=line.get_color(), marker=".", label=label)
    axes[0].set_title("training loss (segment-normalised ESR)")
    for ax, b in zip(axes[1:], BANDS):
        ax.set_title(f"validation, {BANDS[b]} band (worst knob)")
        for target, style in ((0.02, ":"), (0.03, "--")):
            ax.axhline(target, color="grey", linestyle=style, linewidth=0.8)
    for ax in axes:
        ax.set_xlabel("epoch")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(args.out, dpi=80)


if __name__ == "__main__":
    main()
