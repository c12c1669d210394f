// The layout lookups over a font whose GSUB, GPOS and GDEF tables fonttools' feature
// compiler built from tests/display/fonts/lookups.fea: each feature of the file holds
// one lookup type, and applying it alone gives what its rules say.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/display/LayoutRunFixture.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/OpenTypeLayout.h"

namespace coreplayer {
namespace {

using namespace fonttest;

// The glyph order of tools/fonts/lookup_font.py.
namespace fea {
// Glyph ids as the font numbers them: a is 1, f_i 10, a_alt1 11 and grave 14, with 0 left to
// .notdef. A name inserted in the middle shifts the ids after it, so this order and the font's
// must change together.
enum : uint32_t { a = 1, b, c, d, e, f, i, x, y, f_i, a_alt1, a_alt2, acute, grave };
}

// Reads four characters, so a feature name must have at least that many.
uint32_t tagOf(const char* name) {
    return fontTag(name[0], name[1], name[2], name[3]);
}

void applyAlone(SfntFont* font, uint32_t table, const char* feature, LayoutRunFixture& run) {
    const uint32_t tag = tagOf(feature);
    // Context and range both span the whole run, so a contextual rule can see the neighbours on
    // either side; the two nulls pass no filter and no filter object.
    layoutApply(font, table, fontTag('D', 'F', 'L', 'T'), fontTag('d', 'f', 'l', 't'), &tag, 1, &run, 0,
                run.length(), 0, run.length(), nullptr, nullptr);
}

struct SubstitutionCase {
    const char* feature;
    const char* rule;
    std::vector<uint32_t> input, output;
    // Rows that leave this out expect no error.
    FontStatus status = 0;
};

// Reverse chained substitution (GSUB type 8) is no type the lookups handle: its subtable
// is refused as unsupported and the run stays as it was.
TEST(OpenTypeLayoutFea, SubstitutionLookupTypesDoWhatTheirRulesSay) {
    using namespace fea;
    OpenedFont opened(readFontFile(LOOKUP_TEST_FONT));
    ASSERT_NE(opened.font, nullptr);
    // The extra glyphs show where a rule stops: in ss01 e is not covered, in ss04 the last f has
    // no i after it, and in ss05 the second a is followed by x instead of y.
    const SubstitutionCase cases[] = {
        {"ss01", "single: a by b, [c d] by [d c]", {a, c, d, e}, {b, d, c, e}},
        {"ss02", "multiple: f_i by f i", {f_i, a}, {f, i, a}},
        {"ss03", "alternate: a from [a.alt1 a.alt2]", {a, b}, {a_alt1, b}},
        {"ss04", "ligature: f i by f_i", {f, i, a, f}, {f_i, a, f}},
        {"ss05", "chained context: x a' y by b", {x, a, y, x, a, x}, {x, b, y, x, a, x}},
        {"ss06", "extension: e by d", {e, a, e}, {d, a, d}},
        {"ss07", "reverse chained: a b' c by d", {a, b, c, b, c}, {a, b, c, b, c}, 0x81B1404},
    };
    for (const SubstitutionCase& t : cases) {
        LayoutRunFixture run(t.input);
        applyAlone(opened.font, kTableGsub, t.feature, run);
        EXPECT_EQ(run.cell, t.status) << t.rule;
        EXPECT_EQ(run.glyphs(), t.output) << t.rule;
    }
}

struct PositionCase {
    const char* feature;
    const char* rule;
    std::vector<uint32_t> input;
    // Left empty, the loop below sets no component numbers. With f_i, {0, 1} ties the mark to the
    // second component and {0, 0} to the first.
    std::vector<uint32_t> components;  // each glyph's ligature component, when given
    std::vector<GlyphPosition> output;
};

TEST(OpenTypeLayoutFea, PositioningLookupTypesDoWhatTheirRulesSay) {
    using namespace fea;
    OpenedFont opened(readFontFile(LOOKUP_TEST_FONT));
    ASSERT_NE(opened.font, nullptr);
    // Letters advance 500 and marks 0 before the lookup.
    const GlyphPosition letter{0, 0, 500, 0}, mark{};
    // A mark is placed from the pen position after its base, so the base's advance is subtracted:
    // ss11 gives x = 300 - 10 - 500 = -210 and y = 700 - 20 = 680. In ss13 acute advances 0, so
    // nothing is subtracted. In ss10 the exit anchor becomes x's advance, and y shifts back by its
    // entry anchor, leaving 500 - 20 = 480.
    const PositionCase cases[] = {
        {"ss08", "single: x <10 20 30 0>", {x, a}, {}, {{10, 20, 530, 0}, letter}},
        {"ss09",
         "pairs: a b -30, [c d] [e x] -40",
         {a, b, c, e, d, x, e},
         {},
         {{0, 0, 470, 0}, letter, {0, 0, 460, 0}, letter, {0, 0, 460, 0}, letter, letter}},
        {"ss10",
         "cursive: x exits at (480, 40), y enters at (20, 10)",
         {x, y},
         {},
         {{0, 0, 480, 40}, {-20, -10, 480, -10}}},
        {"ss11",
         "mark to base: a's anchor (300, 700), acute's (10, 20)",
         {a, acute},
         {},
         {letter, {300 - 10 - 500, 700 - 20, 0, 0}}},
        {"ss12",
         "mark to ligature, second component: (600, 700)",
         {f_i, acute},
         {0, 1},
         {letter, {600 - 10 - 500, 700 - 20, 0, 0}}},
        {"ss12",
         "mark to ligature, first component: (200, 700)",
         {f_i, acute},
         {0, 0},
         {letter, {200 - 10 - 500, 700 - 20, 0, 0}}},
        {"ss13",
         "mark to mark: acute's (5, 300), grave's (0, 0)",
         {a, acute, grave},
         {},
         {letter, mark, {5, 300, 0, 0}}},
        {"ss14",
         "chained context: a y' 15 b",
         {a, y, b, y, b},
         {},
         {letter, {0, 0, 515, 0}, letter, letter, letter}},
        {"ss15", "extension: d e -25", {d, e}, {}, {{0, 0, 475, 0}, letter}},
    };
    for (const PositionCase& t : cases) {
        LayoutRunFixture run(t.input);
        for (size_t k = 0; k < run.items.size(); ++k) {
            // Positions are set before the lookup because it adjusts what is there: ss08 turns 500
            // into 530, ss15 into 475.
            run.items[k].position = t.input[k] == acute || t.input[k] == grave ? mark : letter;
            if (k < t.components.size()) run.items[k].componentIndex = t.components[k];
        }
        applyAlone(opened.font, kTableGpos, t.feature, run);
        EXPECT_EQ(run.cell, 0u) << t.rule;
        // Ends the test on a size mismatch, since the loop below indexes the run by the expected
        // count.
        ASSERT_EQ(run.items.size(), t.output.size()) << t.rule;
        for (size_t k = 0; k < t.output.size(); ++k) {
            const GlyphPosition& p = run.items[k].position;
            EXPECT_EQ(p, t.output[k]) << t.rule << ", glyph " << k << ": " << p.xPlacement << " "
                                      << p.yPlacement << " " << p.xAdvance << " " << p.yAdvance;
        }
    }
}

}  // namespace
}  // namespace coreplayer
