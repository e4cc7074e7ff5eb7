#!/usr/bin/python3
"""Matches the factory presets' output levels to the loudness target, through their readable sources.

Each round builds resources/presets from tools/presets/src (make_presets.py), measures every preset on
tools/presets/loudness_di.wav with the C++ tool veska_preset_loudness (reading the files just built), and moves
each preset's level by the difference to its target: -18 LUFS, -16.5 LUFS for a preset whose name says it is a
lead (Hard_Rock_Lead). The level is the selected amplifier channel's volume ("volume_1" or "volume_2"), and, when
the dynamic control moves that volume, the rhythm and lead values of its slot by the same amount; the volume sits
after the network, so the loudness follows it dB for dB. Rounds stop when every preset is within 0.05 LU of its
target (or after four). A preset with the amplifier off would have no level of its own: it would pass the DI, whose
level is chosen to meet the target (make_loudness_di.py).

    /usr/bin/python3 tools/presets/calibrate_levels.py [--tool build/release/tools/veska_preset_loudness]

Rebuild the project afterwards so the program embeds the new presets.
"""

import argparse
import re
import subprocess
import sys
from decimal import Decimal
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SOURCES = ROOT / "tools" / "presets" / "src"
OUTPUT = ROOT / "resources" / "presets"
DI = ROOT / "tools" / "presets" / "loudness_di.wav"
VOLUME_SLOT = {1: 1, 2: 3}  # dynamic-control slot of volume_1 and volume_2
VOLUME_RANGE = (Decimal("-12"), Decimal("12"))


def value(text, pid):
    m = re.search(rf'<PARAM id="{pid}" value="([^"]*)"/>', text)
    if m is None:
        sys.exit(f"calibrate_levels: {pid} missing")
    return Decimal(m.group(1))


def set_value(text, pid, v):
    formatted = f"{v:.2f}".rstrip("0")
    formatted += "0" if formatted.endswith(".") else ""
    return re.sub(rf'(<PARAM id="{pid}" value=")[^"]*("/>)', rf"\g<1>{formatted}\g<2>", text)


def level_ids(text):
    """The IDs that set this preset's output level, or [] when the amplifier is off."""
    if value(text, "isAmpOn") == 0:
        return []
    channel = 2 if value(text, "ch1orCh2") != 0 else 1
    ids = [f"volume_{channel}"]
    slot = VOLUME_SLOT[channel]
    if value(text, "isDynControlOn") != 0 and value(text, f"isDynOn_{slot}") != 0:
        ids += [f"dynRhytmVal_{slot}", f"dynLeadVal_{slot}"]
    return ids


def measure(tool):
    subprocess.run([sys.executable, str(ROOT / "tools" / "presets" / "make_presets.py")], check=True,
                   stdout=subprocess.DEVNULL)
    run = subprocess.run(["unshare", "-n", "bash", "-c", 'ip link set lo up && exec "$@"', "-", tool, str(DI),
                          str(OUTPUT)], capture_output=True, text=True)
    if run.returncode == 2:
        sys.exit(f"calibrate_levels: {tool} failed:\n{run.stderr[-2000:]}")
    rows = {}
    for line in run.stdout.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 4 and cells[1].lstrip("-").replace(".", "").isdigit():
            rows[cells[0]] = (float(cells[1]), float(cells[2]), float(cells[3].split()[0]))
    return run.stdout, rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default=str(ROOT / "build" / "release" / "tools" / "veska_preset_loudness"))
    args = ap.parse_args()
    for round_ in range(1, 5):
        table, rows = measure(args.tool)
        moves = {}
        for name, (lufs, _peak, target) in rows.items():
            text = (SOURCES / f"{name}.xml").read_text()
            ids = level_ids(text)
            delta = Decimal(f"{target - lufs:.2f}")
            if ids and abs(delta) > Decimal("0.05"):
                moves[name] = (ids, delta)
        print(f"round {round_}: " + (", ".join(f"{n} {d:+}" for n, (_, d) in moves.items()) or "all matched"))
        if not moves:
            break
        for name, (ids, delta) in moves.items():
            path = SOURCES / f"{name}.xml"
            text = path.read_text()
            for pid in ids:
                v = value(text, pid) + delta
                if not VOLUME_RANGE[0] <= v <= VOLUME_RANGE[1]:
                    sys.exit(f"calibrate_levels: {name}: {pid} would leave its range ({v})")
                text = set_value(text, pid, v)
            path.write_text(text)
    else:
        table, rows = measure(args.tool)
    print(table, end="")


if __name__ == "__main__":
    main()
