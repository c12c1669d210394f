// How a block lays out runs that are not plain horizontal text: characters of automatic
// rotation in a line turned a quarter, nested runs turned inside a line, glyph advances
// scaled to whole pixels, and the lines after a re-made one broken again so that the
// words they hyphenated keep their forms.

#include <regex>
#include <string>
#include <vector>

#include "tests/api/TextBlockWorld.h"
#include "text/layout/fonts/SfntFont.h"

namespace Quenvar {
namespace {

class TextBlockRunsTest : public TextBlockWorld {
protected:
    std::vector<std::string> atomRotations(Atom made) {
        std::vector<std::string> out;
        const int32_t count = int32_t(numberOf(made, "atomCount"));
        for (int32_t i = 0; i < count; ++i)
            out.push_back(textOf(call(made, "getAtomTextRotation", {number(i)})));
        return out;
    }
    Atom rotated(const char* content, const char* rotation) {
        const Atom made = element(content, format());
        set(made, "textRotation", text(rotation));
        return made;
    }
    // The origin of the first nested run in a line's dump, in pixels (y upwards).
    std::vector<double> nestedRunOrigin(Atom made) {
        const std::string dump = textOf(call(made, "dump"));
        std::smatch match;
        if (!std::regex_search(dump, match, std::regex("<embeddedRun x='([-0-9.]+)' y='([-0-9.]+)'")))
            return {};
        return {std::stod(match[1]), std::stod(match[2])};
    }
    // The width of ASCII text from the face's advances at whole pixels of the test size.
    double pixelWidthOf(const std::string& ascii) const {
        coreplayer::FontStatus status = 0;
        double pixels = 0;
        for (char c : ascii)
            pixels += coreplayer::deviceAdvance(&status, sans->font,
                                                coreplayer::glyphForChar(&status, sans->font, uint8_t(c)),
                                                uint32_t(kTextBlockSize));
        return pixels;
    }
};

TEST_F(TextBlockRunsTest, AutomaticRotationStandsUprightCharactersUpInALineTurnedAQuarter) {
    const struct {
        const char* lineRotation;
        std::vector<std::string> atoms;  // Latin "a", then a Han character
    } cases[] = {
        {"rotate0", {"rotate0", "rotate0"}},
        {"rotate90", {"rotate0", "rotate270"}},
        {"rotate270", {"rotate0", "rotate0"}},
    };
    for (const auto& c : cases) {
        const Atom elementFormat = format();
        set(elementFormat, "textRotation", text("auto"));
        const Atom made = block(utf8Element("a\u6f22", elementFormat));
        set(made, "lineRotation", text(c.lineRotation));
        const Atom first = line(made, kNullObjectAtom, 1000);
        ASSERT_NE(first, kNullObjectAtom) << c.lineRotation;
        EXPECT_EQ(atomRotations(first), c.atoms) << c.lineRotation;
    }
}

TEST_F(TextBlockRunsTest, ARunTurnedAQuarterTakesItsHeightAlongTheLine) {
    const Atom plain = line(block(element("cd", format())), kNullObjectAtom, 1000);
    ASSERT_NE(plain, kNullObjectAtom);
    const double height = numberOf(plain, "textHeight"), descent = numberOf(plain, "descent");
    const struct {
        const char* rotation;
        double width;  // of the whole line "ab" + the run "cd" + "ef"
        double x, y;   // the run's origin
    } cases[] = {
        // The run stands across the line centred on the baseline, its descent (turned
        // 90 degrees) or its ascent (270) next to "ab".
        {"rotate90", widthOf("abef") + height, widthOf("ab") + descent, widthOf("cd") / 2},
        {"rotate270", widthOf("abef") + height, widthOf("ab") + height - descent, -widthOf("cd") / 2},
        // A half turn keeps its length and starts at its far end, its ascent downwards.
        {"rotate180", widthOf("abcdef"), widthOf("abcd"), height - 2 * descent},
    };
    for (const auto& c : cases) {
        const Atom made =
            line(block(group({element("ab", format()), rotated("cd", c.rotation), element("ef", format())})),
                 kNullObjectAtom, 1000);
        ASSERT_NE(made, kNullObjectAtom) << c.rotation;
        EXPECT_NEAR(numberOf(made, "textWidth"), c.width, 0.01) << c.rotation;
        const std::vector<double> origin = nestedRunOrigin(made);
        ASSERT_EQ(origin.size(), 2u) << c.rotation;
        EXPECT_NEAR(origin[0], c.x, 0.01) << c.rotation;
        EXPECT_NEAR(origin[1], c.y, 0.01) << c.rotation;
        EXPECT_EQ(read(made, "rawTextLength"), "6");
    }
    // Lines break around the run by its height: it fits where its length would not.
    const Atom narrow = block(group({element("ab ", format()), rotated("cccccc", "rotate90")}));
    const Atom first = line(narrow, kNullObjectAtom, widthOf("ab ") + height + 0.01);
    ASSERT_NE(first, kNullObjectAtom);
    EXPECT_EQ(read(first, "rawTextLength"), "9");
}

TEST_F(TextBlockRunsTest, CharactersSitOnTheLinesBaselinesByTheirKindsAndShift) {
    // The glyphs' heights (upwards from the line's origin) in a line "a" + "b" in the
    // second format + "c".
    auto heights = [&](Atom made) {
        const std::string dump = textOf(call(made, "dump"));
        std::vector<double> out;
        const std::regex glyph("<glyph [^>]* y='([-0-9.]+)'");
        for (auto it = std::sregex_iterator(dump.begin(), dump.end(), glyph); it != std::sregex_iterator();
             ++it)
            out.push_back(std::stod((*it)[1]));
        return out;
    };
    auto makeLine = [&](Atom second, const char* baselineZero) {
        const Atom made =
            block(group({element("a", format()), element("b", second), element("c", format())}));
        set(made, "baselineZero", text(baselineZero));
        return line(made, kNullObjectAtom, 1000);
    };
    // Shifted by 5 pixels up.
    const Atom shifted = format();
    set(shifted, "baselineShift", number(-5));
    const Atom superscript = makeLine(shifted, "roman");
    ASSERT_NE(superscript, kNullObjectAtom);
    const std::vector<double> raised = heights(superscript);
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[0], 0);
    EXPECT_NEAR(raised[1], 5, 1e-3) << "the shift in layout units is truncated, 5 less 1/2048";
    EXPECT_EQ(raised[2], 0);
    // The line's origin on its top: the roman baseline lies below it.
    const Atom fromTop = makeLine(format(), "ideographicTop");
    ASSERT_NE(fromTop, kNullObjectAtom);
    const double below = core->toNumber(call(fromTop, "getBaselinePosition", {text("roman")}));
    ASSERT_GT(below, 0);
    for (double height : heights(fromTop)) EXPECT_NEAR(height, -below, 1e-3);
    // Half the size, its ideographic centre on the line's.
    const Atom small = format("_sans", kTextBlockSize / 2);
    set(small, "dominantBaseline", text("ideographicCenter"));
    const Atom centred = makeLine(small, "roman");
    const Atom smallAlone =
        line(block(element("b", format("_sans", kTextBlockSize / 2))), kNullObjectAtom, 1000);
    ASSERT_NE(centred, kNullObjectAtom);
    ASSERT_NE(smallAlone, kNullObjectAtom);
    const double lineCentre =
        -core->toNumber(call(centred, "getBaselinePosition", {text("ideographicCenter")}));
    const double ownCentre =
        -core->toNumber(call(smallAlone, "getBaselinePosition", {text("ideographicCenter")}));
    ASSERT_GT(lineCentre - ownCentre, 1);
    const std::vector<double> placed = heights(centred);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_NEAR(placed[1], lineCentre - ownCentre, 1e-3);
    EXPECT_EQ(placed[0], 0);
}

TEST_F(TextBlockRunsTest, ScaledMetricsGiveWholePixelAdvancesWhenThePlayerAndTheBlockAskForThem) {
    const std::string sample = "Hello, quick world";
    ASSERT_GT(std::abs(pixelWidthOf(sample) - widthOf(sample)), 0.05) << "the sample tells the two apart";
    const struct {
        bool playerScales;
        bool blockAsks;
        bool scaled;
    } cases[] = {
        {false, true, false},
        {true, true, true},
        {true, false, false},
    };
    for (const auto& c : cases) {
        player->scaledMetrics = c.playerScales;
        const Atom made = block(element(sample.c_str(), format()));
        set(made, "applyNonLinearFontScaling", c.blockAsks ? kTrueAtom : kFalseAtom);
        const Atom first = line(made, kNullObjectAtom, 1000);
        ASSERT_NE(first, kNullObjectAtom);
        EXPECT_NEAR(numberOf(first, "textWidth"), c.scaled ? pixelWidthOf(sample) : widthOf(sample), 0.01)
            << c.playerScales << c.blockAsks;
    }
}

TEST_F(TextBlockRunsTest, LinesAfterAReMadeFirstLineKeepTheirHyphenatedWords) {
    // "ab\u00ADcd" is hyphenated on the second line, which makes the paragraph one
    // element longer than the word's own form (whose soft hyphen merges into the b).
    const Atom made =
        block(utf8Element("xx yy ab\u00ad"
                          "cd ef gh",
                          format()));
    const Atom first = line(made, kNullObjectAtom, widthOf("xx") + 0.01);
    const Atom second = line(made, first, widthOf("yy ab-") + 0.01);
    const Atom third = line(made, second, widthOf("cd ef") + 0.01);
    ASSERT_NE(third, kNullObjectAtom);
    EXPECT_EQ(lineTexts(made), (std::vector<std::string>{"0+3", "3+6", "9+6"}));
    // The first line made again in front of the others gives the word its own form back
    // while breaking; the line after the third breaks the second and third again first.
    const Atom again = line(made, kNullObjectAtom, widthOf("xx") + 0.01);
    ASSERT_NE(again, kNullObjectAtom);
    EXPECT_EQ(read(second, "validity"), "valid");
    EXPECT_EQ(read(third, "validity"), "valid");
    const Atom fourth = line(made, third, 1000);
    ASSERT_NE(fourth, kNullObjectAtom);
    EXPECT_EQ(read(fourth, "textBlockBeginIndex"), "15");
    EXPECT_EQ(read(fourth, "rawTextLength"), "2");
    EXPECT_NEAR(numberOf(fourth, "textWidth"), widthOf("gh"), 0.01);
}

}  // namespace
}  // namespace Quenvar
