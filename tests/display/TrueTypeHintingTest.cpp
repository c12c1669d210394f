// Hinted TrueType outlines of the font instance: the Debian fonts' own programs against
// FreeType's v35 interpreter in monochrome mode (render kind 0, the mode whose rules
// both follow), the per-glyph state kept from `prep`, and fonts whose programs fail.

#include <gtest/gtest.h>

#include <freetype/ftdriver.h>
#include FT_MODULE_H

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/display/FreeTypeOutlines.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/FontInstance.h"

namespace coreplayer {
namespace {

using namespace fonttest;

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A FreeType face hinted by its v35 interpreter.
struct HintingOracleFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit HintingOracleFace(const std::string& path) {
        FT_Init_FreeType(&library);
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
        FT_New_Face(library, path.c_str(), 0, &face);
    }
    ~HintingOracleFace() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

struct HintedComparison {
    int glyphs = 0, exact = 0, withinOnePixel = 0;
    int worst = 0;
};

// Our hinted outline of every `step`th glyph at `pixels` against FreeType's: a glyph is
// exact when every point matches within one 26.6 unit (scaling and interpolation
// round a few points that far apart), close when within one pixel.
HintedComparison compareHinted(const std::string& path, int pixels, int step) {
    HintedComparison result;
    OpenedFont opened(readFontFile(path));
    HintingOracleFace ft(path);
    if (!opened.font || !ft.face) return result;
    FontStatus status = 0;
    FontInstance* instance =
        FontInstance::create(processFontAllocator(), &status, opened.font, processFontAllocator(), 0, 1);
    if (!instance) return result;
    instance->setOutlineFormat(&status, 1);
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixels));
    GlyphRequest request;
    request.a = request.d = pixels << 16;
    for (FT_Long glyph = 0; glyph < ft.face->num_glyphs; glyph += step) {
        if (FT_Load_Glyph(ft.face, FT_UInt(glyph), FT_LOAD_TARGET_MONO) != 0) continue;
        Outline outline;
        instance->getOutline(&status, uint32_t(glyph), request, outline);
        if (status) break;
        std::vector<Element> ours = elementsOf(outline), theirs = freeTypeElements(ft.face->glyph->outline);
        std::free(outline.buffer);
        ++result.glyphs;
        int worst = ours.size() == theirs.size() ? 0 : 1 << 20;
        for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
            if (ours[i].type != theirs[i].type) worst = 1 << 20;
            for (size_t p = 0; p < ours[i].points.size() && p < theirs[i].points.size(); ++p) {
                worst = std::max<int>(worst, int(std::labs(ours[i].points[p].x - theirs[i].points[p].x)));
                worst = std::max<int>(worst, int(std::labs(ours[i].points[p].y - theirs[i].points[p].y)));
            }
        }
        // The advance is the hinted phantom points' distance; FreeType rounds it once
        // more to a whole pixel.
        if (std::labs(outline.advance.x - (ft.face->glyph->advance.x << 10)) >= 64 << 10)
            worst = std::max(worst, 1 << 19);
        result.exact += worst <= 1;
        result.withinOnePixel += worst <= 64;
        result.worst = std::max(result.worst, worst);
    }
    FontInstance::destroy(instance);
    EXPECT_EQ(status, 0u) << path;
    return result;
}

// A one-glyph font (a 500-unit square at x 100, units per em 1024) whose glyph program
// and control value program are given.
std::vector<uint8_t> hintingSquareFont(const std::vector<uint8_t>& glyphProgram,
                                       const std::vector<uint8_t>& prep,
                                       const std::vector<uint8_t>& fpgm = {}) {
    Bytes glyf;
    glyf.u16(1)
        .u16(100)
        .u16(0)
        .u16(600)
        .u16(500)
        .u16(3)
        .u16(uint32_t(glyphProgram.size()))
        .bytes(glyphProgram);
    glyf.u8(1).u8(1).u8(1).u8(1);
    for (int dx : {100, 0, 500, 0}) glyf.u16(uint32_t(dx) & 0xFFFF);
    for (int dy : {0, 500, 0, -500}) glyf.u16(uint32_t(dy) & 0xFFFF);
    if (glyf.data.size() % 2) glyf.u8(0);
    uint32_t composite = uint32_t(glyf.data.size());
    // Glyph 1: glyph 0 scaled by 0.5 (2.14 0x2000), offsets 0.
    glyf.u16(0xFFFF).u16(50).u16(0).u16(300).u16(250).u16(0x0002 | 0x0008).u16(0).u8(0).u8(0).u16(0x2000);
    Bytes loca;
    loca.u16(0).u16(composite / 2).u16(uint32_t(glyf.data.size() / 2));
    Bytes maxp;
    // numGlyphs 2, points 4, contours 1, composites of 4 points and 1 contour, 2 zones,
    // no twilight points, storage 8, 4 functions, no instruction definitions, stack 16,
    // one component one level deep.
    maxp.u32(0x10000).u16(2).u16(4).u16(1).u16(4).u16(1).u16(2).u16(0).u16(8).u16(4).u16(0).u16(16);
    maxp.u16(64).u16(1).u16(1);
    Tables tables = minimalTables();
    tables["head"] = headTable(1024);
    tables["glyf"] = glyf.data;
    tables["loca"] = loca.data;
    tables["maxp"] = maxp.data;
    tables["hmtx"] = Bytes().u16(700).u16(100).u16(350).u16(50).data;
    tables["hhea"] = hheaTable(800, -200, 0, 2);
    if (!prep.empty()) tables["prep"] = prep;
    if (!fpgm.empty()) tables["fpgm"] = fpgm;
    tables["cvt "] = Bytes().u16(64).u16(100).data;
    return buildSfnt(tables);
}

// The first point of the square's outline (its move) at 10 pixels per em, in 26.6, with
// hinting on or off; twice in a row for the same instance.
std::vector<FT_Vector> squareStarts(const std::vector<uint8_t>& font, uint32_t flags, uint32_t& status,
                                    uint32_t renderKind = 0, uint32_t glyph = 0) {
    OpenedFont opened(font);
    std::vector<FT_Vector> starts;
    status = opened.status;
    if (!opened.font) return starts;
    FontInstance* instance = FontInstance::create(processFontAllocator(), &status, opened.font,
                                                  processFontAllocator(), renderKind, flags);
    if (!instance) return starts;
    instance->setOutlineFormat(&status, 1);
    GlyphRequest request;
    request.a = request.d = 10 << 16;
    for (int run = 0; run < 2; ++run) {
        Outline outline;
        instance->getOutline(&status, glyph, request, outline);
        std::vector<Element> elements = elementsOf(outline);
        std::free(outline.buffer);
        if (!elements.empty()) starts.push_back(elements[0].points[0]);
    }
    FontInstance::destroy(instance);
    return starts;
}

// Opcodes of the programs below.
constexpr uint8_t kHintPushB1 = 0xB0, kHintSvtcaY = 0x00, kHintMdapRound = 0x2F, kHintPushB2 = 0xB1,
                  kHintSvtcaX = 0x01, kHintShpix = 0x38, kHintWs = 0x42, kHintRs = 0x43, kHintDiv = 0x62;

TEST(TrueTypeHinting, GlyphProgramsRunFromThePrepStateAndFailuresLeaveTheGlyphUnhinted) {
    // 100 units at 10 pixels per em of 1024 units: 62.5 in 26.6, which the loader rounds
    // half away to 63 (the origin stays at 0, a whole pixel).
    const int32_t unhintedX = 63;
    uint32_t status = 0;
    // No programs at all: hinting changes nothing but renders.
    std::vector<FT_Vector> plain = squareStarts(hintingSquareFont({}, {}), 1, status);
    ASSERT_EQ(status, 0u);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].x, unhintedX);
    EXPECT_EQ(plain[0].y, 0);
    // SHPIX moves point 0 one pixel right.
    std::vector<uint8_t> shift = {kHintPushB2, 0, 64, kHintSvtcaX, kHintShpix};
    std::vector<FT_Vector> shifted = squareStarts(hintingSquareFont(shift, {}), 1, status);
    ASSERT_EQ(shifted.size(), 2u);
    EXPECT_EQ(shifted[0].x, unhintedX + 64);
    EXPECT_EQ(shifted[1].x, unhintedX + 64);
    std::vector<FT_Vector> off = squareStarts(hintingSquareFont(shift, {}), 0, status);
    EXPECT_EQ(off[0].x, unhintedX);
    // A prep that fails (DIV by zero) leaves every glyph of the instance unhinted.
    std::vector<uint8_t> failing = {kHintPushB2, 1, 0, kHintDiv};
    std::vector<FT_Vector> unhinted = squareStarts(hintingSquareFont(shift, failing), 1, status);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(unhinted.size(), 2u);
    EXPECT_EQ(unhinted[0].x, unhintedX);
    EXPECT_EQ(unhinted[1].x, unhintedX);
    // So does a glyph program that fails, and an fpgm that executes an instruction.
    std::vector<FT_Vector> badGlyph = squareStarts(hintingSquareFont(shift + failing, {}), 1, status);
    EXPECT_EQ(badGlyph[0].x, unhintedX);
    std::vector<FT_Vector> badFpgm = squareStarts(hintingSquareFont(shift, {}, {0x22}), 1, status);
    EXPECT_EQ(badFpgm[0].x, unhintedX);
    // In the anti-aliased mode a program that positions nothing along the plain y axis
    // leaves the glyph unhinted; one that does (MDAP along y) keeps it hinted, and x is
    // then refitted to the unhinted outline.
    std::vector<FT_Vector> gray = squareStarts(hintingSquareFont(shift, {}), 1, status, 1);
    ASSERT_EQ(gray.size(), 2u);
    EXPECT_EQ(gray[0].x, unhintedX);
    std::vector<uint8_t> anchored = shift + std::vector<uint8_t>{kHintPushB1, 1, kHintSvtcaY, kHintMdapRound};
    std::vector<FT_Vector> grayHinted = squareStarts(hintingSquareFont(anchored, {}), 1, status, 1);
    ASSERT_EQ(grayHinted.size(), 2u);
    EXPECT_NE(grayHinted[0].x, unhintedX + 64);
    EXPECT_LE(std::abs(grayHinted[0].x - unhintedX), 64);
    EXPECT_EQ(status, 0u);
    // A component scaled by 0.5 is hinted at its own size (5 pixels per em): MDAP
    // rounds its point 0 (31.25 there) to 0, where rounding at 10 pixels (62.5 to 64)
    // and halving would leave it at 32.
    std::vector<uint8_t> anchor = {kHintPushB1, 0, kHintSvtcaX, kHintMdapRound};
    std::vector<FT_Vector> component = squareStarts(hintingSquareFont(anchor, {}), 1, status, 0, 1);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(component.size(), 2u);
    EXPECT_EQ(component[0].x, 0);
    std::vector<FT_Vector> unhintedComponent = squareStarts(hintingSquareFont(anchor, {}), 0, status, 0, 1);
    EXPECT_EQ(unhintedComponent[0].x, 32);  // 63 halved
    // prep stores 32 at location 3; the glyph shifts by what it reads there and then
    // writes 64: the second glyph still reads 32.
    std::vector<uint8_t> prep = {kHintPushB2, 3, 32, kHintWs};
    std::vector<uint8_t> glyph = {kHintPushB2, 0,           3, kHintRs, kHintSvtcaX,
                                  kHintShpix,  kHintPushB2, 3, 64,      kHintWs};
    std::vector<FT_Vector> kept = squareStarts(hintingSquareFont(glyph, prep), 1, status);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].x, unhintedX + 32);
    EXPECT_EQ(kept[1].x, unhintedX + 32);
}

TEST(TrueTypeHinting, TheAntiAliasedRefitUndoesShiftsButLimitsItsScale) {
    const std::vector<FontPoint> unhinted = {{0, 5}, {100, 9}, {200, 13}, {300, 17}};
    struct Case {
        std::vector<int32_t> hinted, expected;
    };
    const Case cases[] = {
        {{0, 100, 200, 300}, {0, 100, 200, 300}},      // already unhinted: f = 1.0, no offset
        {{20, 120, 220, 320}, {0, 100, 200, 300}},     // a shift is taken back
        {{300, 400, 500, 600}, {236, 336, 436, 536}},  // by at most one pixel
        // Twice the size: f would be 0.5 but stays at 4096 / 72 (56), and the offset
        // that would centre the result is held at one pixel.
        {{0, 200, 400, 600}, {-64, 111, 286, 461}},
    };
    for (const Case& c : cases) {
        std::vector<FontPoint> points;
        for (size_t i = 0; i < c.hinted.size(); ++i) points.push_back({c.hinted[i], 7});
        ttRefitToUnhinted(points.data(), unhinted.data(), uint32_t(points.size()), true);
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, c.expected[i]) << testing::PrintToString(c.hinted) << " point " << i;
            EXPECT_EQ(points[i].y, 7);  // the other axis stays
        }
    }
}

// Glyphs within one 26.6 unit of FreeType (at least) and within one pixel, per mille.
// Liberation Sans is the font the programs are checked on closely; the others include
// glyphs whose programs take paths this engine rounds differently (ISECT, diagonal
// MIRP, exact IUP interpolation) by up to a pixel, and a few box-drawing glyphs further.
struct HintingAgreement {
    const char* path;
    int exact, withinOnePixel;
};

TEST(TrueTypeHinting, DebianFontsMatchTheV35InterpreterFrom9To24Pixels) {
    const HintingAgreement fonts[] = {
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 990, 1000},
        {"/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf", 930, 1000},
        {"/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf", 930, 1000},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 930, 985},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", 930, 995},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 950, 995},
    };
    for (const HintingAgreement& font : fonts) {
        // About 250 glyphs of each font at each size.
        int step = 1;
        {
            HintingOracleFace ft(font.path);
            ASSERT_NE(ft.face, nullptr) << font.path;
            step = std::max<int>(1, int(ft.face->num_glyphs / 250));
        }
        for (int pixels = 9; pixels <= 24; ++pixels) {
            HintedComparison c = compareHinted(font.path, pixels, step);
            ASSERT_GT(c.glyphs, 200) << font.path;
            EXPECT_GE(c.exact * 1000, c.glyphs * font.exact)
                << font.path << " " << pixels << " px: " << c.exact << " of " << c.glyphs;
            EXPECT_GE(c.withinOnePixel * 1000, c.glyphs * font.withinOnePixel)
                << font.path << " " << pixels << " px: " << c.withinOnePixel << " of " << c.glyphs;
        }
    }
}

}  // namespace
}  // namespace coreplayer
