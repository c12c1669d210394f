// Line layout of classic text fields: where lines break, where line ends fall with each
// alignment, tabs, indents, password masks and the conversion to device units. The
// field's font has round advances at a height of one em (1024 twips), so every width
// below is worked out from them by hand: a lowercase letter is 100 twips, "W" 300, a
// space or no-break space 50, a hyphen 60 and the password "*" 80; CR, LF and tab have
// no glyph and take no room.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "player/script/PlayerAvmCore.h"
#include "tests/display/GridFontField.h"
#include "tests/display/TestStyleSheet.h"
#include "tests/display/WrittenMovie.h"
#include "text/classic/EDevice.h"
#include "text/classic/LineLayout.h"
#include "text/classic/LineRuns.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/MovieWriter.h"

namespace {

using namespace gridfield;
using namespace textclassic;
using rendertest::WrittenMovie;
namespace sw = swfwriter;

using Lines = std::vector<std::u16string>;
using Ends = std::vector<int32_t>;

TEST(LineLayout, WrapsAndAlignsLinesByVersion) {
    struct Case {
        const char* name;
        int version;
        Look look;
        std::u16string text;
        Lines lines;
        Ends ends;
    };
    const std::u16string words = u"aaaa bbbb cccc";
    const Case cases[] = {
        // "aaaa bbbb " is 900 wide; adding "cccc" would make 1300.
        {"left", 8, {}, words, {u"aaaa bbbb ", u"cccc"}, {900, 400}},
        {"left below version 8", 7, {}, words, {u"aaaa bbbb ", u"cccc"}, {900, 400}},
        // The text without its trailing space (850) ends at A - 1 = 999; the space hangs
        // beyond it.
        {"right", 8, {kWrapped, 1000, 1}, words, {u"aaaa bbbb ", u"cccc"}, {1049, 999}},
        // Below version 8 the trailing space counts: the line, space and all, ends at 999.
        {"right below version 8", 7, {kWrapped, 1000, 1}, words, {u"aaaa bbbb ", u"cccc"}, {999, 999}},
        {"right margin", 8, {kWrapped, 1000, 1, 0, 100}, words, {u"aaaa bbbb ", u"cccc"}, {949, 899}},
        // (1000 - 850) / 2 = 75 and (1000 - 400) / 2 = 300.
        {"center", 8, {kWrapped, 1000, 2}, words, {u"aaaa bbbb ", u"cccc"}, {975, 700}},
        // The free 150 goes to the first line; the last line of the field is not spread.
        {"justify", 8, {kWrapped, 1000, 3}, words, {u"aaaa bbbb ", u"cccc"}, {1050, 400}},
        {"justify below version 8", 7, {kWrapped, 1000, 3}, words, {u"aaaa bbbb ", u"cccc"}, {900, 400}},
        // A line that ends with LF is a paragraph's end and is not spread either.
        {"justify before LF", 8, {kWrapped, 1000, 3}, u"aa bb\ncc dd", {u"aa bb\n", u"cc dd"}, {450, 450}},
        {"justify before CR", 8, {kWrapped, 1000, 3}, u"aa bb\rcc dd", {u"aa bb\r", u"cc dd"}, {1000, 450}},
        // Without word wrap only hard breaks end lines.
        {"no wrap",
         8,
         {kEmbeddedFonts | kMultiline},
         words + u"\r" + words,
         {words + u"\r", words},
         {1300, 1300}},
        // The tab goes to 2000, so "cc" (2250 + 200) passes 2300.
        {"tab", 8, {kWrapped, 2300}, u"aa\tbb cc", {u"aa\tbb ", u"cc"}, {2250, 200}},
        // A final break gets an empty line after it.
        {"final break", 8, {}, u"aa\r", {u"aa\r", u""}, {200, 0}},
        // The first line of a paragraph is indented, the lines that continue it are not.
        {"indent", 8, {kWrapped, 1000, 0, 0, 0, 200}, words, {u"aaaa ", u"bbbb cccc"}, {650, 850}},
        {"left margin", 8, {kWrapped, 1000, 0, 300}, words, {u"aaaa ", u"bbbb ", u"cccc"}, {750, 750, 700}},
    };
    for (const Case& each : cases) {
        LaidOutField laid(each.version, each.look);
        laid.with(each.text);
        EXPECT_EQ(laid.lines(), each.lines) << each.name;
        EXPECT_EQ(laid.lineEnds(), each.ends) << each.name;
        EXPECT_EQ(laid.field.text(), each.text) << each.name;
    }
}

TEST(LineLayout, LongWordsAreCutBetweenCharacters) {
    struct Case {
        const char* name;
        int version;
        int width;
        std::u16string text;
        Lines lines;
    };
    // "aaaaaWWWWW" measures 2000 over 10 cells, so a character is estimated at 200 and
    // the estimated cut of a 1000-wide line falls after 5 cells.
    const Case cases[] = {
        // Version 8 cuts at the estimate when that part fits ...
        {"at the estimate", 8, 1000, u"aaaaaWWWWW", {u"aaaaa", u"WWW", u"WW"}},
        // ... version 9 fills the line as far as it fits (500 + 300 < 1000).
        {"filled", 9, 1000, u"aaaaaWWWWW", {u"aaaaaW", u"WWW", u"W"}},
        // A word wider than the line after a break moves down whole, and is then cut.
        {"after a word", 9, 1000, u"aa WWWWW", {u"aa ", u"WWW", u"WW"}},
        // Every line keeps at least one character.
        {"narrower than a character", 9, 200, u"WWW", {u"W", u"W", u"W"}},
        // Below version 8 a line whose first character alone does not fit stays whole.
        {"narrower than a character below version 8", 7, 50, u"aaa", {u"aaa"}},
    };
    for (const Case& each : cases) {
        LaidOutField laid(each.version, {kWrapped, each.width});
        laid.with(each.text);
        EXPECT_EQ(laid.lines(), each.lines) << each.name;
    }
}

TEST(LineLayout, TrailingBlanksStayOnTheirLine) {
    // Eight spaces after "aaaa" stay on the first line although 400 + 8 x 50 passes 500;
    // a LF directly after them stays too.
    struct Case {
        const char* name;
        std::u16string text;
        Lines lines;
        Ends rightEnds;
    };
    const Case cases[] = {
        {"spaces", u"aaaa        bbbb", {u"aaaa        ", u"bbbb"}, {899, 499}},
        // A no-break space allows no break, but blanks of either kind stay.
        {"no-break spaces", u"aaaa \u00A0 \u00A0bbbb", {u"aaaa \u00A0 \u00A0", u"bbbb"}, {699, 499}},
        {"spaces and LF", u"aaaa      \nbbbb", {u"aaaa      \n", u"bbbb"}, {799, 499}},
    };
    for (const Case& each : cases) {
        for (const uint8_t align : {uint8_t(0), uint8_t(1)}) {
            LaidOutField laid(8, {kWrapped, 500, align});
            laid.with(each.text);
            EXPECT_EQ(laid.lines(), each.lines) << each.name;
            if (align == 1) {
                EXPECT_EQ(laid.lineEnds(), each.rightEnds) << each.name;
            }
        }
    }
}

TEST(LineLayout, TabsAdvanceToStopsOrMultiplesOfTheThirdMetric) {
    struct Case {
        const char* name;
        std::vector<int32_t> stopsInPixels;
        int16_t indent;
        std::u16string text;
        std::vector<double> columns;  // x after each cell
    };
    const Case cases[] = {
        // Without stops, after the left margin of 100: 200 goes to 2000, 2100 to 4000.
        {"no stops", {}, 0, u"a\tb\tc", {200, 2000, 2100, 4000, 4100}},
        {"no stops, indented", {}, 300, u"a\tb", {500, 2000, 2100}},
        // Stops at 50 and 120 pixels sit at 100 + 1000 and 100 + 2400 with the left margin
        // of 100; a tab beyond the last stop does not move.
        {"stops", {50, 120}, 0, u"a\tb\tc\td", {200, 1100, 1200, 2500, 2600, 2600, 2700}},
        // The indent moves the text, not the stops.
        {"stops, indented", {50, 120}, 300, u"a\tb\tc\td", {500, 1100, 1200, 2500, 2600, 2600, 2700}},
    };
    for (const Case& each : cases) {
        LaidOutField laid(8, {kEmbeddedFonts | kMultiline, 8000, 0, 100, 0, each.indent});
        laid.field.paraFormat.setTabStops(each.stopsInPixels.data(), int32_t(each.stopsInPixels.size()));
        laid.with(each.text);
        ASSERT_EQ(laid.field.lineCount(), 1) << each.name;
        for (size_t c = 0; c < each.columns.size(); ++c)
            EXPECT_EQ(laid.columnX(0, int32_t(c + 1)), each.columns[c]) << each.name << " column " << c + 1;
    }
}

TEST(LineLayout, PasswordFieldsMeasureMaskCharactersAndBulletsIndent) {
    LaidOutField password(8, {kEmbeddedFonts | kPassword});
    password.with(u"aW a");
    EXPECT_EQ(password.columnX(0, 4), 4 * 80);

    // A bullet adds 720 twips before the first and every following line of its paragraph.
    LaidOutField bulleted(8, {kWrapped, 2000});
    bulleted.field.paraFormat.bullet = 1;
    bulleted.with(u"aaaa bbbb cccc");
    EXPECT_EQ(bulleted.lines(), (Lines{u"aaaa bbbb ", u"cccc"}));
    EXPECT_EQ(bulleted.columnX(0, 0), 720);
    EXPECT_EQ(bulleted.columnX(1, 0), 720);
}

TEST(LineLayout, EditsRelayoutTheLinesAroundThem) {
    LaidOutField laid(8, {});
    laid.with(u"aa\rbb cc dd ee");
    EXPECT_EQ(laid.lines(), (Lines{u"aa\r", u"bb cc dd ee"}));
    // Deleting the break pulls the words of the next line up until the line is full.
    laid.field.deleteRange(2, 3);
    EXPECT_EQ(laid.lines(), (Lines{u"aabb cc dd ", u"ee"}));
    // Typing at the start pushes words down again; "cc" ends exactly at the limit and
    // stays.
    laid.field.setSelection(0, 0, true);
    laid.field.replaceSelection(u"zzz ", false, true);
    EXPECT_EQ(laid.lines(), (Lines{u"zzz aabb cc ", u"dd ee"}));
    EXPECT_EQ(laid.columnX(0, 11), 1000);
    // A break typed in the middle of a line splits it there.
    laid.field.setSelection(4, 4, true);
    laid.field.replaceSelection(u"\r", false, true);
    EXPECT_EQ(laid.lines(), (Lines{u"zzz \r", u"aabb cc dd ", u"ee"}));
    EXPECT_EQ(laid.field.text(), u"zzz \raabb cc dd ee");
    EXPECT_TRUE(laid.field.textLengthIsSumOfLines());
}

TEST(LineLayout, HardBreaksInsideALineSplitIt) {
    for (const int version : {7, 8}) {
        for (const uint16_t flags : {kWrapped, uint16_t(kEmbeddedFonts | kMultiline)}) {
            LaidOutField laid(version, {flags});
            laid.with(u"aa");
            // Cells put into the line past its break.
            laid.putIntoLine(0, 2, u"\rb\nc");
            laid.field.relayoutFrom(0, 0);
            EXPECT_EQ(laid.lines(), (Lines{u"aa\r", u"b\n", u"c"})) << version << " " << flags;
            EXPECT_TRUE(laid.field.textLengthIsSumOfLines());
        }
        // The width estimate of this line puts the first cut after its break; the break
        // still ends the line.
        LaidOutField laid(version, {});
        laid.with(u"a");
        laid.putIntoLine(0, 1, u"\rbbbb cccc dddd");
        laid.field.relayoutFrom(0, 0);
        EXPECT_EQ(laid.lines(), (Lines{u"a\r", u"bbbb cccc ", u"dddd"})) << version;
    }
}

TEST(LineLayout, EmptyTextAreaBreaksOnlyAtHardBreaks) {
    LaidOutField laid(8, {});
    laid.field.bounds.setEmpty();
    laid.with(u"aaaa bbbb cccc\rdd");
    EXPECT_EQ(laid.lines(), (Lines{u"aaaa bbbb cccc\r", u"dd"}));
}

TEST(LineLayout, DeviceUnitsFollowTheTextMatrix) {
    struct Case {
        const char* name;
        int version;
        uint16_t flags;
        double scale;
        int32_t value;
        bool vertical;
        int32_t units;
    };
    const Case cases[] = {
        {"embedded fonts keep twips", 8, kEmbeddedFonts, 0.05, 200, false, 200},
        {"zero", 7, 0, 0.05, 0, false, 0},
        // Fixed form: 0.05 is 3277 / 65536, so 230 twips come to 11.50... pixels, cut to 11.
        {"fixed path truncates", 7, 0, 0.05, 230, false, 11},
        {"float path rounds", 8, 0, 0.05, 230, false, 12},
        // 40000 acts as the 16-bit quantity -25536: -1276.88 cut toward zero.
        {"fixed path is 16-bit", 7, 0, 0.05, 40000, false, -1276},
        {"fixed path vertical", 7, 0, 1, 100, true, 50},
        // Outside 1..65534 the float path runs at any version.
        {"large values take the float path", 7, 0, 0.05, 70000, false, 3500},
        {"negative values take the float path", 7, 0, 0.5, -7, false, -4},
        // A product beyond 32 bits saturates.
        {"huge scale", 8, 0, 1e6, 70000, false, INT32_MAX},
        {"huge negative scale", 8, 0, -1e6, 70000, false, INT32_MIN},
        // From version 8 the float path rounds half to even.
        {"float path rounds 2.5 to 2", 8, 0, 0.5, 5, false, 2},
        {"float path rounds 3.5 to 4", 8, 0, 0.5, 7, false, 4},
        {"float path vertical", 8, 0, 1, 100, true, 50},
    };
    for (const Case& each : cases) {
        LaidOutField laid(each.version, {each.flags});
        // The vertical scale is half the horizontal one.
        laid.field.textMatrix.setFloatScale(float(each.scale), float(each.scale / 2));
        EXPECT_EQ(laid.field.toDeviceUnits(each.value, each.vertical), each.units) << each.name;
    }
}

TEST(LineRuns, RunsHoldOneFormatOrOneTab) {
    using Runs = std::vector<LineRun>;
    struct Case {
        const char* name;
        uint16_t flags;
        std::vector<int32_t> stopsInPixels;
        std::u16string text;
        Runs runs;
    };
    const Case cases[] = {
        // After the left margin of 100, "ab" ends at 300 and the tab goes to 2000: the
        // default stops count from the device's x = 0, not from the line's start.
        {"default stops", kEmbeddedFonts, {}, u"ab\tc\r", {{2, 200}, {1, 1700}, {1, 100}}},
        // A stop at 50 pixels lies at 1100; nothing lies right of 1200, so that tab is 0 wide.
        {"tab stops", kEmbeddedFonts, {50}, u"a\tb\tc", {{1, 100}, {1, 900}, {1, 100}, {1, 0}, {1, 100}}},
        // In a password field tabs are text, masked like the rest.
        {"password", kEmbeddedFonts | kPassword, {}, u"a\tb", {{3, 240}}},
    };
    for (const Case& each : cases) {
        LaidOutField laid(8, {each.flags, 8000, 0, 100});
        laid.field.paraFormat.setTabStops(each.stopsInPixels.data(), int32_t(each.stopsInPixels.size()));
        laid.with(each.text);
        LineLayoutInfo info;
        ASSERT_TRUE(laid.field.layoutLineRuns(0, info)) << each.name;
        EXPECT_EQ(info.layout->runs, each.runs) << each.name;
        EXPECT_EQ(info.leftMargin, 100) << each.name;
    }
}

TEST(LineRuns, FramingFollowsTheParagraphAndRunsAreKeptUntilTheLineChanges) {
    LaidOutField laid(8, {kWrapped, 2000, 0, 0, 60, 200});
    laid.field.paraFormat.bullet = 1;
    laid.with(u"aaaa bbbb cccc");
    ASSERT_EQ(laid.lines(), (Lines{u"aaaa bbbb ", u"cccc"}));
    LineLayoutInfo first;
    LineLayoutInfo second;
    laid.field.layoutLineRuns(0, first);
    laid.field.layoutLineRuns(1, second);
    // The indent belongs to the first line only; the bullet's 720 to every line.
    EXPECT_EQ(first.indent, 920);
    EXPECT_EQ(second.indent, 720);
    EXPECT_EQ(second.rightMargin, 60);

    // A second character format starts a run of its own.
    const LineRunLayout* kept = first.layout;
    laid.field.layoutLineRuns(0, first);
    EXPECT_EQ(first.layout, kept);
    laid.field.setSelection(2, 2, true);
    laid.field.charFormat.color = 0xFF0000FF;
    laid.field.replaceSelection(u"W", false, true);
    laid.field.layoutLineRuns(0, first);
    EXPECT_EQ(first.layout->runs, (std::vector<LineRun>{{2, 200}, {1, 300}, {3, 250}}));
}

TEST(CharacterPositions, ColumnsFollowTheAlignmentOfTheirLine) {
    struct Case {
        const char* name;
        uint8_t align;
        std::vector<double> columns;  // x of columns 0, 5 and 9 of "aaaa bbbb "
        int32_t lineEnd;
    };
    const Case cases[] = {
        {"left", 0, {0, 450, 850}, 900},
        // The text without the trailing space ends at 999.
        {"right", 1, {149, 599, 999}, 1049},
        {"center", 2, {75, 525, 925}, 975},
        // Each column moves by the share of the free 150 of the spaces before it.
        {"justify", 3, {0, 600, 1000}, 1050},
    };
    for (const Case& each : cases) {
        LaidOutField laid(8, {kWrapped, 1000, each.align});
        laid.with(u"aaaa bbbb cccc");
        ASSERT_EQ(laid.lines(), (Lines{u"aaaa bbbb ", u"cccc"})) << each.name;
        const int32_t columns[] = {0, 5, 9};
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(laid.field.columnX(0, columns[c]), each.columns[c])
                << each.name << " column " << columns[c];
        int32_t lineEnd = 0;
        laid.field.columnX(0, 10, &lineEnd);
        EXPECT_EQ(lineEnd, each.lineEnd) << each.name;
        EXPECT_EQ(laid.lineEnds()[0], each.lineEnd) << each.name << ": measured as the layout does";
        // Unaligned, a column lies where the left-aligned text puts it.
        EXPECT_EQ(laid.field.columnX(0, 5, nullptr, true), 450) << each.name;
    }
}

TEST(CharacterPositions, BreakColumnIsTheColumnAtXOrWhereXWouldGo) {
    LaidOutField laid(8, {kWrapped, 1000});
    laid.with(u"aaaa bbbb cccc");
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {450, 5}, {470, 6}, {850, 9}, {900, 10}, {5000, 11}};
    for (const auto& [x, column] : cases) EXPECT_EQ(laid.field.findBreakColumn(0, x), column) << "x " << x;
    EXPECT_EQ(laid.field.findBreakColumn(7, 100), 0);
}

TEST(CharacterPositions, LineMetricsAddTheParagraphLeading) {
    struct Case {
        const char* name;
        int version;
        int16_t leading;
        RichEdit::LineMetrics metrics;
    };
    const Case cases[] = {
        {"no leading", 8, 0, {800, 200, 0, 1000}},
        {"leading", 8, 100, {800, 200, 100, 1100}},
        // From version 8 a negative height counts as 0.
        {"negative height", 8, -2000, {800, 200, -2000, 0}},
        {"negative height below version 8", 7, -2000, {800, 200, -2000, -1000}},
    };
    for (const Case& each : cases) {
        LaidOutField laid(each.version, {kWrapped, 1000, 0, 0, 0, 0, each.leading});
        laid.with(u"aa");
        const RichEdit::LineMetrics metrics = laid.field.lineMetrics(0);
        EXPECT_EQ(metrics.ascent, each.metrics.ascent) << each.name;
        EXPECT_EQ(metrics.descent, each.metrics.descent) << each.name;
        EXPECT_EQ(metrics.leading, each.metrics.leading) << each.name;
        EXPECT_EQ(metrics.height, each.metrics.height) << each.name;
    }
    // An empty line takes the metrics of the field's format.
    LaidOutField empty(8, {});
    EXPECT_EQ(empty.field.lineMetrics(0).ascent, 800);
    EXPECT_EQ(empty.field.lineMetrics(0).height, 1000);
}

TEST(LineLayout, LegacyRewrapCutsTheLineBeforeTheLimit) {
    LaidOutField laid(6, {});
    laid.with(u"aaaa bbbb cccc");
    EXPECT_EQ(laid.lines(), (Lines{u"aaaa bbbb ", u"cccc"}));
    laid.field.joinParagraphs(0);
    ASSERT_EQ(laid.lines(), (Lines{u"aaaa bbbb cccc"}));
    laid.field.rewrapLineLegacy(0);
    EXPECT_EQ(laid.lines(), (Lines{u"aaaa bbbb ", u"cccc"}));
    // A word without breaks is cut at the last column before the limit.
    LaidOutField word(6, {});
    word.with(u"aaaaaaaaaaaaaaa");
    word.field.joinParagraphs(0);
    word.field.rewrapLineLegacy(0);
    EXPECT_EQ(word.lines(), (Lines{u"aaaaaaaaa", u"aaaaaa"}));
}

TEST(CharacterPositions, ScrollLimitsAndTextHeightCountTheLines) {
    // Lines are 1000 high (800 + 200) plus the leading.
    struct Case {
        const char* name;
        int version;
        uint16_t flags;
        int16_t leading;
        std::u16string text;
        int32_t areaHeight;
        int32_t maxScrollV;
        int32_t textHeight;
        int32_t visibleLines;
    };
    const Case cases[] = {
        {"one line never scrolls", 8, kWrapped, 0, u"a", 500, 0, 1000, 1},
        // Lines 2 and 3 fit in 2500, line 1 would not.
        {"four lines", 8, kWrapped, 0, u"a\ra\ra\ra", 2500, 2, 4000, 2},
        // The empty last line after a final break counts in an input field ...
        {"empty last line, input", 8, kWrapped, 0, u"a\ra\ra\r", 2500, 2, 4000, 2},
        // ... but not in a read-only one.
        {"empty last line, read-only", 8, kWrapped | kReadOnly, 0, u"a\ra\ra\r", 2500, 1, 3000, 2},
        // From version 8 the last line's leading is not part of the text height.
        {"leading", 8, kWrapped, 200, u"a\ra", 5000, 0, 2200, 2},
        {"leading below version 8", 7, kWrapped, 200, u"a\ra", 5000, 0, 2400, 2},
    };
    for (const Case& each : cases) {
        LaidOutField laid(each.version, {each.flags, 1000, 0, 0, 0, 0, each.leading});
        laid.with(each.text);
        laid.field.bounds.ymax = laid.field.bounds.ymin + each.areaHeight;
        EXPECT_EQ(laid.field.getMaxScrollV(), each.maxScrollV) << each.name;
        EXPECT_EQ(laid.field.getTextHeight(), each.textHeight) << each.name;
        EXPECT_EQ(laid.field.getVisibleLineCount(), each.visibleLines) << each.name;
    }
    LaidOutField scrolled(8, {});
    scrolled.with(u"a\ra\ra\ra");
    scrolled.field.scrollV = 2;
    EXPECT_EQ(scrolled.field.heightAboveScrollV(), 2000);
}

TEST(CharacterPositions, TextWidthAndHorizontalScrollLimit) {
    struct Case {
        const char* name;
        uint16_t flags;
        std::u16string text;
        int32_t textWidth;
        int32_t maxScrollH;
    };
    const Case cases[] = {
        {"short lines", kEmbeddedFonts | kMultiline, u"aaaa\raa", 400, 0},
        // 1200 wide in a 1000-wide field: an input field scrolls a quarter width further.
        {"long line, input", kEmbeddedFonts, u"aaaaaaaaaaaa", 1200, 450},
        {"long line, read-only", kEmbeddedFonts | kReadOnly, u"aaaaaaaaaaaa", 1200, 200},
        {"word wrap never scrolls", kWrapped, u"aaaaaaaaaaaa", 1000, 0},
    };
    for (const Case& each : cases) {
        LaidOutField laid(8, {each.flags});
        laid.with(each.text);
        EXPECT_EQ(laid.field.getTextWidth(), each.textWidth) << each.name;
        EXPECT_EQ(laid.field.getMaxScrollH(), each.maxScrollH) << each.name;
    }
    // The width is kept until the text changes.
    LaidOutField laid(8, {kEmbeddedFonts});
    laid.with(u"aa");
    EXPECT_EQ(laid.field.getTextWidth(), 200);
    laid.field.replaceSelection(u"a", false, true);
    EXPECT_EQ(laid.field.getTextWidth(), 300);
}

TEST(CharacterPositions, PointsFindCharactersAndLines) {
    // "aaaa\r" over "aa", lines 1000 high in a field 8000 high; a point (x, y) in pixels
    // lies at ((x - 1) x 20, (y - 2) x 20) twips in version 8 content.
    LaidOutField laid(8, {kEmbeddedFonts | kMultiline});
    laid.with(u"aaaa\raa");
    struct Case {
        const char* name;
        double x, y;
        int32_t charAt;
        int32_t nearest;
        int32_t lineAt;
    };
    const Case cases[] = {
        {"on a boundary", 11, 3, 1, 1, 0},
        {"inside a character", 13.5, 3, 2, 2, 0},
        {"second line", 6, 77, 5, 5, 1},
        // Right of a short line no character is hit; the nearest is the line's end.
        {"right of a short line", 26, 77, -1, 7, 1},
        // Below the last line, inside the text area: that line, whose character under x
        // is hit; the nearest boundary is the line's end.
        {"below the text", 6, 252, 5, 7, 1},
        {"below the text area", 6, 452, -1, 7, -1},
        {"left of the text area", 0, 3, -1, 0, -1},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(laid.field.getCharIndexAtPoint(each.x, each.y), each.charAt) << each.name;
        EXPECT_EQ(laid.field.getCharIndexNearestPoint(each.x, each.y), each.nearest) << each.name;
        EXPECT_EQ(laid.field.getLineIndexAtPoint(each.x, each.y), each.lineAt) << each.name;
    }
    // In field coordinates: the nearer boundary of the character under the point.
    EXPECT_EQ(laid.field.indexAtPoint(240, 20), 2);
    EXPECT_EQ(laid.field.indexAtPoint(250, 20), 3);
    EXPECT_EQ(laid.field.indexAtPoint(5000, 1500), 7);
    const RichEdit::LineColumn missed = laid.field.locatePoint(0, 7000, false, true);
    EXPECT_EQ(missed.line, -1);
}

TEST(CharacterPositions, IndexQueriesFollowLinesAndParagraphs) {
    // "ab\r" then the paragraph "cdef ghij" wrapped into "cdef " and "ghij".
    LaidOutField laid(8, {kWrapped, 500});
    laid.with(u"ab\rcdef ghij");
    ASSERT_EQ(laid.lines(), (Lines{u"ab\r", u"cdef ", u"ghij"}));
    RichEdit& field = laid.field;
    struct Case {
        int64_t index;
        int32_t line;
        int64_t paragraphStart;
        int64_t paragraphEnd;
        int64_t paragraphLength;
    };
    const Case cases[] = {
        {-1, -1, -1, -1, -1},
        {1, 0, 0, 2, 3},
        {2, 0, 0, 2, 3},
        {5, 1, 3, 12, 9},
        {10, 2, 3, 12, 9},
        // The end of the text belongs to the last paragraph but to no line's character.
        {12, -1, 3, 12, 9},
        {13, -1, -1, -1, -1},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(field.getLineIndexOfChar(each.index), each.line) << each.index;
        EXPECT_EQ(field.getFirstCharInParagraph(each.index), each.paragraphStart) << each.index;
        EXPECT_EQ(field.paragraphEnd(each.index), each.paragraphEnd) << each.index;
        EXPECT_EQ(field.getParagraphLength(each.index), each.paragraphLength) << each.index;
    }
    const std::pair<int32_t, int64_t> offsets[] = {{0, 0}, {1, 3}, {2, 8}, {3, -1}, {-1, -1}};
    for (const auto& [line, offset] : offsets) EXPECT_EQ(field.getLineOffset(line), offset) << line;
    EXPECT_EQ(field.getLineText(0), u"ab\r");
    EXPECT_EQ(field.getLineText(2), u"ghij");
    EXPECT_EQ(field.getLineText(3), std::nullopt);

    // A final LF reads as CR; an empty last paragraph has no length.
    LaidOutField ended(8, {});
    ended.with(u"ab\n");
    EXPECT_EQ(ended.field.getLineText(0), u"ab\r");
    EXPECT_EQ(ended.field.getParagraphLength(3), 0);
}

TEST(CharacterPositions, ScriptLineMetricsAreInPixels) {
    struct Case {
        const char* name;
        int version;
        int16_t leading;
        double leadingPixels;
    };
    const Case cases[] = {
        {"no leading", 8, 0, 0},
        {"leading", 8, 100, 5},
        {"negative leading below version 10", 9, -100, 5},
        {"negative leading", 10, -100, -5},
    };
    for (const Case& each : cases) {
        LaidOutField laid(each.version, {kWrapped, 1000, 1, 0, 0, 0, each.leading});
        laid.with(u"aaaa");
        const std::optional<RichEdit::ScriptLineMetrics> metrics = laid.field.getLineMetrics(0);
        ASSERT_TRUE(metrics) << each.name;
        EXPECT_EQ(metrics->ascent, 40) << each.name;
        EXPECT_EQ(metrics->descent, 10) << each.name;
        EXPECT_EQ(metrics->height, (1000 + each.leading) / 20.0) << each.name;
        EXPECT_EQ(metrics->leading, each.leadingPixels) << each.name;
        // Right-aligned: the line starts at 999 - 400 twips.
        EXPECT_EQ(metrics->x, 599 / 20.0) << each.name;
        EXPECT_EQ(metrics->width, 20) << each.name;
        EXPECT_FALSE(laid.field.getLineMetrics(1)) << each.name;
    }
}

TEST(LineLayout, AutoSizeFitsTheRecordBoundsToTheText) {
    // "aaaa" is 400 wide and 1000 high; the bounds keep 40 twips around the text.
    constexpr uint16_t kFitted = kEmbeddedFonts | kAutoSize | kReadOnly;
    struct Case {
        const char* name;
        Look look;
        int32_t mode;
        Zunder::SRECT bounds;
    };
    const Case cases[] = {
        {"left", {kFitted}, 1, {0, 480, 0, 1080}},
        {"centre", {kFitted}, 2, {260, 740, 0, 1080}},
        {"right", {kFitted}, 3, {520, 1000, 0, 1080}},
        // Margins widen the fit.
        {"margins", {kFitted, 1000, 0, 100, 60}, 1, {0, 640, 0, 1080}},
        // An input field leaves room for half the third metric (500 / 2) more.
        {"input", {kEmbeddedFonts | kAutoSize}, 1, {0, 730, 0, 1080}},
        // A wrapping field keeps its width.
        {"word wrap", {kFitted | kWordWrap | kMultiline}, 1, {0, 1000, 0, 1080}},
    };
    for (const Case& each : cases) {
        LaidOutField laid(8, each.look);
        laid.with(u"aaaa");
        laid.field.autoSizeMode = each.mode;
        laid.field.scrollV = 1;
        const Zunder::SRECT fitted = laid.field.autoSize();
        EXPECT_EQ(fitted.xmin, each.bounds.xmin) << each.name;
        EXPECT_EQ(fitted.xmax, each.bounds.xmax) << each.name;
        EXPECT_EQ(fitted.ymin, each.bounds.ymin) << each.name;
        EXPECT_EQ(fitted.ymax, each.bounds.ymax) << each.name;
        EXPECT_EQ(laid.field.autoSizePending, 1) << each.name;
        EXPECT_EQ(laid.field.scrollV, 0) << each.name;
    }

    // The fit is kept until the text changes; a field that does not autosize keeps its
    // bounds.
    LaidOutField laid(8, {kFitted});
    laid.with(u"aaaa");
    EXPECT_EQ(laid.field.autoSize().xmax, 480);
    laid.field.recordBounds.xmax = 999;
    EXPECT_EQ(laid.field.autoSize().xmax, 999);
    laid.field.replaceSelection(u"a", false, true);
    EXPECT_EQ(laid.field.autoSize().xmax, 580);
    laid.field.autoSizeMode = 0;
    laid.field.recordBounds.xmax = 999;
    EXPECT_EQ(laid.field.autoSize().xmax, 999);
}

TEST(CharacterPositions, CharacterBoundariesAreTheCellsRectangle) {
    // "aaaa\r" over "aa", lines 1000 high (800 + 200, no leading).
    struct Case {
        const char* name;
        int version;
        int32_t scrollV;
        int64_t index;
        bool allowEnd;
        bool answered;
        Zunder::SRECT rect;
    };
    const Case cases[] = {
        {"a character", 8, 0, 1, false, true, {100, 200, 0, 1000}},
        // From version 9 an edit-text field's rectangles sit 40 twips further in.
        {"a character from version 9", 9, 0, 1, false, true, {140, 240, 40, 1040}},
        {"second line", 8, 0, 5, false, true, {0, 100, 1000, 2000}},
        // A break takes no room.
        {"a break", 8, 0, 4, false, false, {}},
        {"the end", 8, 0, 7, false, false, {}},
        {"the end, allowed", 8, 0, 7, true, true, {200, 200, 1000, 2000}},
        {"negative", 8, 0, -1, true, false, {}},
        // Scrolled by a line: the line above is not shown; below version 13 the lines
        // above still count for y.
        {"scrolled out", 8, 1, 0, false, false, {}},
        {"scrolled", 8, 1, 5, false, true, {0, 100, 1000, 2000}},
        {"scrolled from version 13", 13, 1, 5, false, true, {40, 140, 40, 1040}},
    };
    for (const Case& each : cases) {
        LaidOutField laid(each.version, {kEmbeddedFonts | kMultiline});
        laid.with(u"aaaa\raa");
        laid.field.scrollV = each.scrollV;
        Zunder::SRECT rect{};
        ASSERT_EQ(laid.field.getCharBoundaries(each.index, rect, each.allowEnd), each.answered) << each.name;
        if (!each.answered) continue;
        EXPECT_EQ(rect.xmin, each.rect.xmin) << each.name;
        EXPECT_EQ(rect.xmax, each.rect.xmax) << each.name;
        EXPECT_EQ(rect.ymin, each.rect.ymin) << each.name;
        EXPECT_EQ(rect.ymax, each.rect.ymax) << each.name;
    }
}

TEST(LineLayout, LegacyDeletionRewrapsTheEditedLineWhereverItMoved) {
    LaidOutField laid(6, {});
    laid.with(u"bbbb\ndddd eeee ffff");
    ASSERT_EQ(laid.lines(), (Lines{u"bbbb\n", u"dddd eeee ", u"ffff"}));
    // The first line made too wide without a rewrap, as older content's edits leave it.
    laid.putIntoLine(0, 0, u"aaaa cccc ");
    // Deleting the second line and a character of the third: rewrapping the first line
    // splits it, and the emptied line, now one further down, is refilled.
    laid.field.deleteRange(15, 26);
    EXPECT_EQ(laid.field.text(), u"aaaa cccc bbbb\nfff");
    EXPECT_EQ(laid.lines(), (Lines{u"aaaa cccc ", u"bbbb\n", u"fff"}));
}

TEST(LineLayout, EditSequencesKeepTheTextAndTheLinesWhole) {
    // Random insertions and deletions in fields of every wrapping procedure: the text is
    // never lost or reordered, every hard break ends its line, and only the last line may
    // be empty.
    const std::u16string pieces[] = {u"aa",
                                     u" ",
                                     u"bbbb ",
                                     u"WWWWWWW",
                                     u"\r",
                                     u"\n",
                                     u"\t",
                                     u"c-d",
                                     u"  ",
                                     u"\u00A0",
                                     u"eeeeeeeeeeeeeeeeee",
                                     u"f\rg"};
    std::mt19937 random(65);
    for (const int version : {6, 7, 8, 9, 10}) {
        for (const uint8_t align : {uint8_t(0), uint8_t(1), uint8_t(3)}) {
            LaidOutField laid(version, {kWrapped, 700 + 300 * align, align, 40, 30, 100});
            std::u16string model;
            for (int step = 0; step < 120; ++step) {
                const int64_t at = int64_t(random() % (model.size() + 1));
                if (random() % 3 == 0 && !model.empty()) {
                    const int64_t end = std::min<int64_t>(int64_t(model.size()), at + 1 + random() % 8);
                    laid.field.deleteRange(at, end);
                    model.erase(size_t(at), size_t(end - at));
                } else {
                    const std::u16string& piece = pieces[random() % std::size(pieces)];
                    laid.field.setSelection(at, at, true);
                    laid.field.replaceSelection(piece, false, true);
                    model.insert(size_t(at), piece);
                }
                ASSERT_EQ(laid.field.text(), model) << version << " step " << step;
                ASSERT_TRUE(laid.field.textLengthIsSumOfLines()) << version << " step " << step;
                const Lines lines = laid.lines();
                for (size_t i = 0; i < lines.size(); ++i) {
                    const std::u16string& text = lines[i];
                    for (size_t c = 0; c + 1 < text.size(); ++c)
                        ASSERT_FALSE(isLineBreak(text[c])) << version << " step " << step << " line " << i;
                    if (i + 1 < lines.size()) {
                        ASSERT_FALSE(text.empty()) << version << " step " << step;
                    }
                }
            }
        }
    }
}

TEST(LineLayout, HtmlTextIsLaidOutAfterItsImport) {
    constexpr uint16_t kHtmlWrapped = kWrapped | kHtml;
    struct Case {
        const char* name;
        int version;
        Look look;
        std::string html;
        Lines lines;
        Ends ends;
    };
    const Case cases[] = {
        // A closed paragraph ends with LF in a multiline field; (1000 - 200) / 2 = 400.
        {"centred paragraph, then a left one",
         8,
         {kHtmlWrapped},
         "<p align=\"center\">aa</p><p>bb cc</p>",
         {u"aa\n", u"bb cc\n", u""},
         {600, 450, 0}},
        // From version 8 the import inserts without laying out; the relayout after it
        // wraps the paragraph and ends its lines at A - 1 without the trailing space. The
        // empty line after it takes the field's own left paragraph format.
        {"wrapped right paragraph",
         8,
         {kHtmlWrapped},
         "<p align=\"right\">aaaa bbbb cccc</p>",
         {u"aaaa bbbb ", u"cccc\n", u""},
         {1049, 999, 0}},
        // Below version 8 each insertion lays itself out, and the space counts.
        {"wrapped right paragraph below version 8",
         7,
         {kHtmlWrapped},
         "<p align=\"right\">aaaa bbbb cccc</p>",
         {u"aaaa bbbb ", u"cccc\n", u""},
         {999, 999, 0}},
        // 5 pixels of left margin are 100 twips: 900 are left for the text.
        {"text format margin",
         8,
         {kHtmlWrapped},
         "<textformat leftmargin=\"5\">aaaa bbbb cccc</textformat>",
         {u"aaaa bbbb ", u"cccc"},
         {1000, 500}},
        {"justified paragraph",
         8,
         {kHtmlWrapped},
         "<p align=\"justify\">aaaa bbbb cccc</p>",
         {u"aaaa bbbb ", u"cccc\n", u""},
         {1050, 400, 0}},
        // Without word wrap only the breaks end lines.
        {"no word wrap",
         8,
         {kEmbeddedFonts | kMultiline | kHtml},
         "aaaa bbbb cccc<br>dd",
         {u"aaaa bbbb cccc\n", u"dd"},
         {1300, 200}},
    };
    for (const Case& each : cases) {
        LaidOutField laid(each.version, each.look);
        ASSERT_TRUE(laid.set(each.html, true)) << each.name;
        EXPECT_EQ(laid.lines(), each.lines) << each.name;
        EXPECT_EQ(laid.lineEnds(), each.ends) << each.name;
    }
}

// A sheet whose p style centres its paragraphs.
void centreParagraphs(rendertest::TestStyleSheet& sheet) {
    storage::TextFormatRecord& p = sheet.style("p");
    p.align = storage::TextAlign::Center;
    p.setMask |= storage::kAlignSet;
}

TEST(LineLayout, AStyleSheetFieldStylesItsLinesAndIsLaidOutAsReadOnly) {
    // "aaaaaaaaaaaa" is 1200 wide in a 1000-wide field, a line is 1000 high, and the
    // paragraph's LF leaves an empty last line.
    struct Case {
        const char* name;
        bool withSheet;
        int32_t lineEnd;
        int32_t maxScrollH;
        int32_t textHeight;
        Zunder::SRECT fitted;
    };
    const Case cases[] = {
        // An editable field scrolls a quarter width further, counts its empty last line
        // and autosizes half the third metric (500 / 2) wider.
        {"editable", false, 1200, 450, 2000, {0, 1530, 0, 2080}},
        // With a sheet the p style centres the paragraph: (1000 - 1200) / 2 is below 1,
        // so the line stays where it is.
        {"style sheet", true, 1200, 200, 1000, {0, 1280, 0, 1080}},
    };
    for (const Case& each : cases) {
        LaidOutField laid(8, {kEmbeddedFonts | kMultiline | kHtml | kAutoSize});
        rendertest::TestStyleSheet sheet(laid.written.player.ensureAvmCore());
        centreParagraphs(sheet);
        if (each.withSheet) laid.field.setStyleSheet(&sheet);
        laid.set("<p>aaaaaaaaaaaa</p>", true);
        EXPECT_EQ(laid.lines(), (Lines{u"aaaaaaaaaaaa\n", u""})) << each.name;
        EXPECT_EQ(laid.lineEnds()[0], each.lineEnd) << each.name;
        EXPECT_EQ(laid.field.getMaxScrollH(), each.maxScrollH) << each.name;
        EXPECT_EQ(laid.field.getTextHeight(), each.textHeight) << each.name;
        laid.field.autoSizeMode = 1;
        const Zunder::SRECT fitted = laid.field.autoSize();
        EXPECT_EQ(fitted.xmax, each.fitted.xmax) << each.name;
        EXPECT_EQ(fitted.ymax, each.fitted.ymax) << each.name;
        laid.field.setStyleSheet(nullptr);
    }

    // A shorter paragraph is centred by the sheet: (1000 - 200) / 2 = 400.
    LaidOutField laid(8, {kWrapped | kHtml});
    rendertest::TestStyleSheet sheet(laid.written.player.ensureAvmCore());
    centreParagraphs(sheet);
    laid.field.setStyleSheet(&sheet);
    laid.set("<p>aa</p>bb", true);
    EXPECT_EQ(laid.lines(), (Lines{u"aa\n", u"bb"}));
    EXPECT_EQ(laid.lineEnds(), (Ends{600, 200}));
    laid.field.setStyleSheet(nullptr);
}

TEST(LineLayout, SettingAShorterTextClampsTheScroll) {
    // Lines are 1000 high in a text area of 2500: the last two lines fit. 1200 in a
    // 1000-wide input field scrolls 450 across, 1000 scrolls 250.
    struct Case {
        const char* name;
        uint16_t flags;
        bool isHtml;
        std::string longer;
        std::string shorter;
        int32_t longerMaxV;
        int32_t shorterMaxV;
        int32_t longerMaxH;
        int32_t shorterMaxH;
    };
    const Case cases[] = {
        {"lines, plain", kWrapped, false, "a\ra\ra\ra\ra\ra", "a\ra\ra", 4, 1, 0, 0},
        {"lines, html", kWrapped | kHtml, true, "<p>a</p><p>a</p><p>a</p><p>a</p><p>a</p><p>a</p>",
         "<p>a</p><p>a</p>", 5, 1, 0, 0},
        {"width, plain", kEmbeddedFonts, false, "aaaaaaaaaaaa", "aaaaaaaaaa", 0, 0, 450, 250},
        {"width, html", kEmbeddedFonts | kHtml, true, "<p>aaaaaaaaaaaa</p>", "<p>aaaaaaaaaa</p>", 0, 0, 450,
         250},
    };
    for (const Case& each : cases) {
        LaidOutField laid(8, {each.flags});
        laid.field.bounds.ymax = laid.field.bounds.ymin + 2500;
        ASSERT_TRUE(laid.set(each.longer, each.isHtml)) << each.name;
        ASSERT_EQ(laid.field.getMaxScrollV(), each.longerMaxV) << each.name;
        ASSERT_EQ(laid.field.getMaxScrollH(), each.longerMaxH) << each.name;
        laid.field.scrollV = each.longerMaxV;
        laid.field.scrollH = each.longerMaxH;
        ASSERT_TRUE(laid.set(each.shorter, each.isHtml)) << each.name;
        EXPECT_EQ(laid.field.scrollV, each.shorterMaxV) << each.name;
        EXPECT_EQ(laid.field.scrollH, each.shorterMaxH) << each.name;
        // A text that needs no scrolling brings both back to 0.
        ASSERT_TRUE(laid.set("a", false)) << each.name;
        EXPECT_EQ(laid.field.scrollV, 0) << each.name;
        EXPECT_EQ(laid.field.scrollH, 0) << each.name;
    }
}

}  // namespace
