#!/usr/bin/python3
"""Matches the factory presets' output levels to the loudness target, through their readable sources.

Each round builds resources/presets from tools/presets/src (make_presets.py) and measures every preset with the C++
tool veska_preset_loudness (reading the files just built) on each section of the calibration DI (make_level_di.py:
single notes, strummed chords and a lead line, from three synthesis methods, written to a scratch folder). A preset's
level differs a little from one section to the next (a clean preset follows the pick's attack, a compressed or
distorted one holds it down), and one volume moves all sections alike, so each preset is moved by the difference
between its target and the middle of its lowest and highest section: the worst section then lies as close to the
target as one volume can bring it. Targets: -18 LUFS, -16.5 LUFS for a preset whose name says it is a lead
(Hard_Rock_Lead). The level is the selected amplifier channel's volume ("volume_1" or "volume_2"), and, when the
dynamic control moves that volume, the rhythm and lead values of its slot by the same amount; the volume sits after
the network, so the loudness follows it dB for dB. Rounds stop when every preset is within 0.05 LU (or after four).
Default keeps its level (the tool reports it as "level kept"): it is what a new processor plays, the guitar through a
clean channel at about its own level. The held-out DI (tools/presets/heldout, drawn from other seeds) is left to
the test.

    /usr/bin/python3 tools/presets/calibrate_levels.py [--tool build/release/tools/veska_preset_loudness]

Rebuild the project afterwards so the program embeds the new presets.
"""

import argparse
import re
import subprocess
import sys
import tempfile
from decimal import Decimal
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SOURCES = ROOT / "tools" / "presets" / "src"
OUTPUT = ROOT / "resources" / "presets"
sys.path.insert(0, str(ROOT / "tools" / "presets"))
import make_level_di  # noqa: E402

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


def measure_one(tool, di):
    """{preset: (LUFS, true peak, target)} of the tool on one DI file, with the presets just built."""
    run = subprocess.run(["unshare", "-n", "bash", "-c", 'ip link set lo up && exec "$@"', "-", tool, str(di),
                          str(OUTPUT)], capture_output=True, text=True)
    if run.returncode == 2:
        sys.exit(f"calibrate_levels: {tool} failed:\n{run.stderr[-2000:]}")
    rows = {}
    for line in run.stdout.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 4 and cells[1].lstrip("-").replace(".", "").isdigit():
            target = cells[3].split()[0]
            rows[cells[0]] = (float(cells[1]), float(cells[2]), None if target == "level" else float(target))
    return rows


def measure(tool, folder):
    """{preset: {section: (LUFS, true peak, target)}} over the sections of the DI in `folder`."""
    subprocess.run([sys.executable, str(ROOT / "tools" / "presets" / "make_presets.py")], check=True,
                   stdout=subprocess.DEVNULL)
    rows = {}
    for section in make_level_di.SECTIONS:
        for name, row in measure_one(tool, Path(folder) / f"{section}.wav").items():
            rows.setdefault(name, {})[section] = row
    return rows


def table(rows):
    head = " | ".join(f"{s}: LUFS | {s}: true peak" for s in make_level_di.SECTIONS)
    lines = [f"| preset | {head} | matched to |", "|---" * (2 + 2 * len(make_level_di.SECTIONS)) + "|"]
    for name, sections in rows.items():
        cells = " | ".join(f"{lufs:.1f} | {peak:.1f}" for lufs, peak, _ in sections.values())
        target = next(iter(sections.values()))[2]
        lines.append(f"| {name} | {cells} | {'level kept' if target is None else f'{target:.1f}'} |")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default=str(ROOT / "build" / "release" / "tools" / "veska_preset_loudness"))
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        for name, data in make_level_di.make("calibration").items():
            (Path(folder) / name).write_bytes(data)
        for round_ in range(1, 5):
            rows = measure(args.tool, folder)
            moves = {}
            for name, sections in rows.items():
                levels = [lufs for lufs, _, _ in sections.values()]
                target = next(iter(sections.values()))[2]
                if target is None:
                    continue
                ids = level_ids((SOURCES / f"{name}.xml").read_text())
                delta = Decimal(f"{target - 0.5 * (min(levels) + max(levels)):.2f}")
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
            rows = measure(args.tool, folder)
    print(table(rows), end="")


if __name__ == "__main__":
    main()
