#!/usr/bin/python3
"""Authors the built-in notdef font with fonttools and writes it as C++ source.

The font is an OpenType font with CFF outlines and one glyph, a rectangle with crossing
diagonals, at 1000 units per em; its family is "NotDef" and its font name
"NotDefNormal". The engine embeds the bytes (text/layout/fonts/NotdefFont.cpp), so
nothing of fonttools is needed to build or run it:

    python3 tools/fonts/notdef_font.py > text/layout/fonts/NotdefFont.cpp
"""

import io
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables  # noqa: F401  (registers the table classes)

ADVANCE = 500
LEFT, RIGHT, BOTTOM, TOP = 50, 450, 0, 700
FRAME = 50   # width of the rectangle's sides
STROKE = 50  # horizontal width of a diagonal where it meets the frame


def notdef_charstring():
    pen = T2CharStringPen(ADVANCE, None)
    # The outer rectangle, counter-clockwise.
    pen.moveTo((LEFT, BOTTOM))
    pen.lineTo((RIGHT, BOTTOM))
    pen.lineTo((RIGHT, TOP))
    pen.lineTo((LEFT, TOP))
    pen.closePath()
    # The inside less the two diagonals: four clockwise triangles.
    l, r, b, t = LEFT + FRAME, RIGHT - FRAME, BOTTOM + FRAME, TOP - FRAME
    cx, cy = (l + r) // 2, (b + t) // 2
    s = STROKE
    dy = (t - b) * s // (r - l)  # vertical width of a diagonal where it meets a side
    for triangle in (
        [(l + s, b), (cx, cy - dy), (r - s, b)],  # bottom
        [(r, b + dy), (cx + s, cy), (r, t - dy)],  # right
        [(r - s, t), (cx, cy + dy), (l + s, t)],  # top
        [(l, t - dy), (cx - s, cy), (l, b + dy)],  # left
    ):
        pen.moveTo(triangle[0])
        for point in triangle[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.getCharString()


def build():
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder([".notdef"])
    fb.setupCharacterMap({})
    fb.setupCFF("NotDefNormal", {"FamilyName": "NotDef", "FullName": "NotDef"},
                {".notdef": notdef_charstring()}, {})
    fb.setupHorizontalMetrics({".notdef": (ADVANCE, LEFT)})
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupOS2(sTypoAscender=880, sTypoDescender=-120, usWinAscent=880, usWinDescent=120)
    fb.setupPost(keepGlyphNames=False)
    fb.setupVerticalMetrics({".notdef": (1000, 880 - TOP)})
    fb.setupVerticalHeader(ascent=500, descent=-500)
    vorg = newTable("VORG")
    vorg.majorVersion, vorg.minorVersion = 1, 0
    vorg.defaultVertOriginY = 880
    vorg.VOriginRecords = {}
    vorg.numVertOriginYMetrics = 0
    fb.font["VORG"] = vorg
    if "name" in fb.font:
        del fb.font["name"]
    # Fixed dates, so that the bytes are the same on every run.
    fb.updateHead(created=0, modified=0)
    fb.font.recalcTimestamp = False
    out = io.BytesIO()
    fb.font.save(out)
    return out.getvalue()


def main():
    data = build()
    rows = []
    for i in range(0, len(data), 16):
        rows.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
    sys.stdout.write(
        "// The built-in notdef font: an OpenType font with CFF outlines and one glyph, a\n"
        "// rectangle with crossing diagonals. Written by tools/fonts/notdef_font.py.\n\n"
        "#include \"text/layout/fonts/NotdefFont.h\"\n\n"
        "namespace coreplayer {\n\n"
        "namespace {\n\n"
        "// clang-format off\n"
        "constexpr uint8_t kNotdefFontBytes[%d] = {\n%s\n};\n"
        "// clang-format on\n\n"
        "}  // namespace\n\n"
        "const uint8_t* notdefFontData() {\n    return kNotdefFontBytes;\n}\n\n"
        "uint32_t notdefFontLength() {\n    return sizeof kNotdefFontBytes;\n}\n\n"
        "}  // namespace coreplayer\n" % (len(data), "\n".join(rows)))


if __name__ == "__main__":
    main()
