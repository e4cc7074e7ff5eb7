#!/usr/bin/python3
"""Builds the factory presets resources/presets/*.xml from their readable sources tools/presets/src/*.xml.

Each source is a pretty-printed parameter-state document (root "VESKA_STATE" with "cab_IRid" and "verId", one
PARAM child per parameter); comments describe the sound and are dropped. The output is the framework's binary XML
form, byte for byte what juce::AudioProcessor::copyXmlToBinary writes for the same element:

    "VC2!" | n as 32-bit little-endian | n bytes of UTF-8 text | NUL

the text being the XML declaration, one blank, and the root element on one line with its attributes in source
order and the PARAM children in ascending byte-wise order of their IDs (the order the parameter state creates).

Every source is checked against the parameter table before anything is written: all 85 IDs exactly once, each
with a value inside its range on the 0.01 grid (0.0 or 1.0 for switches), "verId" "1.4.0" and a "cab_IRid" that
names one of the factory impulse responses.

    /usr/bin/python3 tools/presets/make_presets.py          # rebuild the resources, then check them
    /usr/bin/python3 tools/presets/make_presets.py --check  # check the committed resources only
"""

import struct
import sys
import xml.etree.ElementTree as ET
from decimal import Decimal
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SOURCES = ROOT / "tools" / "presets" / "src"
OUTPUT = ROOT / "resources" / "presets"

PRESETS = ["Bluesy_Solo", "Default", "Dynamic_Overdrive", "Eighties_Vibez", "Funky_Clean", "Hard_Rock_Lead",
           "Hard_Rock_Rhythm", "Heavy_Crunch", "Jazz_Clean", "Modern_Metal", "Rhytm_and_Lead", "Very_Clean"]
FACTORY_IRS = ["ZVR_AmericanClassic.wav", "ZVR_AmericanModern.wav", "ZVR_BritClassic.wav", "ZVR_TweedClassic.wav",
               "ZVR_VocsClassic.wav"]

# (id, minimum, maximum) of every number; switches have None.
def _table():
    t = [("inputGaindB", -20, 20), ("outputGaindB", -20, 20), ("fxVisible", 0, 3), ("isTunerMuted", None, None),
         ("tunerPitch", 432, 445), ("isDynControlOn", None, None), ("dynBal", 0, 1), ("dynSmooth", 0, 1)]
    slot_ranges = [(0, 1), (-12, 12), (0, 1), (-12, 12), (0, 1), (0, 1), (0, 1), (0, 1), (0, 1), (0, 1)]
    for i, (lo, hi) in enumerate(slot_ranges):
        t += [(f"isDynOn_{i}", None, None), (f"dynRhytmVal_{i}", lo, hi), (f"dynLeadVal_{i}", lo, hi)]
    t += [("isLowCutOn", None, None), ("lowCutFreq", 50, 150), ("isHighCutOn", None, None),
          ("highCutFreq", 6000, 20000), ("isGateOn", None, None), ("gateThreshold", -90, -40),
          ("isCompOn", None, None), ("compCompression", 0, 1), ("isOverdriveOn", None, None), ("odDrive", 0, 1),
          ("odTone", 0, 1), ("odLevel", 0, 1), ("isAmpOn", None, None), ("ch1orCh2", None, None)]
    for ch in (1, 2):
        t += [(f"gain_{ch}", 0, 1), (f"volume_{ch}", -12, 12), (f"treble_{ch}", -9, 9), (f"middle_{ch}", -9, 9),
              (f"bass_{ch}", -9, 9)]
    t += [("isCabOn", None, None), ("isChorusOn", None, None), ("isChorusMonoStereo", 0, 2), ("chorusLevel", 0, 1),
          ("chorusRate", 0, 1), ("chorusDepth", 0, 1), ("isPhaserOn", None, None), ("isPhaserMonoStereo", 0, 2),
          ("phaserLevel", 0, 1), ("phaserRate", 0, 1), ("phaserDepth", 0, 1), ("isDelayOn", None, None),
          ("isDelaySyncOn", None, None), ("isDelayDigitalAnalog", None, None), ("isDelayMonoStereo", None, None),
          ("isDelaySpillOverOn", None, None), ("delayLevel", 0, 1), ("delayFeedback", 0, 1),
          ("delayTimeDivision", 0, 14), ("delayBpm", 40, 180), ("isReverbOn", None, None),
          ("isReverbSpillOverOn", None, None), ("reverbLevel", 0, 1)]
    return t

PARAMETERS = _table()
assert len(PARAMETERS) == 85


def fail(message):
    sys.exit(f"make_presets: {message}")


def escape(text):
    # The framework's attribute escaping for the characters a preset can hold.
    out = []
    for c in text:
        if c == "&":
            out.append("&amp;")
        elif c == '"':
            out.append("&quot;")
        elif c == "<":
            out.append("&lt;")
        elif c == ">":
            out.append("&gt;")
        elif ord(c) < 32:
            out.append(f"&#{ord(c)};")
        else:
            out.append(c)
    return "".join(out)


def check(name, root):
    if root.tag != "VESKA_STATE":
        fail(f"{name}: root tag {root.tag!r}")
    if list(root.attrib) != ["cab_IRid", "verId"]:
        fail(f"{name}: root attributes must be cab_IRid, verId")
    if root.get("verId") != "1.4.0":
        fail(f"{name}: verId {root.get('verId')!r}")
    if root.get("cab_IRid") not in FACTORY_IRS:
        fail(f"{name}: cab_IRid {root.get('cab_IRid')!r} is no factory impulse response")
    values = {}
    for child in root:
        if child.tag != "PARAM" or list(child.attrib) != ["id", "value"] or len(child):
            fail(f"{name}: every child must be <PARAM id=... value=.../>")
        pid = child.get("id")
        if pid in values:
            fail(f"{name}: {pid} twice")
        values[pid] = child.get("value")
    for pid, lo, hi in PARAMETERS:
        if pid not in values:
            fail(f"{name}: {pid} missing")
        v = Decimal(values[pid])
        if lo is None:
            if v not in (0, 1):
                fail(f"{name}: switch {pid} = {values[pid]}")
        elif not (lo <= v <= hi) or (v - lo) % Decimal("0.01") != 0:
            fail(f"{name}: {pid} = {values[pid]} outside {lo} .. {hi} or off the 0.01 grid")
    unknown = set(values) - {p for p, _, _ in PARAMETERS}
    if unknown:
        fail(f"{name}: unknown IDs {sorted(unknown)}")


def build(name):
    root = ET.parse(SOURCES / f"{name}.xml").getroot()
    check(name, root)
    children = sorted(root, key=lambda c: c.get("id").encode("utf-8"))
    text = '<?xml version="1.0" encoding="UTF-8"?> <VESKA_STATE'
    text += "".join(f' {k}="{escape(v)}"' for k, v in root.attrib.items()) + ">"
    text += "".join(f'<PARAM id="{escape(c.get("id"))}" value="{escape(c.get("value"))}"/>' for c in children)
    text += "</VESKA_STATE>"
    body = text.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(body)) + body + b"\0"


def main():
    check_only = "--check" in sys.argv[1:]
    built = {name: build(name) for name in PRESETS}
    if not check_only:
        OUTPUT.mkdir(parents=True, exist_ok=True)
        for name, data in built.items():
            (OUTPUT / f"{name}.xml").write_bytes(data)
    stale = [n for n, data in built.items() if not (OUTPUT / f"{n}.xml").is_file()
             or (OUTPUT / f"{n}.xml").read_bytes() != data]
    if stale:
        fail(f"resources differ from their sources: {', '.join(stale)}")
    for name, data in built.items():
        print(f"{name}.xml: {len(data)} bytes")


if __name__ == "__main__":
    main()
