#!/usr/bin/python3
"""Measures candidate models of one channel on the held-out sets with the application's own C++ model
(veska_esr_check) and compares each, band by band, with a baseline (by default the committed models).

For every set and band the figure is the worst of the three knob values, as the Measured ESR tables in
tools/README.md compare them. A candidate "beats" the baseline when it is lower on every band of every set (an equal figure, to the table's four
decimals, does not count).

  /usr/bin/python3 tools/amp/rank_candidates.py --heldout /tmp/heldout --channel 2 DIR/ch2_s3_e*.json

With --heldout given twice (the held-out draw and a second one, make_heldout.py --seeds), the bands of both count:
1:loop quiet is the first draw's, 2:loop quiet the second's.

Prints one line per candidate (bands beaten, worst quiet-to-hot figure, worst boosted figure per set) and, with
--table, the candidate's full table as veska_esr_check prints it.
"""

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def measure(tool, heldout, model_dir):
    """{(set, band): [six values: channel 1 at knob 0, 0.5, 1, then channel 2]} and the table's text."""
    run = subprocess.run([str(tool), str(heldout), str(model_dir)], capture_output=True, text=True)
    if run.returncode == 2:
        sys.exit(f"rank_candidates: {tool} could not read the material or the models:\n{run.stderr}")
    rows = {}
    for line in run.stdout.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 8 and re.match(r"^[0-9.]+", cells[2]):
            rows[(cells[0], cells[1])] = [float(c.split()[0]) for c in cells[2:]]
    if not rows:
        sys.exit(f"rank_candidates: no table from {tool}")
    return rows, run.stdout


def worst_per_band(rows, channel):
    lo = 3 * (channel - 1)
    return {key: max(values[lo:lo + 3]) for key, values in rows.items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--heldout", required=True, action="append",
                    help="the folder make_heldout.py --out wrote; given again (a second draw), a candidate has to beat "
                    "the baseline on every band of each")
    ap.add_argument("--channel", type=int, required=True, choices=(1, 2))
    ap.add_argument("--baseline", default=str(ROOT / "resources" / "models"),
                    help="folder with VESKA_CH_1.json and VESKA_CH_2.json to compare with")
    ap.add_argument("--tool", default=str(ROOT / "build" / "release" / "tools" / "veska_esr_check"))
    ap.add_argument("--table", action="store_true", help="print each candidate's full table too")
    ap.add_argument("models", nargs="+")
    args = ap.parse_args()

    # Bands are keyed (draw, set, band); with one draw its number is left out of the names.
    def where(draw, s):
        return s if len(args.heldout) == 1 else f"{draw + 1}:{s}"

    def name(draw, s, b):
        return f"{where(draw, s)} {b}"

    def short(draw, s, b):
        return f"{s[0]}{b[0]}" if len(args.heldout) == 1 else f"{draw + 1}{s[0]}{b[0]}"

    def worst_of_all(model_dir):
        worst, tables = {}, []
        for draw, heldout in enumerate(args.heldout):
            rows, table = measure(args.tool, heldout, model_dir)
            worst.update({(draw, s, b): v for (s, b), v in worst_per_band(rows, args.channel).items()})
            tables.append(table)
        return worst, "\n".join(tables)

    base, _ = worst_of_all(args.baseline)
    other = f"VESKA_CH_{3 - args.channel}.json"
    print("baseline: " + " ".join(f"{short(*key)}={v:.4f}" for key, v in base.items()))
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copy(Path(args.baseline) / other, Path(scratch) / other)
        for model in args.models:
            shutil.copy(model, Path(scratch) / f"VESKA_CH_{args.channel}.json")
            worst, table = worst_of_all(scratch)
            beaten = [key for key in base if worst[key] < base[key]]
            # The table has four decimals: an equal figure is a tie, not a gain.
            lost = ", ".join(f"{name(*key)} {worst[key]:.4f}{'=' if worst[key] == base[key] else '>'}{base[key]:.4f}"
                             for key in base if key not in beaten)
            low = max(v for (d, s, b), v in worst.items() if b != "boosted")
            boosted = " ".join(f"{where(d, s)} {v:.4f}" for (d, s, b), v in worst.items() if b == "boosted")
            verdict = "beats every band" if len(beaten) == len(base) else f"loses {lost}"
            print(f"{model}: {len(beaten)}/{len(base)} bands, quiet-hot worst {low:.4f}, boosted {boosted}; {verdict}",
                  flush=True)
            if args.table:
                print(table)


if __name__ == "__main__":
    main()
