#!/usr/bin/env python3
"""Writes fuzz_sfnt's seeds: small subsets of Debian TrueType fonts (the first glyphs of
each, with loca, glyf, hmtx and maxp cut to them and the other tables, the layout tables
among them, kept), one collection of two such subsets, and, where fonttools is at hand,
a subset of a Debian CFF font (its subroutines kept), the same subset CID-keyed, a
subset of a Debian CID-keyed CJK font and the built-in notdef font, whose bare CFF
tables go to the second directory when one is given.
Usage: sfnt_seeds.py <output dir> [<CFF dir>]."""
import os
import struct
import subprocess
import sys

FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf",
]
KEEP = {b"head", b"hhea", b"hmtx", b"maxp", b"loca", b"glyf", b"cmap", b"kern", b"OS/2", b"post", b"cvt ",
        b"fpgm", b"prep", b"hdmx", b"GSUB", b"GPOS", b"GDEF"}


def tables_of(data):
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = data[offset:offset + length]
    return tables


def subset(data, glyphs):
    t = {tag: body for tag, body in tables_of(data).items() if tag in KEEP}
    long_loca = struct.unpack(">h", t[b"head"][50:52])[0]
    width = 4 if long_loca else 2
    offsets = [struct.unpack(">I" if long_loca else ">H", t[b"loca"][i * width:(i + 1) * width])[0]
               * (1 if long_loca else 2) for i in range(glyphs + 1)]
    t[b"glyf"] = t[b"glyf"][:offsets[-1]]
    t[b"loca"] = t[b"loca"][:(glyphs + 1) * width]
    metrics = min(struct.unpack(">H", t[b"hhea"][34:36])[0], glyphs)
    t[b"hmtx"] = t[b"hmtx"][:4 * metrics + 2 * (glyphs - metrics)]
    t[b"hhea"] = t[b"hhea"][:34] + struct.pack(">H", metrics)
    t[b"maxp"] = t[b"maxp"][:4] + struct.pack(">H", glyphs) + t[b"maxp"][6:]
    if b"kern" in t and len(t[b"kern"]) > 4096:
        del t[b"kern"]
    return t


def directory(tables, base):
    head = struct.pack(">IHHHH", 0x00010000, len(tables), 0, 0, 0)
    body = b""
    records = b""
    at = base + 12 + 16 * len(tables)
    for tag in sorted(tables):
        data = tables[tag]
        records += struct.pack(">4sIII", tag, 0, at + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return head + records, body


def single(tables):
    dir_bytes, body = directory(tables, 0)
    return dir_bytes + body


CFF_FONT = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
# A CID-keyed font as Debian ships it, of which the subset takes a spread of glyphs
# (Latin, kana, Han) of the first face, its FDArray, FDSelect and subroutines kept.
CJK_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
CJK_GLYPHS = list(range(40)) + list(range(1400, 1420)) + list(range(20000, 20040))
# Arguments: input, output, face number, glyph ids separated by commas.
SUBSET = """
import sys
from fontTools import subset
from fontTools.ttLib import TTFont
options = subset.Options()
options.desubroutinize = False
options.notdef_outline = True
options.name_IDs = []
font = TTFont(sys.argv[1], fontNumber=int(sys.argv[3]), lazy=True)
subsetter = subset.Subsetter(options)
subsetter.populate(gids=[int(g) for g in sys.argv[4].split(",")])
subsetter.subset(font)
font.save(sys.argv[2])
"""

# The same subset made CID-keyed: glyphs renamed to CIDs, the Private DICT moved into two
# FDs, and a format 3 FDSelect giving each half of the glyphs its own FD.
CID_CONVERT = """
import io
import sys
from fontTools.ttLib import TTFont
from fontTools.cffLib import FDArrayIndex, FontDict, FDSelect
f = TTFont(sys.argv[1])
for tag in ("GSUB", "GPOS", "GDEF", "kern"):
    if tag in f:
        del f[tag]
cff = f["CFF "].cff
top = cff[0]
order = f.getGlyphOrder()
n = len(order)
new = [".notdef"] + ["cid%05d" % i for i in range(1, n)]
rename = dict(zip(order, new))
cs = top.CharStrings
cs.charStrings = {rename[k]: v for k, v in cs.charStrings.items()}
top.charset = new
f["hmtx"].metrics = {rename[k]: v for k, v in f["hmtx"].metrics.items()}
for table in f["cmap"].tables:
    table.cmap = {c: rename[g] for c, g in table.cmap.items()}
f.setGlyphOrder(new)
fdarray = FDArrayIndex()
fdarray.strings = cff.strings
for i in range(2):
    fd = FontDict()
    fd.Private = top.Private
    fdarray.append(fd)
top.ROS = ("Adobe", "Identity", 0)
top.CIDCount = n
top.FDArray = fdarray
select = FDSelect()
select.format = 3
select.gidArray = [i * 2 // n for i in range(n)]
top.FDSelect = select
del top.rawDict["Private"]
del top.Private
f.save(sys.argv[2])
"""


def fonttools_python():
    """A Python that can import fontTools: this one, or the system's."""
    for python in (sys.executable, "/usr/bin/python3"):
        if python and subprocess.run([python, "-c", "import fontTools"], capture_output=True).returncode == 0:
            return python
    return None


def cff_seeds(out, cff_out):
    python = fonttools_python()
    if not python:
        return
    if os.path.exists(CFF_FONT):
        subset_path = os.path.join(out, "NimbusSans-subset.otf")
        subprocess.run([python, "-c", SUBSET, CFF_FONT, subset_path, "0", ",".join(map(str, range(48)))],
                       check=True)
        subprocess.run([python, "-c", CID_CONVERT, subset_path, os.path.join(out, "NimbusSans-cid.otf")],
                       check=True)
    if os.path.exists(CJK_FONT):
        subprocess.run([python, "-c", SUBSET, CJK_FONT, os.path.join(out, "NotoSansCJK-subset.otf"), "0",
                        ",".join(map(str, CJK_GLYPHS))], check=True)
    here = os.path.dirname(os.path.abspath(__file__))
    notdef = subprocess.run([python, "-c", "import sys; sys.path.insert(0, sys.argv[1]); import notdef_font;"
                             "sys.stdout.buffer.write(notdef_font.build())",
                             os.path.join(here, "..", "tools", "fonts")], capture_output=True, check=True)
    with open(os.path.join(out, "notdef.otf"), "wb") as f:
        f.write(notdef.stdout)
    if not cff_out:
        return
    os.makedirs(cff_out, exist_ok=True)
    for name in ("NimbusSans-subset.otf", "NimbusSans-cid.otf", "NotoSansCJK-subset.otf", "notdef.otf"):
        path = os.path.join(out, name)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            tables = tables_of(f.read())
        if b"CFF " in tables:
            with open(os.path.join(cff_out, name.replace(".otf", ".cff")), "wb") as f:
                f.write(tables[b"CFF "])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    subsets = []
    for path in FONTS:
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            tables = subset(f.read(), 40)
        subsets.append(tables)
        with open(os.path.join(out, os.path.basename(path)), "wb") as f:
            f.write(single(tables))
    if len(subsets) >= 2:
        # A collection: the header, both directories, then both faces' tables; table
        # offsets count from the start of the file.
        first, second = subsets[0], subsets[1]
        header = 12 + 8
        dir1_len = 12 + 16 * len(first)
        dir2_len = 12 + 16 * len(second)
        _, body1 = directory(first, 0)
        d1, body1 = directory(first, header + dir1_len + dir2_len - 12 - 16 * len(first))
        d2, body2 = directory(second, header + dir1_len + dir2_len + len(body1) - 12 - 16 * len(second))
        data = struct.pack(">4sIIII", b"ttcf", 0x00010000, 2, header, header + dir1_len) + d1 + d2 + body1 + body2
        with open(os.path.join(out, "collection.ttc"), "wb") as f:
            f.write(data)
    cff_seeds(out, sys.argv[2] if len(sys.argv) > 2 else None)


if __name__ == "__main__":
    main()
