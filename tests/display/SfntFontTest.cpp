// The font library's loading layer: the table directory, collections and the face-wide
// metrics, against FreeType's reading of the Debian fonts and against hostile files.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <gtest/gtest.h>

#include <tuple>

#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/FixedPoint.h"
#include "text/layout/fonts/SfntNameTable.h"

namespace coreplayer {
namespace {

using namespace fonttest;

// Declared before the faces are opened, so it outlives them. A failing ASSERT leaves the test
// before `FT_Done_Face`, and `FT_Done_FreeType` then discards the face still open.
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    FreeTypeLibrary() { FT_Init_FreeType(&library); }
    ~FreeTypeLibrary() { FT_Done_FreeType(library); }
};

TEST(SfntFont, DebianFontsOpenWithFreeTypesAdvancesAndKerning) {
    FreeTypeLibrary freetype;
    for (const std::string& path : debianFonts()) {
        OpenedFont opened(readFontFile(path));
        ASSERT_NE(opened.font, nullptr) << path << " status " << std::hex << opened.status;
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(freetype.library, path.c_str(), 0, &face), 0);
        EXPECT_EQ(unitsPerEm(opened.font), face->units_per_EM) << path;
        EXPECT_EQ(opened.font->fontBox[0], face->bbox.xMin);
        EXPECT_EQ(opened.font->fontBox[3], face->bbox.yMax);
        // FreeType reports the underline's top edge: the centre less half the thickness.
        EXPECT_EQ(opened.font->underlinePosition - opened.font->underlineThickness / 2,
                  face->underline_position)
            << path;
        FontStatus status = 0;
        for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
            FT_Fixed advance = 0;
            // Without scaling the advance comes back in font units, so no size has to be set on
            // the face and the numbers compare directly with `horizontalAdvance`.
            FT_Get_Advance(face, FT_UInt(glyph), FT_LOAD_NO_SCALE, &advance);
            ASSERT_EQ(horizontalAdvance(&status, opened.font, uint32_t(glyph)), advance)
                << path << " " << glyph;
        }
        // Kerning of the Latin letter pairs, from the kern table when the face has one.
        EXPECT_EQ(hasKern(opened.font), FT_HAS_KERNING(face) != 0) << path;
        // The range runs through the six punctuation characters between 'Z' and 'a' too, 58 × 58 =
        // 3364 pairs a font. Both libraries get the glyph indices FreeType found, so a difference
        // here is one of kerning and not of cmap lookup.
        for (uint32_t left = 'A'; left <= 'z'; ++left) {
            for (uint32_t right = 'A'; right <= 'z'; ++right) {
                FT_UInt l = FT_Get_Char_Index(face, left), r = FT_Get_Char_Index(face, right);
                FT_Vector kerning{};
                FT_Get_Kerning(face, l, r, FT_KERNING_UNSCALED, &kerning);
                ASSERT_EQ(kernPair(&status, opened.font, l, r).horizontal, kerning.x)
                    << path << " " << left << right;
            }
        }
        EXPECT_EQ(status, 0u);
        FT_Done_Face(face);
    }
}

TEST(SfntFont, CollectionFacesUseTheirOwnDirectories) {
    Tables first = minimalTables(), second = minimalTables();
    // Only the em size differs between the faces. Reading face 1 through the first directory would
    // give 1000 instead of 2048.
    second["head"] = headTable(2048);
    std::vector<uint8_t> file = buildCollection({first, second});
    FontStatus status = 0;
    uint32_t faces = 0;
    SfntContainer* container =
        sfntCreateContainer(processFontAllocator(), &status, file.data(), file.size(), 0, &faces);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(faces, 2u);
    EXPECT_EQ(container->collection, 1u);
    for (auto [face, units] : {std::pair{0u, 1000u}, {1u, 2048u}}) {
        SfntFont* font = openFontDefault(processFontAllocator(), &status, &container->source, face);
        ASSERT_NE(font, nullptr) << face;
        EXPECT_EQ(unitsPerEm(font), units);
        closeFont(font, nullptr);
    }
    // Must come after both fonts are closed, since each was opened on `container->source`.
    sfntDestroyContainer(container);
}

TEST(SfntFont, MetricsFallBackToHheaAndThenToDefaults) {
    Tables tables = minimalTables();
    // The em size is 2048, so the defaults expected below are about 0.72 em up, 0.27 em down and
    // 0.2 em of gap.
    tables["head"] = headTable(2048);
    {
        OpenedFont neither(buildSfnt(tables));
        ASSERT_NE(neither.font, nullptr);
        FaceMetrics metrics = faceMetrics(neither.font);
        EXPECT_EQ(metrics.ascender, 1481);
        EXPECT_EQ(metrics.descender, -558);
        EXPECT_EQ(metrics.lineGap, 410);
        EXPECT_EQ(neither.font->superscript[3], 717);
        EXPECT_EQ(neither.font->xHeight, 897);
        // -1 stands for a face without an OS/2 table; a table whose weight field is zero gives 0,
        // as the next test shows.
        EXPECT_EQ(weightClass(neither.font), -1);
    }
    // The font is built again from the extended map, because `buildSfnt` copies the bodies and an
    // opened file does not follow later changes to `tables`.
    tables["hhea"] = hheaTable(1900, -500, 67, 0);
    OpenedFont withHhea(buildSfnt(tables));
    ASSERT_NE(withHhea.font, nullptr);
    FaceMetrics metrics = faceMetrics(withHhea.font);
    EXPECT_EQ(metrics.ascender, 1900);
    EXPECT_EQ(metrics.descender, -500);
    EXPECT_EQ(metrics.lineGap, 67);
    EXPECT_EQ(withHhea.font->strikeoutPosition, 537);
}

TEST(SfntFont, OrderedTypographicMetricsWinOverHhea) {
    // OS/2 version 0 with typographic ascender, descender and gap at 68, 70 and 72.
    auto os2 = [](int ascender, int descender, int gap) {
        Bytes b;
        // Two version bytes and 66 zeros bring the writer to offset 68. The weight class lies
        // among those zeros, and the four bytes at the end complete the 78 of a version 0 table.
        b.u16(0)
            .zeros(66)
            .u16(uint32_t(ascender) & 0xFFFF)
            .u16(uint32_t(descender) & 0xFFFF)
            .u16(uint32_t(gap));
        b.zeros(4);
        return b.data;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> os2;
        FaceMetrics expected;
    };
    // hhea carries 1900, -500 and 67 in all three cases, so the numbers show which table won. A
    // descender of 200 below an ascender of 800 is kept with its sign turned, while an ascender of
    // 100 under a descender of 200 makes the whole triple come from hhea, the gap included.
    for (const Case& c : {Case{"ordered", os2(800, -200, 90), {800, -200, 90}},
                          Case{"positive descender", os2(800, 200, 90), {800, -200, 90}},
                          Case{"unordered falls back to hhea", os2(100, 200, 90), {1900, -500, 67}}}) {
        Tables tables = minimalTables();
        tables["hhea"] = hheaTable(1900, -500, 67, 0);
        tables["OS/2"] = c.os2;
        OpenedFont opened(buildSfnt(tables));
        ASSERT_NE(opened.font, nullptr) << c.name;
        FaceMetrics metrics = faceMetrics(opened.font);
        EXPECT_EQ(metrics.ascender, c.expected.ascender) << c.name;
        EXPECT_EQ(metrics.descender, c.expected.descender) << c.name;
        EXPECT_EQ(metrics.lineGap, c.expected.lineGap) << c.name;
        EXPECT_EQ(weightClass(opened.font), 0) << c.name;
    }
}

TEST(SfntFont, BaselinesComeFromBaseWithTheirFallbacks) {
    Tables tables = minimalTables();
    tables["hhea"] = hheaTable(800, -200, 0, 0);
    {
        OpenedFont plain(buildSfnt(tables));
        ASSERT_NE(plain.font, nullptr);
        FontStatus status = 0;
        // With no BASE table the values derive from hhea: index 0 is the ascender, index 2 the
        // descender, and index 1 the middle between them, (800 - 200) / 2 = 300.
        EXPECT_EQ(baseline(&status, plain.font, 0, false), 800);  // roman + ascender
        EXPECT_EQ(baseline(&status, plain.font, 2, false), -200);
        EXPECT_EQ(baseline(&status, plain.font, 1, false), 300);
        EXPECT_EQ(baseline(&status, plain.font, 3, true), 200);  // −descender vertically
        EXPECT_EQ(status, 0u);
        // Index 6 gives 0 as its value, which is also a valid baseline, so only the status tells
        // the caller that the request was refused. The status is checked for zero just before, to
        // tie the code to this call.
        EXPECT_EQ(baseline(&status, plain.font, 6, false), 0);
        EXPECT_EQ(status, 0x5AC0603u);
    }
    // A horizontal axis with only "ideo" at −120 for the default script.
    Bytes base;
    // Each offset counts from the start of the structure that holds it. The horizontal axis is at
    // 8 and the vertical offset is 0 for none; from the axis, the tag list is at 8 + 4 = 12 and
    // the script list at 8 + 10 = 18. The script follows at 18 + 8 = 26, its values at 32 and the
    // coordinate at 38. Adding a tag or script moves everything after it.
    base.u16(1).u16(0).u16(8).u16(0);
    base.u16(4).u16(10);                           // axis: tag list, script list
    base.u16(1).u32(fontTag('i', 'd', 'e', 'o'));  // tag list
    base.u16(1).u32(fontTag('D', 'F', 'L', 'T')).u16(8);
    base.u16(6).u16(0).u16(0);  // script: values
    base.u16(0).u16(1).u16(6);  // values: one coordinate
    base.u16(1).u16(uint32_t(-120) & 0xFFFF);
    tables["BASE"] = base.data;
    OpenedFont opened(buildSfnt(tables));
    ASSERT_NE(opened.font, nullptr) << std::hex << opened.status;
    FontStatus status = 0;
    EXPECT_EQ(baseline(&status, opened.font, 2, false), -120);
    // The others follow from the one baseline given: -120 + 1000 = 880 for index 0, and halfway
    // between, (880 - 120) / 2 = 380, for index 1. The hhea ascender of 800 no longer counts.
    EXPECT_EQ(baseline(&status, opened.font, 0, false), 880);  // ideo + unitsPerEm
    EXPECT_EQ(baseline(&status, opened.font, 1, false), 380);
    EXPECT_EQ(baseline(&status, opened.font, 3, false), 0);    // no "romn"
    EXPECT_EQ(baseline(&status, opened.font, 0, true), 1000);  // no vertical axis
}

TEST(SfntFont, VerticalOriginsAndDeviceAdvancesUseTheirTables) {
    Tables tables = minimalTables();
    // The last argument says that hmtx has two full pairs of advance and bearing; glyphs after
    // them have a bearing only.
    tables["hhea"] = hheaTable(800, -200, 0, 2);
    Bytes hmtx;
    hmtx.u16(500).u16(0).u16(733).u16(0).u16(7);  // glyph 2 repeats the last advance
    tables["hmtx"] = hmtx.data;
    {
        OpenedFont opened(buildSfnt(tables));
        ASSERT_NE(opened.font, nullptr);
        FontStatus status = 0;
        EXPECT_EQ(horizontalAdvance(&status, opened.font, 2), 733);
        EXPECT_EQ(leftSideBearing(&status, opened.font, 2), 7);
        EXPECT_EQ(deviceAdvance(&status, opened.font, 1, 12), 9);  // round(733 × 12 / 1000)
        EXPECT_EQ(verticalOrigin(&status, opened.font, 1), 800);   // the ideographic top
        // There is no vertical metrics table, and 1000 is both the em size and the distance from
        // 800 down to -200.
        EXPECT_EQ(verticalAdvance(&status, opened.font, 1), 1000);
        EXPECT_EQ(status, 0u);
    }
    Bytes vorg;
    // Version 1.0, the default origin 880, then two records: glyph 1 at 900 and glyph 4 at -5.
    // Glyph 2 lies between them without a record, which makes it the case for the default.
    vorg.u16(1).u16(0).u16(880).u16(2).u16(1).u16(900).u16(4).u16(uint32_t(-5) & 0xFFFF);
    tables["VORG"] = vorg.data;
    Bytes hdmx;  // one record for 12 pixels: glyph widths 6, 11, 3
    // The record is 8 bytes long: the size in pixels, the largest width, three glyph widths and
    // three bytes of padding. Glyph 1 has 11 here where scaling gives 9, so the result shows
    // whether the table was used.
    hdmx.u16(0).u16(1).u32(8).u8(12).u8(11).u8(6).u8(11).u8(3).u8(0).u8(0).u8(0);
    tables["hdmx"] = hdmx.data;
    OpenedFont opened(buildSfnt(tables));
    ASSERT_NE(opened.font, nullptr);
    FontStatus status = 0;
    EXPECT_EQ(verticalOrigin(&status, opened.font, 1), 900);
    EXPECT_EQ(verticalOrigin(&status, opened.font, 4), -5);
    EXPECT_EQ(verticalOrigin(&status, opened.font, 2), 880);  // the default
    EXPECT_EQ(deviceAdvance(&status, opened.font, 1, 12), 11);
    EXPECT_EQ(deviceAdvance(&status, opened.font, 1, 13), 10);  // no record: round(733 × 13 / 1000)
    EXPECT_EQ(status, 0u);
}

TEST(SfntFont, SyntheticStylesFollowTheRequestAndMacStyle) {
    Tables tables = minimalTables();
    // Bit 0 of macStyle marks the face as bold and the italic bit stays clear, so of the two
    // styles requested only the slant has to be synthesised.
    tables["head"] = headTable(1000, 0, 1);  // already bold
    FontRequest request;
    request.boldRequested = request.italicRequested = 1;
    OpenedFont opened(buildSfnt(tables), 0, &request);
    ASSERT_NE(opened.font, nullptr);
    EXPECT_EQ(opened.font->syntheticBold, 0u);
    EXPECT_EQ(opened.font->syntheticItalic, 1u);
    EXPECT_EQ(syntheticBoldOffset(opened.font), 0);
}

// Files damaged in the ways hostile input is: each must fail to open with an error in
// the status (and never read outside the bytes, which the sanitizer builds check).
TEST(SfntFont, HostileFilesFailToOpenWithAnError) {
    std::vector<uint8_t> good = buildSfnt(minimalTables());
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t code;  // 0: any error
    };
    std::vector<Case> cases;
    // The good file is 144 bytes. These lengths end it before the header, inside it, one byte
    // short of it, inside the first record, inside cmap (72), and inside head: 140 is two bytes
    // short of head's end at 142.
    for (size_t length : {size_t(0), size_t(3), size_t(11), size_t(20), good.size() / 2, good.size() - 4})
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(length)), 0});
    {
        std::vector<uint8_t> file = good;
        // cmap sorts before head, so the second record is head's. Byte 8 of a record is the top
        // byte of its offset, which turns 88 into 0x7F000058.
        file[12 + 16 + 8] = 0x7F;  // the second record's offset past the end
        cases.push_back({"offset past end", file, 0x830A07});
    }
    {
        std::vector<uint8_t> file = good;
        file[12 + 16 + 12] = 0x7F;  // the second record's length past the end
        cases.push_back({"length past end", file, 0x830A07});
    }
    {
        std::vector<uint8_t> file = good;
        // A directory of that many records would take 12 + 16 × 65535 = 1048572 bytes.
        file[4] = 0xFF, file[5] = 0xFF;  // 65535 table records
        cases.push_back({"huge table count", file, 0});
    }
    cases.push_back({"no head", buildSfnt({{"cmap", simpleCmap('A', 'Z')}}), 0x1040607});
    cases.push_back({"no cmap", buildSfnt({{"head", headTable()}}), 0x320503});
    {
        Tables tables = minimalTables();
        // Fields are big-endian, so index 1 is the low byte of the version.
        tables["cmap"][1] = 1;  // cmap version 1
        cases.push_back({"cmap version", buildSfnt(tables), 0x480507});
    }
    {
        Tables tables = minimalTables();
        tables["head"][1] = 2;  // head version 2
        cases.push_back({"head version", buildSfnt(tables), 0x2B1007});
    }
    {
        Bytes collection;
        collection.u32(0x74746366).u32(0x10000).u32(0);
        cases.push_back({"empty collection", collection.data, 0xC80A07});
    }
    {
        Bytes collection;
        // The count is chosen to overflow: in 32 bits 12 + 4 × 0xFFFFFFFF wraps to 8, which would
        // fit in this 16-byte file. The one offset present lies just below 4 GB, where adding a
        // header size wraps as well.
        collection.u32(0x74746366).u32(0x10000).u32(0xFFFFFFFF).u32(0xFFFFFFF0);
        cases.push_back({"collection offsets past end", collection.data, 0});
    }
    for (const Case& c : cases) {
        // The failure may come from the container or from the font; `OpenedFont` passes the same
        // status to both, so one check covers either.
        OpenedFont opened(c.file);
        EXPECT_EQ(opened.font, nullptr) << c.name;
        EXPECT_NE(opened.status, 0u) << c.name;
        if (c.code) {
            EXPECT_EQ(opened.status, c.code) << c.name << " " << std::hex << opened.status;
        }
    }
}

TEST(SfntNames, FamilyNamesComeFromTheWindowsRecordsFirst) {
    FreeTypeLibrary freetype;
    for (const std::string& path : debianFonts()) {
        OpenedFont opened(readFontFile(path));
        ASSERT_NE(opened.font, nullptr);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(freetype.library, path.c_str(), 0, &face), 0);
        std::vector<std::u16string> names;
        FontStatus status = 0;
        int finished = enumerateFamilyNames(
            &status, opened.font,
            [](const uint16_t* text, uint32_t length, bool, bool, uint32_t, void* context) {
                // The lambda captures nothing, so that it can be passed as a plain function
                // pointer, and the vector travels through `context`. The text is copied during the
                // call.
                static_cast<std::vector<std::u16string>*>(context)->emplace_back(text, text + length);
                return 1;
            },
            &names);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(status, 0u);
        ASSERT_FALSE(names.empty()) << path;
        // Narrowing each UTF-16 unit to a char is exact only for ASCII names. The first name alone
        // is compared, which tests the order of the records as well as their text.
        EXPECT_EQ(std::string(names[0].begin(), names[0].end()), face->family_name) << path;
        FT_Done_Face(face);
    }
}

// A name table of (platform, encoding, language, id, string) records.
std::vector<uint8_t> nameTable(
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, std::string>>& records,
    uint32_t extraLength = 0) {
    Bytes b;
    uint32_t stringOffset = 6 + 12 * uint32_t(records.size());
    b.u16(0).u16(uint32_t(records.size())).u16(stringOffset);
    std::string strings;
    for (const auto& [platform, encoding, language, id, text] : records) {
        // `extraLength` makes each record claim more bytes than its string has, without adding
        // any. The string's offset counts from the string storage, so it is the size gathered
        // before this text is appended.
        b.u16(platform).u16(encoding).u16(language).u16(id).u16(uint32_t(text.size()) + extraLength);
        b.u16(uint32_t(strings.size()));
        strings += text;
    }
    for (char c : strings) b.u8(uint8_t(c));
    return b.data;
}

TEST(SfntNames, RecordsAreCheckedAgainstTheTable) {
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    std::string utf16("\0A\0b", 4);
    std::vector<uint8_t> table = nameTable({{3, 1, 0x409, 1, utf16}, {1, 0, 0, 1, "Caf\x8E"}});
    NameSpan span{table.data(), uint32_t(table.size())};
    FontStatus status = 0;
    uint32_t length = 0;
    // The Macintosh record comes second, after the Windows one, so the search has to pass a record
    // that does not match.
    const uint8_t* mac = nameFindRecord(span, &status, 1, 0, 0, 1, &length);
    ASSERT_NE(mac, nullptr);
    uint16_t text[8];
    ASSERT_EQ(nameDecode(&status, mac, length, true, text, 8), 4u);
    EXPECT_EQ(text[3], 0x00E9);  // é in Mac OS Roman
    // A record that is not there is no error: the result is null and the status stays 0, unlike
    // the damaged tables below.
    EXPECT_EQ(nameFindRecord(span, &status, 3, 1, 0x409, 2, &length), nullptr);
    EXPECT_EQ(status, 0u);

    // The string starts at 18 in a table of 22 bytes, and its claimed length of 4 + 9 = 13 would
    // end it at 31.
    std::vector<uint8_t> overlong = nameTable({{3, 1, 0x409, 1, utf16}}, 9);
    NameSpan bad{overlong.data(), uint32_t(overlong.size())};
    EXPECT_EQ(nameFindRecord(bad, &status, 3, 1, 0x409, 1, &length), nullptr);
    EXPECT_EQ(status, 7u);  // the bare kind
    // Cleared before each call, so that the code checked next is the one this call set. The same
    // damaged record gives a different code here than through `nameFindRecord`.
    status = 0;
    nameForEach(
        &status, bad, 0xFFFF,
        [](uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t, void*) { return 1; }, nullptr);
    EXPECT_EQ(status, 0x8A4D07u);
    status = 0;
    // Two records need 6 + 12 × 2 = 30 bytes and the span offers 10, although the memory behind it
    // is longer; the limit is the span's length.
    NameSpan truncated{table.data(), 10};  // the records do not fit
    EXPECT_EQ(nameFindRecord(truncated, &status, 3, 1, 0x409, 1, &length), nullptr);
    EXPECT_EQ(status, 0x594D07u);
}

TEST(SfntNames, FontToolVersionStringsAreRecognised) {
    struct Case {
        const char* text;
        bool fromTool;
    };
    // The cases fix the pattern: OTF and PS must each be followed by a version, and the last
    // number of Core passes at 29 and 38 but not at 19 or 2. A further part after a semicolon does
    // no harm.
    for (Case c : {Case{"OTF 1.006;PS 001.006;Core 1.0.29", true},
                   {"OTF 1.006;PS 001.006;Core 1.0.38;x", true},
                   {"OTF 1.006;PS 001.006;Core 1.0.19", false},
                   {"OTF;PS 1;Core 1.0.29", false},
                   {"OTF 1;PS;Core 1.0.29", false},
                   {"OTF 1;PS 1;Core 1.0.2", false},
                   {"Version 2.37", false}})
        EXPECT_EQ(versionStringIsFromFontTool(c.text), c.fromTool) << c.text;

    Tables tables = minimalTables();
    tables["name"] = nameTable({{1, 0, 0, 5, "OTF 1.006;PS 001.006;Core 1.0.29"}});
    OpenedFont opened(buildSfnt(tables));
    ASSERT_NE(opened.font, nullptr);
    EXPECT_TRUE(isBuiltByFontTool(opened.font));
    // The answer is also found in the font's own field after the call.
    EXPECT_EQ(opened.font->builtByFontTool, 1);
    OpenedFont plain(readFontFile(debianFonts()[0]));
    EXPECT_FALSE(isBuiltByFontTool(plain.font));
}

TEST(FontStream, ReadsAndWindowsStayInsideTheData) {
    const uint8_t data[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    FontStatus status = 0;
    FontStream* stream = fontCreateMemoryStream(processFontAllocator(), &status, data, sizeof data);
    ASSERT_NE(stream, nullptr);
    // Offset 2 is the last at which four bytes fit into six. At offset 3 the read would need one
    // byte more, so it gives 0, and only the status tells that from a stored zero.
    EXPECT_EQ(stream->readU32(stream, &status, 2), 0x56789ABCu);
    EXPECT_EQ(stream->readS16(stream, &status, 4), int16_t(0x9ABC));
    EXPECT_EQ(stream->readU24(stream, &status, 0), 0x123456u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(stream->readU32(stream, &status, 3), 0u);
    EXPECT_EQ(status, 0xEB0206u);  // the 32-bit read past the end
    status = 0;
    StreamWindow window;
    window.offset = 4;
    // The length is both request and answer: ten bytes are asked for at offset 4 and two are left.
    // The window points into the caller's array instead of a copy, so the array must outlive it,
    // and each successful acquire needs its release to bring `lockedWindows` back down.
    window.length = 10;
    stream->acquire(stream, &status, &window);
    EXPECT_EQ(window.length, 2u);  // cut to the bytes left
    EXPECT_EQ(window.data, data + 4);
    EXPECT_EQ(stream->lockedWindows, 1u);
    stream->releaseWindow(stream, &window);
    EXPECT_EQ(stream->lockedWindows, 0u);
    // Offset 7 is beyond the six bytes, and this is refused with an error instead of being cut to
    // an empty window.
    window.offset = 7;
    stream->acquire(stream, &status, &window);
    EXPECT_EQ(status, 0x1450206u);
    fontReleaseStream(stream);
    status = 0;
    EXPECT_EQ(fontCreateMemoryStream(processFontAllocator(), &status, data, -1), nullptr);
    EXPECT_EQ(status, 0x1C70203u);
}

TEST(FixedPoint, RoundsAndSaturates) {
    EXPECT_EQ(fixedProductSaturated(0x10000, 0x10000), 0x10000);
    EXPECT_EQ(fixedProductSaturated(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
    // The exact product is a tiny negative fraction; rounding gives 0, where a plain right shift
    // would give -1.
    EXPECT_EQ(fixedProductSaturated(-1, 1), 0);
    // Division by zero saturates toward the sign of the numerator.
    EXPECT_EQ(fixDiv16(1, 0), 0x7FFFFFFF);
    EXPECT_EQ(fixDiv16(-1, 0), INT32_MIN);
    EXPECT_EQ(fixDiv16(3, 2), 0x18000);
    EXPECT_EQ(mul2048(3072, 2048), 3072);
    EXPECT_EQ(div2048(1536, 2048), 1536);
    EXPECT_EQ(fixMulDiv(7, 3, 2), 11);    // 10.5 rounds up
    EXPECT_EQ(fixMulDiv(-7, 3, 2), -10);  // -10.5 rounds toward +∞
    EXPECT_EQ(fixMulDiv(1, 1, 0), 0x7FFFFFFF);
    EXPECT_EQ(fracSqrt(kFracOne), kFracOne);
    EXPECT_EQ(fracSqrt(kFracOne / 4), kFracOne / 2);
    // The factors are widened first, as the sum 25 × `kFixedOne`² needs 64 bits. The root takes
    // away one factor of `kFixedOne`, which leaves 5 in the same fixed-point format as the sides.
    EXPECT_EQ(wideSqrt(int64_t{3} * kFixedOne * 3 * kFixedOne + int64_t{4} * kFixedOne * 4 * kFixedOne),
              5 * kFixedOne);
    // Differs from `fixMulDiv` on negative halves: -1.5 becomes -2 here, where rounding toward +∞
    // would give -1.
    EXPECT_EQ(wideDivRound(-3, 2), -2);  // halves away from zero
    // Goes to the multiple of three below, also for negative values; truncating division would
    // give 0 for -2.
    EXPECT_EQ(roundDownToThird(-2), -3);
    EXPECT_EQ(roundUpToThird(7), 9);
}

}  // namespace
}  // namespace coreplayer
