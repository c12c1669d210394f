// The layout lookups on the Debian fonts against HarfBuzz shaping the same text with the
// same single feature (every default feature switched off): GSUB ligatures and GPOS
// kerning of the Latin letters, and Noto's optional Latin features one by one.

#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <string>
#include <vector>

#include "tests/display/LayoutRunFixture.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/OpenTypeLayout.h"

namespace coreplayer {
namespace {

using namespace fonttest;

// Holds one reference each to HarfBuzz's blob, face and font for a file, created in that order
// because each is built from the one before, and released by the destructor.
struct OracleFace {
    hb_blob_t* blob;
    hb_face_t* face;
    hb_font_t* font;
    explicit OracleFace(const std::string& path) {
        blob = hb_blob_create_from_file(path.c_str());
        // Index 0 takes the first face of the file.
        face = hb_face_create(blob, 0);
        font = hb_font_create(face);
        hb_ot_font_set_funcs(font);
        // With the scale set to the units per em, HarfBuzz's advances come out in font units and
        // can be compared with horizontalAdvance without rounding or conversion.
        hb_font_set_scale(font, int(hb_face_get_upem(face)), int(hb_face_get_upem(face)));
    }
    ~OracleFace() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    // Shapes `text` with `feature` alone.
    std::vector<std::pair<uint32_t, int32_t>> shape(const std::u32string& text, const char* feature) {
        // The minus sign switches a feature off for the whole text. The list also holds features
        // that callers ask for, such as kern and liga, which is why the requested one has to be
        // added after it.
        static const char* const kOff[] = {"-ccmp", "-locl", "-rlig", "-calt", "-clig", "-liga", "-rclt",
                                           "-mark", "-mkmk", "-kern", "-curs", "-dist", "-rvrn", "-ltra",
                                           "-ltrm", "-frac", "-numr", "-dnom", "-abvm", "-blwm"};
        std::vector<hb_feature_t> features;
        for (const char* off : kOff) {
            hb_feature_t f;
            hb_feature_from_string(off, -1, &f);
            features.push_back(f);
        }
        hb_feature_t on;
        hb_feature_from_string(feature, -1, &on);
        // For the same tag over the same text, HarfBuzz lets the later entry win, so "+kern" here
        // overrides the "-kern" above. Placed first, it would be switched off again.
        features.push_back(on);
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), int(text.size()), 0,
                            int(text.size()));
        // Shaping needs a direction, and the script chooses which of the font's lookups apply;
        // both are stated here instead of being guessed from the text, so a run of punctuation
        // alone still counts as Latin.
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
        hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
        // Shaping replaces the buffer's characters with glyphs: from here on the codepoint field
        // holds a glyph index, and the count may differ from the text's length, as when f and i
        // become one ligature.
        hb_shape(font, buffer, features.data(), unsigned(features.size()));
        unsigned count = 0;
        hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        std::vector<std::pair<uint32_t, int32_t>> out;
        // Copied out before the buffer is destroyed, because both arrays belong to it.
        for (unsigned k = 0; k < count; ++k) out.emplace_back(infos[k].codepoint, positions[k].x_advance);
        hb_buffer_destroy(buffer);
        return out;
    }
};

constexpr uint32_t kOracleLatin = fontTag('l', 'a', 't', 'n');
constexpr uint32_t kOracleDefault = fontTag('d', 'f', 'l', 't');

// Kerns every pair of some Latin letters and punctuation with `kern` alone and expects
// HarfBuzz's advance of the first; answers the number of pairs that kern.
int expectKerningMatches(SfntFont* font, OracleFace& oracle, const std::string& path) {
    // 20 characters, so 400 ordered pairs for each font; both orders are tried, since AV and VA
    // are separate pairs.
    const std::u32string letters = U"AVTWYLPFkoeyavwrfi.,";
    const uint32_t kern = fontTag('k', 'e', 'r', 'n');
    FontStatus status = 0;
    int kerned = 0;
    for (char32_t left : letters) {
        for (char32_t right : letters) {
            uint32_t l = glyphForChar(&status, font, left), r = glyphForChar(&status, font, right);
            LayoutRunFixture run({l, r});
            layoutApply(font, kTableGpos, kOracleLatin, kOracleDefault, &kern, 1, &run, 0, 2, 0, 2, nullptr,
                        nullptr);
            EXPECT_EQ(run.cell, 0u) << path;
            auto shaped = oracle.shape(std::u32string{left, right}, "+kern");
            // shaped[0] is read below, so any other count ends the function with the pairs counted
            // so far. The pair f i stays two glyphs because shape switches liga off.
            if (shaped.size() != 2) {
                ADD_FAILURE() << path << " shaped " << shaped.size() << " glyphs";
                return kerned;
            }
            // HarfBuzz reports the whole advance while the run holds just the change made by the
            // lookup, so the plain advance is taken off first: 1300 shaped against 1400 plain
            // would be a kern of -100.
            int32_t delta = shaped[0].second - horizontalAdvance(&status, font, l);
            EXPECT_EQ(run.items[0].position.xAdvance, delta) << path << " " << char(left) << char(right);
            // Adds 1 for a pair that kerns and 0 for one that does not.
            kerned += delta != 0;
        }
    }
    EXPECT_EQ(status, 0u) << path;
    return kerned;
}

TEST(OpenTypeLayoutOracle, LigaturesAndKerningMatchHarfBuzz) {
    const std::vector<std::u32string> words = {U"fi", U"fl", U"ffi", U"ffl", U"office", U"waffle", U"fjord"};
    int kernedPairs = 0;
    for (const std::string& path : debianFonts()) {
        OpenedFont opened(readFontFile(path));
        ASSERT_NE(opened.font, nullptr) << path;
        OracleFace oracle(path);
        FontStatus status = 0;
        const uint32_t liga[] = {fontTag('l', 'i', 'g', 'a')};
        // A font without GSUB gets an empty word list, which skips the ligature check but still
        // lets its kerning be compared below.
        for (const std::u32string& word : hasGsub(opened.font) ? words : std::vector<std::u32string>{}) {
            std::vector<uint32_t> glyphs;
            for (char32_t ch : word) glyphs.push_back(glyphForChar(&status, opened.font, ch));
            LayoutRunFixture run(glyphs);
            layoutApply(opened.font, kTableGsub, kOracleLatin, kOracleDefault, liga, 1, &run, 0, run.length(),
                        0, run.length(), nullptr, nullptr);
            EXPECT_EQ(run.cell, 0u) << path;
            std::vector<uint32_t> expected, actual;
            // Ligatures are compared by glyph alone; the advances are left to the kerning check.
            for (auto [g, advance] : oracle.shape(word, "+liga")) expected.push_back(g);
            for (const auto& item : run.items) actual.push_back(item.glyph);
            EXPECT_EQ(actual, expected) << path;
        }
        if (hasGpos(opened.font)) kernedPairs += expectKerningMatches(opened.font, oracle, path);
        EXPECT_EQ(status, 0u);
    }
    // Pairs that do not kern match trivially with 0 on both sides, so this floor, summed over all
    // the fonts, shows that real kerning was compared.
    EXPECT_GT(kernedPairs, 100);
}

// Noto's Latin faces carry most substitution lookup types (single, alternate, ligature
// and chained contexts) behind optional features: a line of letters, figures and
// punctuation with each feature alone gives HarfBuzz's glyphs, and their kerning
// HarfBuzz's advances.
TEST(OpenTypeLayoutOracle, NotoFeaturesOneByOneMatchHarfBuzz) {
    const std::u32string line = U"Office flow 0123456789 1/2 H(x) [AV] Ta? 3rd, \u00C7a \u00BD";
    const char* const kFeatures[] = {"liga", "dlig", "smcp", "c2sc", "onum", "lnum", "pnum", "tnum",
                                     "zero", "case", "sups", "subs", "sinf", "frac", "numr", "dnom",
                                     "ordn", "salt", "ss01", "ss02", "ss03", "ss04", "ccmp", "calt"};
    const char* const kFonts[] = {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                                  "/usr/share/fonts/truetype/noto/NotoSans-BoldItalic.ttf",
                                  "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf"};
    // 24 features over 3 fonts make 72 runs, of which at least 31 must change the line; otherwise
    // the comparisons could pass with lookups that do nothing.
    int changedRuns = 0, kernedPairs = 0;
    for (const char* path : kFonts) {
        OpenedFont opened(readFontFile(path));
        ASSERT_NE(opened.font, nullptr) << path;
        OracleFace oracle(path);
        FontStatus status = 0;
        // The glyphs before any feature, mapped once per font: each feature starts from a fresh
        // copy, so substitutions do not pile up, and the result is compared with it to count
        // changed runs.
        std::vector<uint32_t> mapped;
        for (char32_t ch : line) mapped.push_back(glyphForChar(&status, opened.font, ch));
        for (const char* feature : kFeatures) {
            LayoutRunFixture run(mapped);
            const uint32_t tag = fontTag(feature[0], feature[1], feature[2], feature[3]);
            layoutApply(opened.font, kTableGsub, kOracleLatin, kOracleDefault, &tag, 1, &run, 0, run.length(),
                        0, run.length(), nullptr, nullptr);
            EXPECT_EQ(run.cell, 0u) << path << " " << feature;
            std::vector<uint32_t> expected;
            // The joined string is a temporary that lasts until shape has returned, which is
            // enough because shape returns its glyphs by value and keeps no pointer to the name.
            for (auto [g, advance] : oracle.shape(line, (std::string("+") + feature).c_str()))
                expected.push_back(g);
            EXPECT_EQ(run.glyphs(), expected) << path << " " << feature;
            changedRuns += run.glyphs() != mapped;
        }
        kernedPairs += expectKerningMatches(opened.font, oracle, path);
        EXPECT_EQ(status, 0u) << path;
    }
    // More than half of the features change the line, and many pairs kern.
    EXPECT_GT(changedRuns, 30);
    EXPECT_GT(kernedPairs, 100);
}

}  // namespace
}  // namespace coreplayer
