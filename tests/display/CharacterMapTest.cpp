// Character maps and kerning: every code point of the Debian fonts against FreeType's
// FT_Get_Char_Index, and hand-built subtables for each format and the edge cases of
// their lookups.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include "tests/display/SfntFixtures.h"

namespace coreplayer {
namespace {

using namespace fonttest;

// FT_New_Face selects a Unicode character map by default, so FT_Get_Char_Index answers from that
// map. ASSERT_EQ ends the whole test at the first difference, which keeps a broken lookup from
// printing a million failures.
TEST(CharacterMap, EveryCodePointOfTheDebianFontsMapsAsFreeTypeMapsIt) {
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    for (const std::string& path : debianFonts()) {
        OpenedFont opened(readFontFile(path));
        ASSERT_NE(opened.font, nullptr) << path;
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
        // One status serves all the lookups of a font, so the single check after the loop also
        // proves that unmapped codes and the surrogate range raise no error.
        FontStatus status = 0;
        for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
            uint32_t expected = FT_Get_Char_Index(face, code);
            ASSERT_EQ(glyphForChar(&status, opened.font, code), expected)
                << path << " U+" << std::hex << code;
        }
        EXPECT_EQ(status, 0u);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

// A cmap of the given (platform, encoding, subtable) records.
std::vector<uint8_t> cmapOf(
    const std::vector<std::tuple<uint32_t, uint32_t, std::vector<uint8_t>>>& records) {
    Bytes b;
    b.u16(0).u16(uint32_t(records.size()));
    // Offsets count from the start of the cmap: 4 header bytes plus 8 for each record. With two
    // records the first body lies at 20 and the second at 20 plus the first body's size, so the
    // bodies must be written in record order.
    uint32_t offset = 4 + 8 * uint32_t(records.size());
    for (const auto& [platform, encoding, body] : records) {
        b.u16(platform).u16(encoding).u32(offset);
        offset += uint32_t(body.size());
    }
    for (const auto& record : records) b.bytes(std::get<2>(record));
    return b.data;
}

// A format 4 subtable of segments (start, end, idDelta, glyphs reached through
// idRangeOffset or empty); the final 0xFFFF segment is added.
struct Segment {
    // Both ends are inclusive. Callers give segments in ascending order without overlap, because
    // format 4 is searched by end code and nothing here sorts them.
    uint32_t start, end;
    int32_t delta;
    // When not empty, it needs one entry for each code from start to end, since the lookup indexes
    // it by code minus start.
    std::vector<uint32_t> glyphs;
};
std::vector<uint8_t> format4(std::vector<Segment> segments) {
    // The delta of 1 makes U+FFFF wrap to glyph 0: 0xFFFF + 1 = 0x10000, which is 0 in 16 bits.
    segments.push_back({0xFFFF, 0xFFFF, 1, {}});
    uint32_t n = uint32_t(segments.size());
    Bytes b;
    // The second word is the length, patched at the end once the size is known. The fourth is
    // twice the segment count, and the three search hints after it stay 0.
    b.u16(4).u16(0).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
    for (auto& s : segments) b.u16(s.end);
    b.u16(0);
    for (auto& s : segments) b.u16(s.start);
    for (auto& s : segments) b.u16(uint32_t(s.delta) & 0xFFFF);
    uint32_t glyphArray = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (segments[i].glyphs.empty()) {
            b.u16(0);
        } else {
            // idRangeOffset counts bytes from its own position. 2 * (n - i) skips the rest of the
            // offset array, and 2 * glyphArray the glyphs of earlier segments. For segment 1 of 4
            // with no glyphs before it, that is 6.
            b.u16(2 * (n - i) + 2 * glyphArray);
            glyphArray += uint32_t(segments[i].glyphs.size());
        }
    }
    for (auto& s : segments)
        for (uint32_t g : s.glyphs) b.u16(g);
    b.put16(2, uint32_t(b.data.size()));
    return b.data;
}

std::vector<uint8_t> format12(const std::vector<std::array<uint32_t, 3>>& groups) {
    Bytes b;
    // The length covers the 16-byte header and 12 bytes for each group. A group is first code,
    // last code and the glyph of the first code.
    b.u16(12).u16(0).u32(16 + 12 * uint32_t(groups.size())).u32(0).u32(uint32_t(groups.size()));
    for (auto& g : groups) b.u32(g[0]).u32(g[1]).u32(g[2]);
    return b.data;
}

struct Lookup {
    uint32_t code;
    uint32_t glyph;
};

// Opens a new font around the cmap for each call. A fatal assertion here leaves only this helper,
// so the calling test goes on with its next table.
void expectLookups(const std::vector<uint8_t>& cmap, const std::vector<Lookup>& lookups, const char* name) {
    Tables tables = minimalTables();
    tables["cmap"] = cmap;
    OpenedFont opened(buildSfnt(tables));
    ASSERT_NE(opened.font, nullptr) << name << " " << std::hex << opened.status;
    FontStatus status = 0;
    for (const Lookup& lookup : lookups)
        EXPECT_EQ(glyphForChar(&status, opened.font, lookup.code), lookup.glyph)
            << name << " U+" << std::hex << lookup.code;
    EXPECT_EQ(status, 0u) << name;
}

TEST(CharacterMap, EachSubtableFormatMapsItsCodes) {
    {
        Bytes f0;
        // The length is 6 header bytes plus one glyph byte for each of 256 codes. U+0141 is looked
        // up because its low byte is 'A': an index cut to 8 bits would give 7 instead of 0.
        f0.u16(0).u16(262).u16(0);
        for (uint32_t i = 0; i < 256; ++i) f0.u8(i == 'A' ? 7 : i == 0xE9 ? 9 : 0);
        expectLookups(cmapOf({{3, 1, f0.data}}), {{'A', 7}, {0xE9, 9}, {'B', 0}, {0x141, 0}}, "format 0");
    }
    {
        // Format 2: subHeaderKeys all 0 except high byte 0x81 → subheader 1.
        Bytes f2;
        // The header is 6 bytes and the 256 keys take 512, so the subheaders start at 518. A key
        // is 8 times its subheader's index.
        f2.u16(2).u16(0).u16(0);
        for (uint32_t i = 0; i < 256; ++i) f2.u16(i == 0x81 ? 8 : 0);
        // Subheader 0: codes 0x20..0x7F → glyphArray from its idRangeOffset.
        uint32_t glyphsAt = 518 + 16;  // two subheaders
        // The range offset is the subheader's last word, at 518 + 6 = 524, and counts from there:
        // the glyphs at 534 are 10 bytes on. 'A' is entry 0x21 and gets glyph 34.
        f2.u16(0x20).u16(0x60).u16(0).u16(glyphsAt - (518 + 6));
        // This offset field lies at 532 and skips the 0x60 glyphs of subheader 0. Code 0x8140
        // reads 5 and adds the delta 100, giving 105. 0x8141 reads 0, which takes no delta, and
        // 0x8142 is past the two entries.
        f2.u16(0x40).u16(2).u16(100).u16(glyphsAt + 2 * 0x60 - (518 + 8 + 6));
        for (uint32_t i = 0; i < 0x60; ++i) f2.u16(i + 1);
        f2.u16(5).u16(0);
        f2.put16(2, uint32_t(f2.data.size()));
        expectLookups(cmapOf({{3, 1, f2.data}}),
                      {{'A', 'A' - 0x20 + 1}, {0x8140, 105}, {0x8141, 0}, {0x8142, 0}}, "format 2");
    }
    {
        Bytes f6;
        // Three glyphs starting at code 0x100, in 10 + 3 * 2 = 16 bytes. The lookups touch both
        // ends and the codes just outside them.
        f6.u16(6).u16(16).u16(0).u16(0x100).u16(3).u16(4).u16(5).u16(6);
        expectLookups(cmapOf({{3, 1, f6.data}}), {{0xFF, 0}, {0x100, 4}, {0x102, 6}, {0x103, 0}}, "format 6");
    }
    // U+1F610 is 16 codes into a group that starts at glyph 0xFFF0. The sum 0x10000 does not fit a
    // 16-bit glyph and becomes 0.
    expectLookups(cmapOf({{3, 10, format12({{0x20, 0x7E, 3}, {0x1F600, 0x1F64F, 0xFFF0}})}}),
                  {{0x20, 3}, {'A', 0x24}, {0x7F, 0}, {0x1F600, 0xFFF0}, {0x1F610, 0}},
                  "format 12 reduced to 16 bits");
}

TEST(CharacterMap, Format4SearchesTheNarrowedRangesAcrossTheirBoundaries) {
    // A segment spanning 127/128, one inside 128..255, and codes above.
    std::vector<uint8_t> spanning =
        format4({{0x20, 0x90, 10, {}}, {0xA0, 0xA5, 0, {0, 40, 41, 42, 43, 44}}, {0x400, 0x4FF, -0x3F0, {}}});
    // Plain segments add their delta: 0x7F + 10 = 0x89 and 0x400 - 0x3F0 = 0x10. U+0091 falls in
    // the gap between two segments, and U+00A0 is covered but stores glyph 0.
    expectLookups(cmapOf({{3, 1, spanning}}),
                  {{0x7F, 0x89},
                   {0x80, 0x8A},
                   {0x90, 0x9A},
                   {0x91, 0},
                   {0xA0, 0},
                   {0xA1, 40},
                   {0x400, 0x10},
                   {0xFFFF, 0}},
                  "spanning");
    // The only segment covering U+00A0..U+00FF starts below 128.
    expectLookups(cmapOf({{3, 1, format4({{0x41, 0x1FF, 1, {}}})}}),
                  {{0x41, 0x42}, {0xE9, 0xEA}, {0x1FF, 0x200}}, "one low segment");
    // A stored glyph of 0 stays 0 whatever the delta.
    expectLookups(cmapOf({{3, 1, format4({{0x41, 0x43, 5, {1, 0, 3}}})}}), {{0x41, 6}, {0x42, 0}, {0x43, 8}},
                  "stored zero");
}

TEST(CharacterMap, SubtablesAreChosenInOrderOfPreference) {
    // The delta turns code 0x41 into the given glyph (65 - 63 = 2 for mapsTo(2)), so the glyph
    // found tells which subtable was used.
    auto mapsTo = [](uint32_t glyph) { return format4({{0x41, 0x41, int32_t(glyph) - 0x41, {}}}); };
    // The losing record comes first in the table, so the result cannot come from file order alone.
    expectLookups(cmapOf({{0, 3, mapsTo(1)}, {3, 1, mapsTo(2)}}), {{0x41, 2}}, "3,1 before 0,3");
    expectLookups(cmapOf({{3, 1, mapsTo(2)}, {3, 10, format12({{0x41, 0x41, 3}})}}), {{0x41, 3}},
                  "3,10 first");
    expectLookups(cmapOf({{3, 1, mapsTo(2)}, {3, 1, mapsTo(4)}}), {{0x41, 4}}, "the later of two");

    Tables tables = minimalTables();
    // The delta maps U+F041 to glyph 1.
    tables["cmap"] = cmapOf({{3, 0, format4({{0xF041, 0xF041, 1 - 0xF041, {}}})}});
    OpenedFont symbol(buildSfnt(tables));
    ASSERT_NE(symbol.font, nullptr);
    FontStatus status = 0;
    EXPECT_TRUE(isSymbolFont(symbol.font));
    // symbolRemap returns a code, not a glyph: 0x41 moves to 0xF041 because the font maps that
    // one. 0xF042 is unmapped, so 0x42 comes back unchanged.
    EXPECT_EQ(symbolRemap(&status, symbol.font, 0x41), 0xF041u);
    EXPECT_EQ(symbolRemap(&status, symbol.font, 0x42), 0x42u);
}

TEST(CharacterMap, VariationSequencesUseTheirDefaultAndOwnMappings) {
    Bytes f14;
    // The header takes 10 bytes and the one selector record 11, so the default ranges start at 21.
    // They take 4 + 4 bytes, which puts the other mappings at 29, and those take 4 + 5, for a
    // length of 38.
    uint32_t defaultAt = 10 + 11, nonDefaultAt = defaultAt + 8;
    f14.u16(14).u32(nonDefaultAt + 9).u32(1);
    f14.u24(0xFE0F).u32(defaultAt).u32(nonDefaultAt);
    f14.u32(1).u24(0x41).u8(2);      // U+0041..U+0043 take the Unicode mapping
    f14.u32(1).u24(0x2603).u16(77);  // U+2603 FE0F → glyph 77
    Tables tables = minimalTables();
    tables["cmap"] = cmapOf({{0, 5, f14.data}, {3, 1, format4({{0x41, 0x5A, 1 - 0x41, {}}})}});
    OpenedFont opened(buildSfnt(tables));
    ASSERT_NE(opened.font, nullptr) << std::hex << opened.status;
    FontStatus status = 0;
    // U+0042 lies in the default range, so the glyph comes from the (3,1) subtable: 0x42 + 1 -
    // 0x41 = 2.
    EXPECT_EQ(glyphForVariation(&status, opened.font, 0x42, 0xFE0F), 2u);
    EXPECT_EQ(glyphForVariation(&status, opened.font, 0x2603, 0xFE0F), 77u);
    // The plain map gives U+0044 glyph 4, but the sequence is not listed, so the answer is 0 with
    // no fallback to the plain glyph. The next lookup uses a selector that has no record.
    EXPECT_EQ(glyphForVariation(&status, opened.font, 0x44, 0xFE0F), 0u);
    EXPECT_EQ(glyphForVariation(&status, opened.font, 0x2603, 0xFE0E), 0u);
    EXPECT_EQ(status, 0u);
}

TEST(CharacterMap, SubtablesLongerThanTheTableAreRefused) {
    std::vector<uint8_t> sub = format4({{0x41, 0x5A, 1, {}}});
    // This is the high byte of the big-endian length, so 32 becomes 0x7F20. One such subtable
    // makes the whole font fail to open.
    sub[2] = 0x7F;  // declared length far past the table
    Tables tables = minimalTables();
    tables["cmap"] = cmapOf({{3, 1, sub}});
    OpenedFont opened(buildSfnt(tables));
    EXPECT_EQ(opened.font, nullptr);
    EXPECT_EQ(opened.status, 0x2450506u);
}

// An older-layout kern table of the given subtables (coverage, body).
std::vector<uint8_t> kernOf(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& subtables) {
    Bytes b;
    b.u16(0).u16(uint32_t(subtables.size()));
    for (const auto& [coverage, body] : subtables)
        b.u16(0).u16(6 + uint32_t(body.size())).u16(coverage).bytes(body);
    return b.data;
}
// The three search hints after the count stay 0. Pairs are given in ascending order of left, then
// right glyph, and a value such as -50 is stored in two's complement as 0xFFCE.
std::vector<uint8_t> pairs(const std::vector<std::array<int32_t, 3>>& list) {
    Bytes b;
    b.u16(uint32_t(list.size())).u16(0).u16(0).u16(0);
    for (auto& p : list) b.u16(uint32_t(p[0])).u16(uint32_t(p[1])).u16(uint32_t(p[2]) & 0xFFFF);
    return b.data;
}

TEST(KernTable, HorizontalSubtablesAddUpAndOthersAreDropped) {
    Tables tables = minimalTables();
    // Bit 0 of the coverage marks a horizontal subtable. Pair (1, 2) is in both, so it gives -50 -
    // 5 = -55.
    tables["kern"] = kernOf({{0x0001, pairs({{1, 2, -50}, {3, 4, 20}})}, {0x0001, pairs({{1, 2, -5}})}});
    {
        OpenedFont opened(buildSfnt(tables));
        ASSERT_NE(opened.font, nullptr);
        FontStatus status = 0;
        EXPECT_EQ(kernPair(&status, opened.font, 1, 2).horizontal, -55);
        EXPECT_EQ(kernPair(&status, opened.font, 3, 4).horizontal, 20);
        EXPECT_EQ(kernPair(&status, opened.font, 2, 1).horizontal, 0);
    }
    tables["kern"] = kernOf({{0x0000, pairs({{1, 2, -50}})}});  // vertical only
    OpenedFont vertical(buildSfnt(tables));
    ASSERT_NE(vertical.font, nullptr);
    EXPECT_FALSE(hasKern(vertical.font));

    // Format 2: classes for glyphs 10..11 on the left and 20 on the right.
    Bytes f2;
    uint32_t header = 6;  // the data follows the 6-byte header
    // Offsets in the subtable count from its header, which kernOf adds in front of this body. Left
    // classes lie at 14, right classes at 22 and the values at 28.
    uint32_t leftAt = header + 8, rightAt = leftAt + 8, arrayAt = rightAt + 6;
    f2.u16(2).u16(leftAt).u16(rightAt).u16(arrayAt);
    // Left classes hold byte offsets of value rows and right classes the offset within a row.
    // Glyph 11 with 20 gives 30 + 0, the second value, -40.
    f2.u16(10).u16(2).u16(arrayAt).u16(arrayAt + 2);
    f2.u16(20).u16(1).u16(0);
    f2.u16(uint32_t(-30) & 0xFFFF).u16(uint32_t(-40) & 0xFFFF);
    // The high byte of the coverage is the format, 2, and the low bit marks it horizontal.
    tables["kern"] = kernOf({{0x0201, f2.data}});
    OpenedFont classes(buildSfnt(tables));
    ASSERT_NE(classes.font, nullptr);
    FontStatus status = 0;
    EXPECT_EQ(kernPair(&status, classes.font, 10, 20).horizontal, -30);
    EXPECT_EQ(kernPair(&status, classes.font, 11, 20).horizontal, -40);
    EXPECT_EQ(kernPair(&status, classes.font, 11, 21).horizontal, 0);  // right glyph outside its class table
    EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace coreplayer
