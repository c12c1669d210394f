#!/usr/bin/env python3
"""Writes the text layout library's Unicode property tables.

Reads the Debian unicode-data files (/usr/share/unicode by default) and writes
text/layout/UnicodeTableData.inc: one sorted range array per property, each entry
start << 8 | value, covering every code point from 0 (a range lasts until the next
entry's start), plus the mirroring pairs and the paired brackets. The enumerations
written here must match text/layout/UnicodeProperties.h.

Usage: write_unicode_tables.py [unicode-data-dir] [output]
"""
import os
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
    os.path.dirname(__file__), "..", "..", "text", "layout", "UnicodeTableData.inc")
MAX = 0x110000

BIDI = ["L", "R", "AL", "EN", "ES", "ET", "AN", "CS", "NSM", "BN", "B", "S", "WS", "ON",
        "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"]
LINE = ["OP", "CL", "CP", "QU", "GL", "NS", "EX", "SY", "IS", "PR", "PO", "NU", "ID", "AL",
        "HL", "IN", "HY", "BB", "B2", "BA", "ZW", "CM", "WJ", "H2", "H3", "JL", "CB", "JV",
        "JT", "RI", "EB", "EM", "ZWJ", "AI", "BK", "CJ", "CR", "LF", "NL", "SA", "SG", "SP",
        "XX", "OPW"]
GRAPHEME = ["Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator", "Prepend",
            "SpacingMark", "L", "V", "T", "LV", "LVT"]
WORD = ["Other", "CR", "LF", "Newline", "Extend", "ZWJ", "Regional_Indicator", "Format",
        "Katakana", "Hebrew_Letter", "ALetter", "Single_Quote", "Double_Quote", "MidNumLet",
        "MidLetter", "MidNum", "Numeric", "ExtendNumLet", "WSegSpace"]
# Script codes 1-65 in the order of their four-letter codes; newer scripts follow.
SCRIPT_ORDER = ["Arab", "Armn", "Bali", "Beng", "Bopo", "Brai", "Bugi", "Buhd", "Cans", "Cher",
                "Copt", "Cprt", "Cyrl", "Deva", "Dsrt", "Ethi", "Geor", "Glag", "Goth", "Grek",
                "Gujr", "Guru", "Hang", "Hani", "Hano", "Hebr", "Hira", "Hrkt", "Ital", "Kana",
                "Khar", "Khmr", "Knda", "Laoo", "Latn", "Limb", "Linb", "Mlym", "Mong", "Mymr",
                "Nkoo", "Ogam", "Orya", "Osma", "Phag", "Phnx", "Runr", "Shaw", "Sinh", "Sylo",
                "Syrc", "Tagb", "Tale", "Talu", "Taml", "Telu", "Tfng", "Tglg", "Thaa", "Thai",
                "Tibt", "Ugar", "Xpeo", "Xsux", "Yiii"]
# Common and inherited characters share one code.
SCRIPT_COMMON = SCRIPT_INHERITED = 254


def fields(name):
    with open(os.path.join(UCD, name), encoding="utf-8") as f:
        for line in f:
            missing = line.startswith("# @missing:")
            if missing:
                line = line[len("# @missing:"):]
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = [p.strip() for p in line.split(";")]
            a, _, b = parts[0].partition("..")
            yield int(a, 16), int(b or a, 16), parts[1:], missing


def fill(values, name, mapping, default):
    for a, b, rest, missing in fields(name):
        v = mapping(rest[0])
        if v is None:
            continue
        for c in range(a, b + 1):
            values[c] = v


def ranges(values):
    out = []
    last = None
    for c, v in enumerate(values):
        if v != last:
            out.append(c << 8 | v)
            last = v
    return out


def bidi_values():
    values = [0] * MAX
    # Default classes of unassigned code points.
    for a, b, cls in [(0x0590, 0x05FF, "R"), (0x07C0, 0x085F, "R"), (0xFB1D, 0xFB4F, "R"),
                      (0x10800, 0x10CFF, "R"), (0x10D40, 0x10EBF, "R"), (0x10F00, 0x10F2F, "R"),
                      (0x10F70, 0x10FFF, "R"), (0x1E800, 0x1EC6F, "R"), (0x1ECC0, 0x1ECFF, "R"),
                      (0x1ED50, 0x1EDFF, "R"), (0x1EF00, 0x1EFFF, "R"), (0x0600, 0x07BF, "AL"),
                      (0x0860, 0x08FF, "AL"), (0xFB50, 0xFDCF, "AL"), (0xFDF0, 0xFDFF, "AL"),
                      (0xFE70, 0xFEFF, "AL"), (0x10D00, 0x10D3F, "AL"), (0x10EC0, 0x10EFF, "AL"),
                      (0x10F30, 0x10F6F, "AL"), (0x1EC70, 0x1ECBF, "AL"), (0x1ED00, 0x1ED4F, "AL"),
                      (0x1EE00, 0x1EEFF, "AL"), (0x20A0, 0x20CF, "ET")]:
        for c in range(a, b + 1):
            values[c] = BIDI.index(cls)
    for a, b, rest, missing in fields("DerivedCoreProperties.txt"):
        if rest[0] == "Default_Ignorable_Code_Point":
            for c in range(a, b + 1):
                values[c] = BIDI.index("BN")
    for c in list(range(0xFDD0, 0xFDF0)) + [p * 0x10000 + x for p in range(17) for x in (0xFFFE, 0xFFFF)]:
        values[c] = BIDI.index("BN")
    first = None
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            p = line.split(";")
            c = int(p[0], 16)
            v = BIDI.index(p[4])
            if p[1].endswith("First>"):
                first = c
                continue
            start = first if p[1].endswith("Last>") else c
            first = None
            for x in range(start, c + 1):
                values[x] = v
    return values


def general_category_zs():
    out = []
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            p = line.split(";")
            if p[2] == "Zs":
                out.append(int(p[0], 16))
    return out


def general_categories():
    gc = {}
    first = None
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            p = line.split(";")
            c = int(p[0], 16)
            if p[1].endswith("First>"):
                first = c
                continue
            for x in range(first if p[1].endswith("Last>") else c, c + 1):
                gc[x] = p[2]
            first = None
    return gc


def line_values():
    values = [LINE.index("XX")] * MAX
    fill(values, "LineBreak.txt", lambda v: LINE.index(v) if v in LINE else None, None)
    # Complex-context marks are combining marks; opening punctuation of East Asian width
    # F, W or H has a class of its own (it does not join a preceding letter or number).
    gc = general_categories()
    for c in range(MAX):
        if values[c] == LINE.index("SA") and gc.get(c) in ("Mn", "Mc"):
            values[c] = LINE.index("CM")
    for a, b, rest, missing in fields("EastAsianWidth.txt"):
        if missing or rest[0] not in ("F", "W", "H"):
            continue
        for c in range(a, b + 1):
            if values[c] == LINE.index("OP"):
                values[c] = LINE.index("OPW")
    return values


def grapheme_values():
    values = [0] * MAX
    fill(values, "auxiliary/GraphemeBreakProperty.txt", lambda v: GRAPHEME.index(v), None)
    # Hangul syllables are typed arithmetically by the lookup.
    for c in range(0xAC00, 0xD7A4):
        values[c] = 0
    return values


def word_values():
    values = [0] * MAX
    fill(values, "auxiliary/WordBreakProperty.txt", lambda v: WORD.index(v), None)
    return values


def script_values():
    aliases = {}
    with open(os.path.join(UCD, "PropertyValueAliases.txt"), encoding="utf-8") as f:
        for line in f:
            p = [x.strip() for x in line.split("#", 1)[0].split(";")]
            if len(p) >= 3 and p[0] == "sc":
                aliases[p[2]] = p[1]
    codes = {short: i + 1 for i, short in enumerate(SCRIPT_ORDER)}
    newer = sorted(s for s in aliases.values() if s not in codes and s not in ("Zyyy", "Zinh", "Zzzz"))
    for i, short in enumerate(newer):
        codes[short] = 66 + i
    codes["Zyyy"] = SCRIPT_COMMON
    codes["Zinh"] = SCRIPT_INHERITED
    codes["Zzzz"] = SCRIPT_COMMON
    assert max(v for k, v in codes.items() if k not in ("Zyyy", "Zinh", "Zzzz")) < 253
    values = [SCRIPT_COMMON] * MAX
    fill(values, "Scripts.txt", lambda v: codes[aliases[v]], None)
    return values


JOINING = ["U", "D", "T", "C", "L", "R"]
ORIENTATION = ["R", "U", "Tr", "Tu"]


def joining_values():
    values = [0] * MAX
    fill(values, "extracted/DerivedJoiningType.txt", lambda v: JOINING.index(v) if v in JOINING else None, None)
    return values


def ignorable_values():
    values = [0] * MAX
    for a, b, rest, missing in fields("DerivedCoreProperties.txt"):
        if rest[0] == "Default_Ignorable_Code_Point":
            for c in range(a, b + 1):
                values[c] = 1
    return values


def orientation_values():
    # R 0, U 1, Tr 2, Tu 3: upright are U and Tu.
    values = [0] * MAX
    fill(values, "VerticalOrientation.txt", lambda v: ORIENTATION.index(v), None)
    return values


INDIC_BLOCKS = [(0x0900, 0x0DFF), (0x1780, 0x17FF)]
INDIC_SYLLABIC = {"Consonant": 1, "Consonant_Dead": 1, "Consonant_With_Stacker": 1, "Consonant_Prefixed": 1,
                  "Consonant_Preceding_Repha": 1, "Consonant_Succeeding_Repha": 1, "Consonant_Subjoined": 1,
                  "Consonant_Medial": 1, "Consonant_Final": 1, "Consonant_Head_Letter": 1,
                  "Consonant_Initial_Postfixed": 1, "Consonant_Placeholder": 1, "Virama": 2,
                  "Invisible_Stacker": 2, "Pure_Killer": 2, "Vowel_Independent": 3, "Vowel_Dependent": 4,
                  "Nukta": 5, "Bindu": 6, "Visarga": 6, "Tone_Mark": 6, "Cantillation_Mark": 6,
                  "Syllable_Modifier": 6, "Gemination_Mark": 6, "Register_Shifter": 6, "Consonant_Killer": 6}
INDIC_POSITION = {"Left": 0, "Visual_Order_Left": 0, "Right": 1, "Top": 2, "Bottom": 3, "Overstruck": 2,
                  "Left_And_Right": 1, "Top_And_Right": 1, "Bottom_And_Right": 1, "Top_And_Bottom_And_Right": 1,
                  "Top_And_Left_And_Right": 1, "Top_And_Bottom": 3, "Top_And_Left": 2,
                  "Top_And_Bottom_And_Left": 3, "Bottom_And_Left": 3}
# Consonants with reph (bit 4), below-base (bit 5) and post-base (bit 6) forms.
INDIC_CONSONANT_FORMS = {0x0930: 0x7, 0x09B0: 0x7, 0x0A30: 0x2, 0x0AB0: 0x7, 0x0B30: 0x7, 0x0C30: 0x7,
                         0x0CB0: 0x7, 0x0D30: 0x7, 0x0DBB: 0x1}


def in_indic_blocks(c):
    return any(a <= c <= b for a, b in INDIC_BLOCKS)


def indic_decompositions():
    out = {}
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            p = line.split(";")
            c = int(p[0], 16)
            parts = p[5].split()
            if in_indic_blocks(c) and len(parts) == 2 and not parts[0].startswith("<"):
                out[c] = (int(parts[0], 16), int(parts[1], 16))
    return out


def indic_values():
    values = [0] * MAX
    position = {}
    for a, b, rest, missing in fields("IndicPositionalCategory.txt"):
        for c in range(a, b + 1):
            position[c] = rest[0]
    split = indic_decompositions()
    for a, b, rest, missing in fields("IndicSyllabicCategory.txt"):
        category = INDIC_SYLLABIC.get(rest[0])
        for c in range(a, b + 1):
            if not category or not in_indic_blocks(c):
                continue
            v = category
            if category in (4, 5, 6) and position.get(c) in INDIC_POSITION:
                v |= INDIC_POSITION[position[c]] << 4
            if category == 4 and c in split and "_And_" in position.get(c, ""):
                v |= 0x08
            if category == 1:
                v |= INDIC_CONSONANT_FORMS.get(c, 0) << 4
            values[c] = v
    # The virama counts as a halant wherever it sits.
    return [v & 0x0F if (v & 7) == 2 else v for v in values]


def indic_split_vowels():
    values = indic_values()
    return [(c, a, b) for c, (a, b) in sorted(indic_decompositions().items()) if values[c] & 0x08]


def mirrors():
    out = []
    for a, b, rest, missing in fields("BidiMirroring.txt"):
        if not missing:
            out.append((a, int(rest[0], 16)))
    return sorted(out)


def brackets():
    out = []
    for a, b, rest, missing in fields("BidiBrackets.txt"):
        if not missing:
            out.append((a, int(rest[0], 16), 1 if rest[1] == "o" else 2))
    return sorted(out)


def array(name, items, per_line=8):
    lines = [f"constexpr uint32_t {name}[] = {{"]
    for i in range(0, len(items), per_line):
        lines.append("    " + ", ".join(f"0x{x:X}" for x in items[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    parts = [
        "// Generated by tools/unicode/write_unicode_tables.py from the unicode-data files;",
        "// do not edit. Range arrays hold start << 8 | value, sorted by start.",
        "",
        array("kBidiClassRanges", ranges(bidi_values())),
        array("kLineBreakRanges", ranges(line_values())),
        array("kGraphemeBreakRanges", ranges(grapheme_values())),
        array("kWordBreakRanges", ranges(word_values())),
        array("kScriptRanges", ranges(script_values())),
        "// Joining type: 0 non-joining, 1 dual, 2 transparent, 3 join-causing, 4 left, 5 right.",
        array("kJoiningTypeRanges", ranges(joining_values())),
        "// 1 for the default-ignorable code points.",
        array("kIgnorableRanges", ranges(ignorable_values())),
        "// Vertical orientation: 0 rotated, 1 upright, 2 transformed rotated, 3 transformed upright.",
        array("kVerticalOrientationRanges", ranges(orientation_values())),
        "// Indic category byte: category (bits 0-2), split vowel (3), position or consonant forms (4-7).",
        array("kIndicCategoryRanges", ranges(indic_values())),
        "// Split vowel, first part, second part.",
        array("kIndicSplitVowels", [x for t in indic_split_vowels() for x in t], 9),
        "// Code point, mirrored code point.",
        array("kMirrorPairs", [x for pair in mirrors() for x in pair]),
        "// Code point, paired bracket, 1 opening or 2 closing.",
        array("kBracketPairs", [x for t in brackets() for x in t], 9),
        "// The space separators (general category Zs).",
        array("kSpaceSeparators", general_category_zs()),
        "",
    ]
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(parts))


main()
