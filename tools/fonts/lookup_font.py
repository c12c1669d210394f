#!/usr/bin/python3
"""Builds the layout lookups' test font: empty TrueType glyphs in a fixed order and the
GSUB, GPOS and GDEF tables that fonttools' feature compiler makes of a feature file.

    lookup_font.py <feature file> <output font>

Glyph ids: .notdef 0, a 1, b 2, c 3, d 4, e 5, f 6, i 7, x 8, y 9, f_i 10, a.alt1 11,
a.alt2 12, acute 13, grave 14. Letters advance 500 units, the two marks 0. The lookups
of the features ss06 (GSUB) and ss15 (GPOS) are stored as extension lookups, whatever
the feature file says (not every fonttools version honours its useExtension).
"""

import sys

from fontTools.feaLib.builder import addOpenTypeFeatures
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import otTables

GLYPHS = [".notdef", "a", "b", "c", "d", "e", "f", "i", "x", "y", "f_i", "a.alt1", "a.alt2",
          "acute", "grave"]
MARKS = {"acute", "grave"}
EXTENDED = {"GSUB": ("ss06", 7, otTables.ExtensionSubst), "GPOS": ("ss15", 9, otTables.ExtensionPos)}


def store_as_extensions(font):
    for tag, (feature, extension_type, extension) in EXTENDED.items():
        table = font[tag].table
        for record in table.FeatureList.FeatureRecord:
            if record.FeatureTag != feature:
                continue
            for index in record.Feature.LookupListIndex:
                lookup = table.LookupList.Lookup[index]
                wrapped = []
                for subtable in lookup.SubTable:
                    outer = extension()
                    outer.Format = 1
                    outer.ExtensionLookupType = lookup.LookupType
                    outer.ExtSubTable = subtable
                    wrapped.append(outer)
                lookup.LookupType = extension_type
                lookup.SubTable = wrapped


def main(features, output):
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(GLYPHS)
    builder.setupCharacterMap({ord(name): name for name in GLYPHS if len(name) == 1})
    builder.setupGlyf({name: TTGlyphPen(None).glyph() for name in GLYPHS})
    builder.setupHorizontalMetrics({name: (0 if name in MARKS else 500, 0) for name in GLYPHS})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Lookups", "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    addOpenTypeFeatures(builder.font, features)
    store_as_extensions(builder.font)
    builder.save(output)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
