#!/usr/bin/python3
"""Builds the user interface's icon font, resources/fonts/fontaudio.ttf, and its licence text.

Every icon of the interface is one private-use code point (U+F101 .. U+F134) of a TrueType (glyf) font. The
outlines are taken unchanged from Font Awesome 4.7 as Debian ships it (fonts-font-awesome, SIL OFL 1.1), looked up
by their Font Awesome icon names in the package's stylesheet. The two channel icons are a thin Font Awesome ring
with a bold digit from DejaVu Sans Bold (fonts-dejavu-core, Bitstream Vera licence, DejaVu changes public domain)
set inside it, because Font Awesome has no digits.

Usage: make_icon_font.py [--check]
  without arguments: writes resources/fonts/fontaudio.ttf and resources/fonts/fontaudio-LICENSE.txt, then checks
  --check: checks the committed font only (every code point mapped to a glyph with a non-empty outline).
"""

import re
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

ROOT = Path(__file__).resolve().parents[2]
OUT_FONT = ROOT / "resources" / "fonts" / "fontaudio.ttf"
OUT_LICENSE = ROOT / "resources" / "fonts" / "fontaudio-LICENSE.txt"

AWESOME_TTF = Path("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf")
AWESOME_CSS = Path("/usr/share/fonts-font-awesome/css/font-awesome.css")
AWESOME_COPYRIGHT = Path("/usr/share/doc/fonts-font-awesome/copyright")
DEJAVU_TTF = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
DEJAVU_COPYRIGHT = Path("/usr/share/doc/fonts-dejavu-core/copyright")

FAMILY = "VESKA Icons"
VERSION = "1.000"

# (code point, short name, Font Awesome icon, digit set inside it or None). The glyph is named
# "kwel-<1000 + index>_<short name>", index counting from U+F101.
ICONS = [
    (0xF101, "comp", "compress", None),
    (0xF102, "sync", "refresh", None),
    (0xF103, "power", "power-off", None),
    (0xF104, "delay_stereo", "clone", None),
    (0xF105, "rate", "tachometer", None),
    (0xF106, "digital_delay", "microchip", None),
    (0xF107, "prev", "chevron-left", None),
    (0xF108, "save", "floppy-o", None),
    (0xF109, "delete", "times", None),
    (0xF10A, "check", "check", None),
    (0xF10B, "tone", "sliders", None),
    (0xF10C, "low_pass", "level-down", None),
    (0xF10D, "room_reverb", "cube", None),
    (0xF10E, "delay_mono", "square-o", None),
    (0xF10F, "time_fx", "clock-o", None),
    (0xF110, "mute", "volume-off", None),
    (0xF111, "feedback", "repeat", None),
    (0xF112, "dynamic_control", "line-chart", None),
    (0xF113, "ir_menu", "bars", None),
    (0xF114, "treble", "sun-o", None),
    (0xF115, "mod_pre", "sign-in", None),
    (0xF116, "next", "chevron-right", None),
    (0xF117, "mod_post", "sign-out", None),
    (0xF118, "depth", "arrows-v", None),
    (0xF119, "audio_settings", "cog", None),
    (0xF11A, "volume_alt", "volume-down", None),
    (0xF11B, "search", "search", None),
    (0xF11C, "time_division", "hourglass-half", None),
    (0xF11D, "open_folder", "folder-open", None),
    (0xF11E, "bpm", "heartbeat", None),
    (0xF11F, "save_as", "pencil-square-o", None),
    (0xF120, "export", "share-square-o", None),
    (0xF121, "cab", "th-large", None),
    (0xF122, "copy_to_clipboard", "clipboard", None),
    (0xF123, "high_pass", "level-up", None),
    (0xF124, "modulations", "random", None),
    (0xF125, "volume", "volume-up", None),
    (0xF126, "gain", "fire", None),
    (0xF127, "threshold", "filter", None),
    (0xF128, "analog_delay", "film", None),
    (0xF129, "home", "home", None),
    (0xF12A, "tuner", "bullseye", None),
    (0xF12B, "manual_book", "book", None),
    (0xF12C, "ch_2", "circle-thin", "two"),
    (0xF12D, "od_switch", "toggle-on", None),
    (0xF12E, "ch_1", "circle-thin", "one"),
    (0xF130, "spillover", "tint", None),
    (0xF131, "question_mark", "question-circle", None),
    (0xF132, "input_mix", "adjust", None),
    (0xF133, "input_mono", "circle", None),
    (0xF134, "input_stereo", "columns", None),
]

# The digit fills this fraction of the ring's outer height, centred in the ring.
DIGIT_HEIGHT = 0.5


def glyph_name(code_point, short):
    return f"kwel-{1000 + code_point - 0xF101}_{short}"


def awesome_code_points():
    """Font Awesome icon name -> code point, from the stylesheet's `.fa-NAME:before { content: "\\fXXX"; }`."""
    css = AWESOME_CSS.read_text()
    names = {}
    for selectors, code in re.findall(r"((?:\.fa-[\w-]+:before,?\s*)+)\{\s*content:\s*\"\\(f[0-9a-f]+)\"", css):
        for name in re.findall(r"\.fa-([\w-]+):before", selectors):
            names[name] = int(code, 16)
    return names


def bounds(glyph_set, name):
    pen = BoundsPen(glyph_set)
    glyph_set[name].draw(pen)
    return pen.bounds


def build():
    awesome = TTFont(AWESOME_TTF)
    awesome_glyphs = awesome.getGlyphSet()
    awesome_cmap = awesome.getBestCmap()
    by_name = awesome_code_points()
    dejavu = TTFont(DEJAVU_TTF)
    dejavu_glyphs = dejavu.getGlyphSet()
    upm = awesome["head"].unitsPerEm

    glyphs, metrics, cmap, sources = {}, {}, {}, []
    glyph_order = [".notdef"]
    glyphs[".notdef"] = TTGlyphPen(None).glyph()
    metrics[".notdef"] = (upm // 2, 0)

    for code_point, short, icon, digit in ICONS:
        source = awesome_cmap[by_name[icon]]
        pen = TTGlyphPen(None)
        awesome_glyphs[source].draw(pen)
        if digit is not None:
            x0, y0, x1, y1 = bounds(awesome_glyphs, source)
            dx0, dy0, dx1, dy1 = bounds(dejavu_glyphs, digit)
            scale = DIGIT_HEIGHT * (y1 - y0) / (dy1 - dy0)
            offset_x = (x0 + x1) / 2 - scale * (dx0 + dx1) / 2
            offset_y = (y0 + y1) / 2 - scale * (dy0 + dy1) / 2
            dejavu_glyphs[digit].draw(TransformPen(pen, (scale, 0, 0, scale, offset_x, offset_y)))
        name = glyph_name(code_point, short)
        glyphs[name] = pen.glyph()
        metrics[name] = (awesome_glyphs[source].width, 0)
        glyph_order.append(name)
        cmap[code_point] = name
        sources.append((code_point, short, name, icon, digit))

    fb = FontBuilder(upm, isTTF=True)
    fb.setupGlyphOrder(glyph_order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    for name in glyph_order:
        glyphs[name].recalcBounds(fb.font["glyf"])
    fb.setupHorizontalMetrics({n: (w, fb.font["glyf"][n].xMin if fb.font["glyf"][n].numberOfContours else 0)
                               for n, (w, _) in metrics.items()})
    ascent, descent = awesome["hhea"].ascent, awesome["hhea"].descent
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    fb.setupNameTable({
        "copyright": "Icon outlines from Font Awesome 4.7 (Copyright Dave Gandy 2016, SIL Open Font License 1.1); "
                     "digits from DejaVu Sans Bold (Copyright (c) 2003 by Bitstream, Inc.; DejaVu changes are in "
                     "public domain).",
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"{FAMILY} Regular {VERSION}",
        "fullName": f"{FAMILY} Regular",
        "version": f"Version {VERSION}",
        "psName": FAMILY.replace(" ", "") + "-Regular",
        "licenseDescription": "This Font Software is licensed under the SIL Open Font License, Version 1.1; see "
                              "fontaudio-LICENSE.txt beside this file.",
        "licenseInfoURL": "https://openfontlicense.org",
    })
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, sTypoLineGap=0, usWinAscent=ascent,
                usWinDescent=-descent, fsType=0, achVendID="NONE", usFirstCharIndex=min(cmap),
                usLastCharIndex=max(cmap))
    fb.setupPost(keepGlyphNames=True)
    # A fixed stamp (2026-01-01, seconds since 1904) keeps the file byte-for-byte reproducible.
    fb.font["head"].created = fb.font["head"].modified = 3850070400
    fb.save(OUT_FONT)
    return sources


def licence_block(copyright_file, licence):
    """The text of a licence in a Debian machine-readable copyright file: the indented lines that follow a
    "License: <name>" line, without their indent."""
    lines = copyright_file.read_text().splitlines()
    for i, line in enumerate(lines):
        if line == f"License: {licence}" and i + 1 < len(lines) and lines[i + 1].startswith(" "):
            text = []
            for body in lines[i + 1:]:
                if not body.startswith(" "):
                    break
                text.append("" if body == " ." else body[1:])
            return "\n".join(text).strip() + "\n"
    raise ValueError(f"{copyright_file}: no text for {licence}")


def write_licence():
    text = f"""{FAMILY} (fontaudio.ttf) is generated by tools/icons/make_icon_font.py from two fonts that Debian ships.

1. Every icon outline comes unchanged from Font Awesome 4.7.0, Debian package fonts-font-awesome
   (file fontawesome-webfont.ttf), Copyright 2012-2018 Dave Gandy, licensed under the SIL Open Font License 1.1.
   The font as a whole is distributed under that licence. Its text, as given in
   /usr/share/doc/fonts-font-awesome/copyright:

{licence_block(AWESOME_COPYRIGHT, "OFL-1.1")}
2. The digits inside the two channel icons come from DejaVu Sans Bold 2.37, Debian package fonts-dejavu-core
   (file DejaVuSans-Bold.ttf). Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera is a
   trademark of Bitstream, Inc. DejaVu changes are in public domain. Its licence, as given in
   /usr/share/doc/fonts-dejavu-core/copyright:

{licence_block(DEJAVU_COPYRIGHT, "bitstream-vera")}"""
    OUT_LICENSE.write_text(text)


def check():
    """Every code point maps to its named glyph, and every such glyph has an outline with real area."""
    font = TTFont(OUT_FONT)
    if "glyf" not in font or "CFF " in font:
        raise ValueError("not a glyf-based TrueType font")
    cmap, glyf = font.getBestCmap(), font["glyf"]
    seen = set()
    for code_point, short, *_ in ICONS:
        name = cmap.get(code_point)
        if name != glyph_name(code_point, short):
            raise ValueError(f"U+{code_point:04X} maps to {name}, not {glyph_name(code_point, short)}")
        glyph = glyf[name]
        if glyph.numberOfContours <= 0 or glyph.xMax - glyph.xMin < 100 or glyph.yMax - glyph.yMin < 100:
            raise ValueError(f"U+{code_point:04X} {name} has no visible outline")
        seen.add(glyph.getCoordinates(glyf)[0].array.tobytes())
    if len(seen) != len(ICONS) or len(cmap) != len(ICONS):
        raise ValueError("icons share an outline, or the font maps code points outside the table")
    names = {n.nameID: n.toUnicode() for n in font["name"].names if n.platformID == 3}
    if names.get(1) != FAMILY:
        raise ValueError(f"family name is {names.get(1)!r}")


def main():
    if not sys.argv[1:]:
        OUT_FONT.parent.mkdir(parents=True, exist_ok=True)
        sources = build()
        write_licence()
        for code_point, short, name, icon, digit in sources:
            extra = f" + DejaVu Sans Bold '{digit}'" if digit else ""
            print(f"| U+{code_point:04X} | {short} | `{name}` | fa-{icon}{extra} |")
    elif sys.argv[1:] != ["--check"]:
        sys.exit(__doc__)
    check()
    print(f"{len(ICONS)} icons check out in {OUT_FONT.name}")


if __name__ == "__main__":
    main()
