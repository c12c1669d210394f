#!/usr/bin/env python3
"""Writes seeds for fuzz_tt_program: for each Debian TrueType font its fpgm and prep
with the instructions of a few of its glyphs, in the target's layout (a switch byte, the
two 16-bit program lengths, fpgm, prep, the glyph program)."""
import os
import struct
import sys

FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf",
]


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    found = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        found[tag.decode("latin-1")] = data[offset:offset + length]
    return found


def glyph_programs(t, wanted):
    long_offsets = struct.unpack(">h", t["head"][50:52])[0] == 1
    loca, glyf = t["loca"], t["glyf"]
    step = 4 if long_offsets else 2
    programs = []
    for glyph in range(len(loca) // step - 1):
        if long_offsets:
            start, end = struct.unpack(">II", loca[glyph * 4:glyph * 4 + 8])
        else:
            start, end = (2 * v for v in struct.unpack(">HH", loca[glyph * 2:glyph * 2 + 4]))
        if end - start < 12:
            continue
        contours = struct.unpack(">h", glyf[start:start + 2])[0]
        if contours <= 0:
            continue
        at = start + 10 + 2 * contours
        length = struct.unpack(">H", glyf[at:at + 2])[0]
        if length:
            programs.append(glyf[at + 2:at + 2 + length])
        if len(programs) == wanted:
            break
    return programs


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for path in FONTS:
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            t = tables(f.read())
        fpgm, prep = t.get("fpgm", b""), t.get("prep", b"")
        name = os.path.splitext(os.path.basename(path))[0]
        for i, program in enumerate(glyph_programs(t, 4)):
            for switches in (0, 1):
                seed = bytes([switches]) + struct.pack(">HH", len(fpgm), len(prep)) + fpgm + prep + program
                with open(os.path.join(out, "%s-%d-%d" % (name, i, switches)), "wb") as f:
                    f.write(seed)


if __name__ == "__main__":
    main()
