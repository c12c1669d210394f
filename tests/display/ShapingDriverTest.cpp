// The shaping stage over the Debian fonts: glyphs, clusters and advances of whole text
// blocks against HarfBuzz shaping the same text with the same explicit feature list
// (a test-only oracle), the script shapers' character work, fallback faces, the legacy
// kerning table and refused memory at every request.

#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/display/LayoutTestSupport.h"
#include "tests/display/OpenTypeTableWriter.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/BreakPreparation.h"
#include "text/layout/GlyphBuffer.h"
#include "text/layout/LineJustifier.h"
#include "text/layout/ScriptShapers.h"
#include "text/layout/ShapingDriver.h"
#include "text/layout/TextAnalysis.h"
#include "text/layout/UnicodeProperties.h"
#include "text/layout/fonts/FixedPoint.h"
#include "text/layout/fonts/OpenTypeLayout.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

using fonttest::OpenedFont;
using fonttest::readFontFile;

constexpr const char* kShapingSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kShapingSerifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
constexpr const char* kShapingLiberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

struct ShapingGlyph {
    uint32_t glyph;
    uint32_t cluster;
    int32_t advance;
    int32_t xOffset;
    bool operator==(const ShapingGlyph&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShapingGlyph& g) {
    return out << "{" << g.glyph << " @" << g.cluster << " +" << g.advance << " dx" << g.xOffset << "}";
}

// HarfBuzz with every default feature off but `features`; its glyphs come in visual
// order and go back to logical order here.
std::vector<ShapingGlyph> oracleShape(const std::string& path, const std::u16string& text,
                                      const std::vector<const char*>& features) {
    hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_ot_font_set_funcs(font);
    int upem = int(hb_face_get_upem(face));
    hb_font_set_scale(font, upem, upem);
    static const char* const kOff[] = {
        "-ccmp", "-locl", "-rlig", "-calt", "-clig", "-liga", "-rclt", "-mark", "-mkmk", "-kern", "-curs",
        "-dist", "-rvrn", "-ltra", "-ltrm", "-rtla", "-rtlm", "-frac", "-numr", "-dnom", "-abvm", "-blwm",
        "-init", "-medi", "-fina", "-isol", "-med2", "-fin2", "-fin3", "-mset", "-stch", "-cswh"};
    std::vector<hb_feature_t> list;
    for (const char* name : kOff) {
        // A feature asked for is left at its default (on) rather than switched off and on.
        bool asked = std::any_of(features.begin(), features.end(),
                                 [name](const char* on) { return std::string(on + 1) == name + 1; });
        if (asked) continue;
        hb_feature_t f;
        hb_feature_from_string(name, -1, &f);
        list.push_back(f);
    }
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0,
                        int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    bool rtl = hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL;
    hb_shape(font, buffer, list.data(), unsigned(list.size()));
    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<ShapingGlyph> out;
    for (unsigned k = 0; k < count; ++k)
        out.push_back({infos[k].codepoint, infos[k].cluster, positions[k].x_advance, positions[k].x_offset});
    if (rtl) std::reverse(out.begin(), out.end());
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

// One block of text in one face at a size of one layout unit per font unit, analysed
// and prepared for breaking, with the given ligature levels at every position.
class ShapingDriverTest : public ::testing::Test {
protected:
    void TearDown() override {
        destroyGlyphBuffer(buffer);
        destroyJustifier(justifier);
        EXPECT_EQ(memory.live, 0) << "blocks left after destroying the buffer";
    }
    const SfntFont* open(const char* path) {
        fonts.push_back(std::make_unique<OpenedFont>(readFontFile(path)));
        return fonts.back()->font;
    }
    void prepare(const std::u16string& text, const SfntFont* face, uint16_t ligatures, uint32_t level = 0) {
        destroyGlyphBuffer(buffer);
        buffer = textGlyphBuffer(&memory, &error, text, level);
        ASSERT_NE(buffer, nullptr);
        analyzeText(buffer, 0, buffer->count);
        if (!justifier) justifier = createSpaceJustifier(&memory, &error, "en");
        prepareBreaks(buffer, 0, buffer->count, justifier);
        for (int32_t i = 0; i < buffer->count; ++i) {
            buffer->records[i].face = face;
            buffer->records[i].fontSize = int32_t(unitsPerEm(face));
        }
        for (int32_t i = 0; i <= buffer->count; ++i)
            buffer->map[i].flags = uint16_t((buffer->map[i].flags & ~kPositionLigatureMask) |
                                            (ligatures & kPositionLigatureMask));
        ASSERT_EQ(buffer->error, 0u);
    }
    int32_t shape(const FallbackFaces* fallback = nullptr) {
        return shapeGlyphBuffer(buffer, 0, buffer->count, fallback, 0);
    }
    std::vector<ShapingGlyph> shaped() const {
        std::vector<ShapingGlyph> out;
        // The source index of the grapheme each element belongs to.
        uint32_t cluster = 0;
        for (int32_t i = 0; i < buffer->count; ++i) {
            if (buffer->map[i].word & kMapAtomBoundary) cluster = mapSourceIndex(buffer->map[i]);
            out.push_back({buffer->records[i].code, cluster, totalAdvance(buffer, i),
                           glyphExtension(buffer, i).xPlacement});
        }
        return out;
    }
    std::vector<uint32_t> codes() const {
        return elementValues(buffer, [](const GlyphRecord& r) { return r.code; });
    }

    CountingAllocator memory;
    TextEngineError error = 0;
    GlyphBuffer* buffer = nullptr;
    LineJustifier* justifier = nullptr;
    std::vector<std::unique_ptr<OpenedFont>> fonts;
};

constexpr uint16_t kShapingAllLigatures = kLigatureRequired | kLigatureCommon;

std::u16string repeated(const std::u16string& text, int times) {
    std::u16string out;
    for (int k = 0; k < times; ++k) out += text;
    return out;
}

// Latin ligatures, an Arabic lam-alef, a joiner the shaper deletes and a Thai vowel it
// splits in two, so that a block of it shrinks and grows as it is shaped.
const std::u16string kShapingMixedPiece = u"office \u0644\u0627 AV\u200Dx \u0E01\u0E33 waffle ";

struct OracleCase {
    const char* path;
    std::u16string text;
    uint16_t ligatures;
    uint32_t paragraphLevel;
    std::vector<const char*> features;
};

TEST_F(ShapingDriverTest, WholeBlocksMatchHarfBuzzWithTheSameFeatures) {
    const std::vector<const char*> latin = {"+ccmp", "+locl", "+rlig", "+liga",
                                            "+clig", "+mark", "+mkmk", "+kern"};
    const std::vector<const char*> latinRequiredOnly = {"+ccmp", "+locl", "+rlig", "+mark", "+mkmk", "+kern"};
    std::vector<const char*> arabic = latin;
    for (const char* f : {"+init", "+medi", "+fina", "+isol", "+calt", "+cswh", "+mset", "+curs"})
        arabic.push_back(f);
    const OracleCase cases[] = {
        {kShapingSans, u"office waffle fjord", kShapingAllLigatures, 0, latin},
        {kShapingSans, u"AVATAR To Wa Ty P. F, LT", kShapingAllLigatures, 0, latin},
        {kShapingSerifBold, u"Yoyo AVA Tea kerfuffle", kShapingAllLigatures, 0, latin},
        {kShapingLiberation, u"AVATAR Type Wo fifty", kShapingAllLigatures, 0, latin},
        // Only required ligatures allowed: no fi.
        {kShapingSans, u"office fifty", kLigatureRequired, 0, latinRequiredOnly},
        // Arabic joining forms and the lam-alef ligature.
        {kShapingSans,
         u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0644\u0627 \u0645\u0631\u062D\u0628\u0627",
         kShapingAllLigatures, 1, arabic},
        {kShapingSans, u"\u0643\u062A\u0627\u0628 \u0639\u0631\u0628\u064A \u0628", kShapingAllLigatures, 1,
         arabic},
        // Marks on letters: placements against the base, whatever lies between (in the
        // canonical order and without precomposed forms, which the oracle would make).
        {kShapingSans, u"q\u0323\u0301 x\u0304\u0308 \u0444\u0301", kShapingAllLigatures, 0, latin},
        {kShapingSans, u"\u0628\u064E\u0633\u0651\u064F\u0645", kShapingAllLigatures, 1, arabic},
        {kShapingSans, u"\u05E9\u05B8\u05DC\u05D5\u05B9\u05DD", kShapingAllLigatures, 1, latin},
        // Hebrew with mirrored brackets.
        {kShapingSans, u"\u05E9\u05DC\u05D5\u05DD (\u05E2\u05D5\u05DC\u05DD)", kShapingAllLigatures, 1,
         latin},
        // Blocks long enough to be shaped with the elements after each run held aside,
        // ligatures all along them.
        {kShapingSans, repeated(u"office waffle fjord AVATAR To Wa Ty ", 4), kShapingAllLigatures, 0, latin},
        {kShapingSans,
         repeated(u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0644\u0627 \u0643\u062A\u0627\u0628 ", 6),
         kShapingAllLigatures, 1, arabic},
    };
    for (const OracleCase& c : cases) {
        const SfntFont* face = open(c.path);
        ASSERT_NE(face, nullptr) << c.path;
        prepare(c.text, face, c.ligatures, c.paragraphLevel);
        int32_t end = shape();
        EXPECT_EQ(buffer->error, 0u);
        EXPECT_EQ(end, buffer->count);
        EXPECT_EQ(shaped(), oracleShape(c.path, c.text, c.features)) << c.path << " case " << (&c - cases);
    }
}

TEST_F(ShapingDriverTest, KerningFollowsEachPositionsKerningValue) {
    const SfntFont* face = open(kShapingSans);
    prepare(u"AVAV", face, 0);
    const std::vector<ShapingGlyph> kerned = oracleShape(kShapingSans, u"AVAV", {"+kern"});
    // Kerning off before the second V: the A before it keeps its plain advance.
    buffer->map[3].flags = uint16_t(buffer->map[3].flags & ~kPositionKerningMask);
    shape();
    std::vector<ShapingGlyph> got = shaped();
    FontStatus status = 0;
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], kerned[0]);
    EXPECT_EQ(got[1], kerned[1]);
    EXPECT_NE(kerned[2].advance, horizontalAdvance(&status, face, kerned[2].glyph));
    EXPECT_EQ(got[2].advance, horizontalAdvance(&status, face, kerned[2].glyph));
}

// The tables of a font file, without those named.
fonttest::Tables shapingFontTables(const std::vector<uint8_t>& file,
                                   const std::vector<std::string>& without) {
    auto u16 = [&](size_t at) { return uint32_t(file[at] << 8 | file[at + 1]); };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    fonttest::Tables tables;
    for (uint32_t k = 0, n = u16(4); k < n; ++k) {
        size_t entry = 12 + 16 * k;
        std::string tag(file.begin() + entry, file.begin() + entry + 4);
        if (std::find(without.begin(), without.end(), tag) != without.end()) continue;
        uint32_t offset = u32(entry + 8), length = u32(entry + 12);
        tables[tag] = std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + length);
    }
    return tables;
}

// The kern table kerns a run only where the face's GPOS has no kerning: the same face
// without its GPOS table is kerned from the kern table instead.
TEST_F(ShapingDriverTest, KernTableKernsOnlyWhereGposHasNoKerning) {
    for (const char* path : {kShapingSans, kShapingLiberation}) {
        const SfntFont* full = open(path);
        fonts.push_back(std::make_unique<OpenedFont>(
            fonttest::buildSfnt(shapingFontTables(readFontFile(path), {"GPOS"}))));
        const SfntFont* withoutGpos = fonts.back()->font;
        ASSERT_NE(withoutGpos, nullptr);
        ASSERT_FALSE(hasGpos(withoutGpos));
        FontStatus status = 0;
        uint32_t a = glyphForChar(&status, full, 'A'), v = glyphForChar(&status, full, 'V');
        int32_t plain = horizontalAdvance(&status, full, a);
        int32_t table = kernPair(&status, full, a, v).horizontal;
        ASSERT_NE(table, 0) << path;
        const std::vector<ShapingGlyph> gpos = oracleShape(path, u"AV", {"+kern"});
        prepare(u"AV", full, 0);
        shape();
        EXPECT_EQ(totalAdvance(buffer, 0), gpos[0].advance) << path;
        prepare(u"AV", withoutGpos, 0);
        shape();
        EXPECT_EQ(totalAdvance(buffer, 0), plain + table) << path;
        EXPECT_EQ(buffer->error, 0u);
    }
}

TEST_F(ShapingDriverTest, SizesScaleEveryValueToLayoutUnits) {
    const SfntFont* face = open(kShapingSans);
    prepare(u"AV", face, 0);
    const std::vector<ShapingGlyph> units = oracleShape(kShapingSans, u"AV", {"+kern"});
    for (int32_t i = 0; i < buffer->count; ++i) buffer->records[i].fontSize = 12 * 2048;
    shape();
    int32_t upem = int32_t(unitsPerEm(face));
    for (int32_t i = 0; i < 2; ++i) {
        int64_t exact = int64_t(units[i].advance) * 12 * 2048;
        EXPECT_NEAR(totalAdvance(buffer, i), double(exact) / upem, 1.0) << i;
    }
}

// The scale as the 64-bit division makes it, with its clamp of value × 2048; the short
// division must agree everywhere, exact halves of either sign and the edges where it
// hands over included.
TEST(LayoutUnitsTest, ShortDivisionMatchesTheWideScale) {
    auto wide = [](int32_t value, int32_t size, int32_t upem) {
        if (value == 0) return 0;
        const int64_t scaled = std::clamp<int64_t>(int64_t{value} * 2048, INT32_MIN, INT32_MAX);
        return fixMulDiv(int32_t(scaled), size, upem * 2048);
    };
    const int32_t upems[] = {1, 2, 3, 1000, 1001, 1024, 2048, 2049, 16384, (1 << 20) - 1};
    const int32_t sizes[] = {1,     2047, 2048,    12 * 2048, 32768,    32769,
                             -2048, -3,   1 << 30, INT32_MAX, INT32_MIN};
    const int32_t edges[] = {(1 << 20) - 1, 1 << 20, (1 << 20) + 1, 65535,
                             65536,         1 << 25, INT32_MAX,     INT32_MIN};
    for (int32_t upem : upems) {
        for (int32_t size : sizes) {
            for (int32_t value = -3000; value <= 3000; ++value)
                ASSERT_EQ(toLayoutUnits(value, size, upem), wide(value, size, upem))
                    << value << " at " << size << " over " << upem;
            for (int32_t edge : edges) {
                // The negation and the neighbour wrap, so the ends of the range are kept.
                const int32_t negated = int32_t(0u - uint32_t(edge));
                const int32_t below = int32_t(uint32_t(edge) - 1u);
                for (int32_t value : {edge, negated, below}) {
                    ASSERT_EQ(toLayoutUnits(value, size, upem), wide(value, size, upem))
                        << value << " at " << size << " over " << upem;
                }
            }
        }
    }
    // Products either side of 2^31, over an odd and an even em.
    for (int32_t upem : {1000, 2048}) {
        for (int64_t product : {int64_t{INT32_MAX} - 1, int64_t{INT32_MAX}, int64_t{1} << 31}) {
            for (int32_t value : {2, 3, 7, 1024, 65535}) {
                const auto size = int32_t(std::min<int64_t>(product / value, INT32_MAX));
                for (int32_t s : {size, size + 1})
                    for (int32_t v : {value, -value})
                        ASSERT_EQ(toLayoutUnits(v, s, upem), wide(v, s, upem)) << v << " at " << s;
            }
        }
    }
}

TEST_F(ShapingDriverTest, ClustersTheFaceLacksMoveWholeToTheFirstFallbackThatHasThem) {
    const SfntFont* liberation = open(kShapingLiberation);
    const SfntFont* sans = open(kShapingSans);
    struct Candidates {
        std::vector<const SfntFont*> faces;
        static const SfntFont* next(void* context, uint32_t, uint32_t, const void*, uint32_t, int32_t n) {
            auto* self = static_cast<Candidates*>(context);
            return n < int32_t(self->faces.size()) ? self->faces[n] : nullptr;
        }
    } candidates{{liberation, sans}};
    FallbackFaces fallback{&candidates, &Candidates::next};
    // Liberation has no Arabic letters; DejaVu has them all. U+E000 is in neither.
    prepare(u"a\u0628\uE000", liberation, 0);
    shape(&fallback);
    ASSERT_EQ(buffer->count, 3);
    FontStatus status = 0;
    EXPECT_EQ(buffer->records[0].face, liberation);
    EXPECT_FALSE(buffer->records[0].flags & kFlagFallbackFace);
    EXPECT_EQ(buffer->records[1].face, sans);
    EXPECT_TRUE(buffer->records[1].flags & kFlagFallbackFace);
    EXPECT_EQ(buffer->records[1].code, glyphForChar(&status, sans, 0x0628));
    // Nothing maps the last one: the element face's missing glyph, as a glyph.
    EXPECT_EQ(buffer->records[2].face, liberation);
    EXPECT_EQ(buffer->records[2].code, 0u);
    EXPECT_EQ(buffer->records[2].kind(), uint32_t(kGlyphKindGlyph));
    EXPECT_FALSE(buffer->records[2].flags & kFlagFallbackFace);

    // Clusters of a letter and marks, short and longer than eight elements: with a face
    // that has the marks they stay, with one that lacks a mark they move whole.
    char16_t mark = 0;
    for (char16_t m = 0x300; m < 0x370 && !mark; ++m) {
        FontStatus local = 0;
        if (!glyphForChar(&local, liberation, m) && glyphForChar(&local, sans, m)) mark = m;
    }
    ASSERT_NE(mark, 0);
    for (int marks : {1, 2, 9}) {
        for (const SfntFont* element : {sans, liberation}) {
            prepare(u"a" + std::u16string(size_t(marks), mark), element, 0);
            shape(&fallback);
            ASSERT_EQ(buffer->error, 0u);
            for (int32_t i = 0; i < buffer->count; ++i) {
                EXPECT_EQ(buffer->records[i].face, sans) << marks << " " << i;
                EXPECT_EQ(bool(buffer->records[i].flags & kFlagFallbackFace), element == liberation)
                    << marks << " " << i;
                EXPECT_EQ(buffer->records[i].kind(), uint32_t(kGlyphKindGlyph));
                EXPECT_NE(buffer->records[i].code, 0u) << marks << " " << i;
            }
        }
    }
}

// A group is shaped inside and advances by its elements; a graphic advances by its
// box, rotated with it.
TEST_F(ShapingDriverTest, GroupsAndGraphicsTakeTheirAdvances) {
    const SfntFont* face = open(kShapingSans);
    prepare(u"xAVx#", face, 0);
    const std::vector<ShapingGlyph> kerned = oracleShape(kShapingSans, u"AV", {"+kern"});
    makeGroup(buffer, 1, 3);
    ASSERT_EQ(buffer->count, 4);
    buffer->records[3].setKind(kGlyphKindGraphic);
    setGraphicBox(buffer, 3, GraphicBox{-5, -40, 25, 10});
    buffer->records[3].setRotation(1);
    shape();
    ASSERT_EQ(buffer->error, 0u);
    GlyphBuffer* nested = groupBuffer(buffer, 1);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(totalAdvance(nested, 0), kerned[0].advance);
    EXPECT_EQ(buffer->records[1].advance, kerned[0].advance + kerned[1].advance);
    EXPECT_EQ(buffer->records[3].advance, 50);
    EXPECT_EQ(glyphExtension(buffer, 3).boxStart, 10);
}

// Features chosen by format: `case` only for capitals, `smcp` only for small capitals;
// a face without GSUB gets Thai presentation forms from its private-use glyphs.
TEST_F(ShapingDriverTest, FeaturesFollowTheElementsFormats) {
    using namespace fonttest;
    OtlLookup toB{1, 0, {otlSingle2({1}, {2})}};
    OtlLookup toC{1, 0, {otlSingle2({1}, {3})}};
    Tables tables = minimalTables();
    tables["GSUB"] = otlTable({{"latn", {0, 1}, {}}}, {{"case", {0}}, {"smcp", {1}}}, {toB, toC});
    fonts.push_back(std::make_unique<OpenedFont>(buildSfnt(tables)));
    const SfntFont* face = fonts.back()->font;
    ASSERT_NE(face, nullptr);
    struct Case {
        uint32_t caseClass;
        uint32_t glyph;  // of "A" (glyph 1)
    } cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 1}, {4, 3}};
    for (const Case& c : cases) {
        prepare(u"A", face, 0);
        buffer->records[0].setCaseClass(c.caseClass);
        shape();
        ASSERT_EQ(buffer->error, 0u);
        EXPECT_EQ(codes(), std::vector<uint32_t>{c.glyph}) << c.caseClass;
    }
}

TEST_F(ShapingDriverTest, ThaiFacesWithoutGsubTakePresentationForms) {
    using namespace fonttest;
    Tables tables = minimalTables();
    tables["cmap"] = simpleCmap(0x0E00, 0xF71F);
    fonts.push_back(std::make_unique<OpenedFont>(buildSfnt(tables)));
    const SfntFont* face = fonts.back()->font;
    ASSERT_NE(face, nullptr);
    auto g = [](uint32_t code) { return code - 0x0E00 + 1; };
    const std::pair<std::u16string, std::vector<uint32_t>> cases[] = {
        // Upper vowel and tone mark moved left after an ascender.
        {u"\u0E1B\u0E35\u0E48", {g(0x0E1B), g(0xF702), g(0xF713)}},
        // A tone mark with no vowel under it is lowered.
        {u"\u0E01\u0E48", {g(0x0E01), g(0xF70A)}},
        // Above an upper vowel it stays.
        {u"\u0E01\u0E35\u0E48", {g(0x0E01), g(0x0E35), g(0x0E48)}},
        // Lower vowels after a descender, and the shortened consonant before one.
        {u"\u0E0E\u0E38", {g(0x0E0E), g(0xF718)}},
        {u"\u0E0D\u0E38", {g(0xF70F), g(0x0E38)}},
    };
    int index = 0;
    for (const auto& [text, glyphs] : cases) {
        prepare(text, face, 0);
        for (int32_t k = 0; k < buffer->count; ++k) buffer->records[k].setScriptCode(kScriptThai);
        shape();
        ASSERT_EQ(buffer->error, 0u);
        EXPECT_EQ(codes(), glyphs) << index++;
    }
}

struct ArabicFormCase {
    std::u16string text;
    std::vector<uint32_t> forms;  // shaping class per element after substitution
    std::vector<uint32_t> codes;
};

TEST_F(ShapingDriverTest, ArabicLettersTakeTheirJoiningForms) {
    const ArabicFormCase cases[] = {
        {u"\u0628", {kArabicIsolated}, {0x0628}},
        {u"\u0644\u0627", {kArabicInitial, kArabicFinal}, {0x0644, 0x0627}},
        {u"\u0628\u0628\u0628", {kArabicInitial, kArabicMedial, kArabicFinal}, {0x0628, 0x0628, 0x0628}},
        // A mark between two letters does not break the join.
        {u"\u0628\u064E\u0628", {kArabicInitial, kArabicTransparent, kArabicFinal}, {0x0628, 0x064E, 0x0628}},
        // Alef joins only to the letter before it.
        {u"\u0627\u0628", {kArabicIsolated, kArabicIsolated}, {0x0627, 0x0628}},
        // A non-joiner separates the letters and merges invisibly into the first.
        {u"\u0628\u200C\u0628", {kArabicIsolated, kArabicIsolated}, {0x0628, 0x0628}},
    };
    for (const ArabicFormCase& c : cases) {
        prepare(c.text, nullptr, 0, 1);
        int32_t end = shaperForScript(kScriptArabic).substitute(buffer, 0, buffer->count);
        EXPECT_EQ(end, buffer->count);
        EXPECT_EQ(elementValues(buffer, [](const GlyphRecord& r) { return r.shapingClass(); }), c.forms)
            << int(&c - cases);
        EXPECT_EQ(codes(), c.codes) << int(&c - cases);
    }
}

struct CharacterCase {
    uint32_t script;
    std::u16string text;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> invisible;
};

TEST_F(ShapingDriverTest, ShapersRewriteCharactersBeforeMapping) {
    const CharacterCase cases[] = {
        // Sara am after a tone mark: consonant, nikhahit, tone mark, sara aa.
        {kScriptThai, u"\u0E01\u0E48\u0E33", {0x0E01, 0x0E4D, 0x0E48, 0x0E32}, {0, 0, 0, 0}},
        {kScriptThai, u"\u0E17\u0E33", {0x0E17, 0x0E4D, 0x0E32}, {0, 0, 0}},
        // Tibetan compound vowels become their parts.
        {61, u"\u0F40\u0F77", {0x0F40, 0x0FB2, 0x0F71, 0x0F80}, {0, 0, 0, 0}},
        {61, u"\u0F40\u0F73", {0x0F40, 0x0F71, 0x0F72}, {0, 0, 0}},
        // Line ends become spaces, visible once per cluster.
        {kScriptLatin, u"a\r\nb\tc", {'a', 0x20, 0x20, 'b', 0x20, 'c'}, {0, 0, 1, 0, 0, 0}},
        // A control character with nothing to merge into becomes an invisible space.
        {kScriptLatin, u"\u0001a", {0x20, 'a'}, {1, 0}},
        // Right-to-left text takes mirrored brackets.
        {kScriptHebrew, u"\u05D0(\u05D1)", {0x05D0, ')', 0x05D1, '('}, {0, 0, 0, 0}},
    };
    for (const CharacterCase& c : cases) {
        prepare(c.text, nullptr, 0, c.script == kScriptHebrew ? 1 : 0);
        for (int32_t i = 0; i < buffer->count; ++i) buffer->records[i].setScriptCode(c.script);
        int32_t end = shaperForScript(c.script).substitute(buffer, 0, buffer->count);
        EXPECT_EQ(buffer->error, 0u);
        EXPECT_EQ(end, buffer->count);
        EXPECT_EQ(codes(), c.codes) << int(&c - cases);
        EXPECT_EQ(elementValues(buffer, [](const GlyphRecord& r) { return r.isInvisible() ? 1u : 0u; }),
                  c.invisible)
            << int(&c - cases);
    }
}

struct IndicCase {
    uint32_t script;
    std::u16string text;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> classes;
    std::vector<uint32_t> joinerStates;  // ligature levels of the positions
};

// Syllables: split vowels decomposed, the pre-base vowel sign before the consonants, the
// reph behind its base, joiners removed into the joiner state of the next position.
TEST_F(ShapingDriverTest, IndicSyllablesAreOrderedAndClassified) {
    const IndicCase cases[] = {
        {14, u"\u0915\u093F", {0x093F, 0x0915}, {0x04, 0x01}, {3, 3}},
        {14, u"\u0915\u0941\u0902", {0x0915, 0x0941, 0x0902}, {0x01, 0x34, 0x26}, {3, 3, 3}},
        {14, u"\u0930\u094D\u0915", {0x0915, 0x0930, 0x094D}, {0x01, 0x79, 0x02}, {3, 3, 3}},
        {14,
         u"\u0930\u094D\u0915\u093F",
         {0x093F, 0x0915, 0x0930, 0x094D},
         {0x04, 0x01, 0x79, 0x02},
         {3, 3, 3, 3}},
        // Half form kept by a joiner, prevented by a non-joiner.
        {14, u"\u0915\u094D\u200D\u0937", {0x0915, 0x094D, 0x0937}, {0x01, 0x02, 0x01}, {3, 3, 1}},
        {14, u"\u0915\u094D\u200C\u0937", {0x0915, 0x094D, 0x0937}, {0x01, 0x02, 0x01}, {3, 3, 0}},
        // A nukta stays with its consonant.
        {14, u"\u0915\u093C\u093F", {0x093F, 0x0915, 0x093C}, {0x04, 0x01, 0x35}, {3, 3, 3}},
        // Malayalam o: its left part goes before the consonant.
        {38, u"\u0D15\u0D4A", {0x0D46, 0x0D15, 0x0D3E}, {0x04, 0x01, 0x14}, {3, 3, 3}},
        // Khmer oe: the pre-base part is written first.
        {32, u"\u1780\u17BE", {0x17C1, 0x1780, 0x17BE}, {0x04, 0x01, 0x24}, {3, 3, 3}},
    };
    for (const IndicCase& c : cases) {
        prepare(c.text, nullptr, 0);
        for (int32_t i = 0; i < buffer->count; ++i) buffer->records[i].setScriptCode(c.script);
        int32_t end = shaperForScript(c.script).substitute(buffer, 0, buffer->count);
        ASSERT_EQ(buffer->error, 0u);
        EXPECT_EQ(end, buffer->count);
        int index = int(&c - cases);
        EXPECT_EQ(codes(), c.codes) << index;
        EXPECT_EQ(elementValues(buffer, [](const GlyphRecord& r) { return r.shapingClass(); }), c.classes)
            << index;
        std::vector<uint32_t> states = positionValues(
            buffer, [](const ClusterMapEntry& e) { return uint32_t(e.flags & kPositionLigatureMask); });
        states.pop_back();
        EXPECT_EQ(states, c.joinerStates) << index;
    }
}

// A face whose GSUB knows Devanagari only under the older tag, with a reph, a half form
// and a pre-base vowel sign alternate. Glyphs are the code points less U+0900 plus one.
struct IndicFontCase {
    std::u16string text;
    std::vector<uint32_t> glyphs;
};

TEST_F(ShapingDriverTest, IndicFeaturesRunOnTheSyllablesUnderTheOlderTag) {
    using namespace fonttest;
    auto glyph = [](uint32_t code) { return code - 0x900 + 1; };
    const uint32_t ka = glyph(0x915), ra = glyph(0x930), ssa = glyph(0x937), halant = glyph(0x94D),
                   i = glyph(0x93F);
    const uint32_t reph = 200, halfKa = 201, wideI = 202;
    OtlLookup rphf{4, 0, {otlLigatures(ra, {{reph, halant}})}};
    OtlLookup half{4, 0, {otlLigatures(ka, {{halfKa, halant}})}};
    OtlLookup pres{1, 0, {otlSingle2({i}, {wideI})}};
    Tables tables = minimalTables();
    tables["cmap"] = simpleCmap(0x900, 0x97F);
    tables["GSUB"] = otlTable({{"deva", {0, 1, 2}, {}}}, {{"rphf", {0}}, {"half", {1}}, {"pres", {2}}},
                              {rphf, half, pres});
    fonts.push_back(std::make_unique<OpenedFont>(buildSfnt(tables)));
    const SfntFont* face = fonts.back()->font;
    ASSERT_NE(face, nullptr);
    const IndicFontCase cases[] = {
        // Reph behind its base, the vowel sign in front; pres on the sign.
        {u"\u0930\u094D\u0915\u093F", {wideI, ka, reph}},
        // A half form before the base, kept apart by a non-joiner.
        {u"\u0915\u094D\u0937", {halfKa, ssa}},
        {u"\u0915\u094D\u200C\u0937", {ka, halant, ssa}},
        // RA as the base forms no reph.
        {u"\u0930\u093F", {wideI, ra}},
    };
    for (const IndicFontCase& c : cases) {
        prepare(c.text, face, kShapingAllLigatures);
        for (int32_t k = 0; k < buffer->count; ++k) buffer->records[k].setScriptCode(14);
        shape();
        ASSERT_EQ(buffer->error, 0u);
        EXPECT_EQ(codes(), c.glyphs) << int(&c - cases);
    }
}

TEST_F(ShapingDriverTest, JoinersMergeIntoThePreviousLetterAndSetTheNextLigatureLevels) {
    prepare(u"f\u200Di f\u200Ci", nullptr, 0);
    // No break inside the words, as break preparation leaves them.
    int32_t end = shaperForScript(kScriptLatin).substitute(buffer, 0, buffer->count);
    ASSERT_EQ(end, 5);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{'f', 'i', ' ', 'f', 'i'}));
    EXPECT_EQ(buffer->map[1].flags & kPositionLigatureMask, kPositionLigatureMask);
    EXPECT_EQ(buffer->map[4].flags & kPositionLigatureMask, 0);
    EXPECT_FALSE(buffer->records[0].isInvisible());
}

TEST_F(ShapingDriverTest, AutomaticRotationFollowsVerticalOrientation) {
    prepare(u"a\u6F22\u3042", nullptr, 0);
    for (int32_t i = 0; i < buffer->count; ++i) buffer->records[i].setRotation(4);
    buffer->records[2].setRotation(0);
    autoRotate(buffer, 0, buffer->count, 0, 1);
    EXPECT_EQ(elementValues(buffer, [](const GlyphRecord& r) { return r.rotation(); }),
              (std::vector<uint32_t>{1, 0, 0}));
}

// Automatic rotation worked out cluster by cluster: each text element of automatic
// rotation finds the next atom boundary and turns every element before it; a group that
// no such cluster holds is turned inside, as horizontal text.
void rotateClusterByCluster(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t upright,
                            uint32_t other) {
    end = std::min(end, buffer->count);
    for (int32_t i = std::max(start, 0); i < end; ++i) {
        GlyphRecord& record = buffer->records[i];
        if (GlyphBuffer* nested = groupBuffer(buffer, i)) {
            rotateClusterByCluster(nested, 0, nested->count, 0, 0);
            continue;
        }
        if (!record.isText() || record.rotation() != 4) continue;
        int32_t next = i + 1;
        while (next < end && !(buffer->map[next].word & kMapAtomBoundary)) ++next;
        const uint32_t orientation = verticalOrientationOf(record.code);
        const uint32_t rotation = orientation == 1 || orientation == 3 ? upright : other;
        for (int32_t k = i; k < next; ++k) buffer->records[k].setRotation(rotation);
        i = next - 1;
    }
}

// Every element's rotation, a group's followed by its nested elements'.
std::vector<uint32_t> rotations(const GlyphBuffer* buffer) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < buffer->count; ++i) {
        out.push_back(buffer->records[i].rotation());
        if (const GlyphBuffer* nested = groupBuffer(buffer, i)) {
            const std::vector<uint32_t> inside = rotations(nested);
            out.insert(out.end(), inside.begin(), inside.end());
        }
    }
    return out;
}

// Blocks of upright and sideways characters with mixed rotations, clusters of several
// elements (some neither text nor a group), groups inside and outside clusters and
// ranges that start and end inside clusters: one pass turns them as the cluster by
// cluster walk does.
TEST_F(ShapingDriverTest, AutomaticRotationTurnsEachClusterAsTheClusterWalkDoes) {
    uint32_t seed = 76;
    auto draw = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const char16_t kCharacters[] = u"a\u6F22\u3042 ";
    for (int trial = 0; trial < 400; ++trial) {
        std::u16string text;
        for (int k = 0; k < 14; ++k) text += kCharacters[draw(4)];
        GlyphBuffer* copies[2] = {};
        const uint32_t drawn = seed;
        for (GlyphBuffer*& copy : copies) {
            seed = drawn;  // both copies alike
            copy = textGlyphBuffer(&memory, &error, text, 0);
            ASSERT_NE(copy, nullptr);
            analyzeText(copy, 0, copy->count);
            for (int32_t i = 0; i < copy->count; ++i) {
                copy->records[i].setRotation(draw(3) ? 4 : draw(4));
                if (i > 0 && draw(3) == 0) copy->map[i].word &= ~kMapAtomBoundary;
                if (draw(10) == 0) copy->records[i].setKind(5);
            }
            if (draw(2)) {
                const int32_t from = int32_t(draw(10));
                makeGroup(copy, from, from + 1 + int32_t(draw(4)));
            }
            ASSERT_EQ(copy->error, 0u);
        }
        const int32_t start = int32_t(draw(4)), end = copies[0]->count - int32_t(draw(4));
        const uint32_t upright = draw(4), other = draw(2) ? upright : draw(4);
        rotateClusterByCluster(copies[0], start, end, upright, other);
        autoRotate(copies[1], start, end, upright, other);
        EXPECT_EQ(rotations(copies[1]), rotations(copies[0])) << "trial " << trial;
        for (GlyphBuffer* copy : copies) destroyGlyphBuffer(copy);
    }
}

TEST_F(ShapingDriverTest, ScriptTagsAndShapers) {
    EXPECT_EQ(scriptTagFor(kScriptArabic), fontTag('a', 'r', 'a', 'b'));
    EXPECT_EQ(scriptTagFor(14), fontTag('d', 'e', 'v', '2'));
    EXPECT_EQ(scriptTagFor(34), fontTag('l', 'a', 'o', ' '));
    EXPECT_EQ(scriptTagFor(kScriptCommon), fontTag('D', 'F', 'L', 'T'));
    EXPECT_EQ(scriptTagFor(65), fontTag('D', 'F', 'L', 'T'));
    EXPECT_EQ(shaperForScript(34).substitute, shaperForScript(kScriptThai).substitute);
    EXPECT_NE(shaperForScript(kScriptArabic).substitute, shaperForScript(kScriptLatin).substitute);
}

// A long block, shaped with the elements after each run held aside, comes out as its
// pieces do shaped one by one in place: the same elements, glyphs, advances, offsets
// and source positions.
TEST_F(ShapingDriverTest, ALongBlockShapesAsItsPiecesDoAlone) {
    const SfntFont* face = open(kShapingSans);
    constexpr int kPieces = 8;
    prepare(kShapingMixedPiece, face, kShapingAllLigatures);
    ASSERT_EQ(shape(), buffer->count);
    ASSERT_EQ(buffer->error, 0u);
    const std::vector<ShapingGlyph> piece = shaped();
    std::vector<uint32_t> pieceWords;
    for (int32_t i = 0; i <= buffer->count; ++i) pieceWords.push_back(buffer->map[i].word);
    ASSERT_NE(int32_t(piece.size()), int32_t(kShapingMixedPiece.size()));

    prepare(repeated(kShapingMixedPiece, kPieces), face, kShapingAllLigatures);
    ASSERT_EQ(shape(), buffer->count);
    ASSERT_EQ(buffer->error, 0u);
    const std::vector<ShapingGlyph> whole = shaped();
    ASSERT_EQ(whole.size(), piece.size() * kPieces);
    const uint32_t units = uint32_t(kShapingMixedPiece.size());
    for (int k = 0; k < kPieces; ++k) {
        for (size_t i = 0; i < piece.size(); ++i) {
            ShapingGlyph expected = piece[i];
            expected.cluster += units * uint32_t(k);
            const size_t at = piece.size() * size_t(k) + i;
            EXPECT_EQ(whole[at], expected) << "piece " << k << " element " << i;
            // Entries that start a source character carry its position; copies made
            // by a split carry none.
            const uint32_t word = pieceWords[i];
            EXPECT_EQ(buffer->map[at].word, word & kMapSourceStart ? word + units * uint32_t(k) : word) << at;
        }
    }
    EXPECT_EQ(mapSourceIndex(buffer->map[buffer->count]), units * kPieces);
}

// Every face of a block maps and measures its own characters, however often the block
// asks for the same character: copies of a letter in two faces, in turn, take each face's
// glyph and advance; and a block of more characters beyond ASCII than it keeps answers
// for (Latin, Greek and Cyrillic letters, twice over) maps each as the face does.
TEST_F(ShapingDriverTest, EachFaceOfABlockMapsAndMeasuresItsOwnGlyphs) {
    const SfntFont* faces[2] = {open(kShapingSans), open(kShapingSerifBold)};
    struct Case {
        std::u16string text;
        bool alternate;
    };
    std::u16string letters;
    for (int pass = 0; pass < 2; ++pass)
        for (auto [first, last] : {std::pair{0x100, 0x17F}, std::pair{0x391, 0x3C9}, std::pair{0x400, 0x45F}})
            for (int c = first; c <= last; ++c) letters += char16_t(c);
    for (const Case& c : {Case{u"\u00E9\u00E9\u0101\u0101\u00E9\u0101", true}, Case{letters, false}}) {
        prepare(c.text, faces[0], 0);
        for (int32_t i = 0; c.alternate && i < buffer->count; ++i) {
            buffer->records[i].face = faces[i % 2];
            buffer->records[i].fontSize = int32_t(unitsPerEm(faces[i % 2]));
        }
        ASSERT_EQ(shape(), int32_t(c.text.size()));
        ASSERT_EQ(buffer->error, 0u);
        bool facesDiffer = false;
        for (int32_t i = 0; i < buffer->count; ++i) {
            const SfntFont* face = c.alternate ? faces[i % 2] : faces[0];
            const SfntFont* other = face == faces[0] ? faces[1] : faces[0];
            FontStatus status = 0;
            const uint32_t glyph = glyphForChar(&status, face, c.text[size_t(i)]);
            const int32_t advance = horizontalAdvance(&status, face, glyph);
            EXPECT_EQ(buffer->records[i].code, glyph) << i;
            EXPECT_EQ(buffer->records[i].advance, advance) << i;
            const uint32_t otherGlyph = glyphForChar(&status, other, c.text[size_t(i)]);
            facesDiffer = facesDiffer || otherGlyph != glyph ||
                          horizontalAdvance(&status, other, otherGlyph) != advance;
        }
        EXPECT_TRUE(facesDiffer) << "the two faces answer alike";
    }
}

// Every request refused in turn: shaping fails with kind 1 or succeeds with the same
// result as with all memory, and nothing leaks; a short block is edited in place, a
// long one with the elements after each run held aside.
TEST_F(ShapingDriverTest, RefusedMemoryAtEveryRequestFailsCleanly) {
    const SfntFont* face = open(kShapingSans);
    for (const std::u16string& text :
         {std::u16string(u"office \u0644\u0627 AV\u200Dx"), repeated(kShapingMixedPiece, 4)}) {
        prepare(text, face, kShapingAllLigatures);
        shape();
        const std::vector<ShapingGlyph> expected = shaped();
        ASSERT_EQ(buffer->error, 0u);
        bool succeeded = false;
        for (int n = 0; n < 4000 && !succeeded; ++n) {
            prepare(text, face, kShapingAllLigatures);
            memory.failRequest(n);
            shape();
            memory.failAt = -1;
            if (buffer->error == 0) {
                succeeded = true;
                EXPECT_EQ(shaped(), expected) << n;
            } else {
                EXPECT_EQ(buffer->error & 0xFF, uint32_t(kTextEngineNoMemory))
                    << n << " " << std::hex << buffer->error;
            }
        }
        EXPECT_TRUE(succeeded) << text.size();
    }
}

}  // namespace
}  // namespace coreplayer
