// Text blocks cut their content into lines: lines break where the font's advances say,
// chain to each other, lose their validity when the content changes, answer atom
// bounds and baselines, and the block's and the line's argument errors. Text is
// "_sans" (the device Arial, Liberation Sans here) at 20 pixels, so every width is the
// font's advance × 20 / 2048 pixels.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/api/TextBlockWorld.h"

namespace Quenvar {
namespace {

using TextBlockTest = TextBlockWorld;

TEST_F(TextBlockTest, ANewBlockHasItsDefaults) {
    const Atom made = engine("TextBlock");
    EXPECT_EQ(get(made, "content"), kNullObjectAtom);
    EXPECT_EQ(get(made, "tabStops"), kNullObjectAtom);
    EXPECT_EQ(read(made, "lineRotation"), "rotate0");
    EXPECT_EQ(read(made, "baselineZero"), "roman");
    EXPECT_EQ(read(made, "bidiLevel"), "0");
    EXPECT_EQ(read(made, "applyNonLinearFontScaling"), "true");
    EXPECT_EQ(read(made, "baselineFontSize"), "12");
    EXPECT_EQ(get(made, "userData"), kUndefinedAtom);
    const Atom justifier = get(made, "textJustifier");
    EXPECT_EQ(read(justifier, "lineJustification"), "unjustified");
    EXPECT_EQ(read(justifier, "locale"), "en");
    // Comparing atoms compares object identity here, so two reads of the same unchanged property
    // must give two different objects.
    EXPECT_NE(get(made, "textJustifier"), justifier) << "each read is a copy";
    EXPECT_EQ(get(made, "firstLine"), kNullObjectAtom);
    EXPECT_EQ(line(made, kNullObjectAtom, 100), kNullObjectAtom) << "no content, no line";
    EXPECT_EQ(read(definition("TextLine", "vantor.text.engine"), "MAX_LINE_WIDTH"), "1000000");
    // A baseline font size without a baseline font description is not assigned.
    const Atom sized =
        engine("TextBlock", {kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, text("rotate0"),
                             text("roman"), number(0), kTrueAtom, kNullObjectAtom, number(20)});
    // The 20 passed as the last argument is dropped and the default of 12 stays, because the
    // argument before it, the font description, is null.
    EXPECT_EQ(read(sized, "baselineFontSize"), "12");
}

TEST_F(TextBlockTest, LinesBreakWhereTheAdvancesSayAndChain) {
    const Atom content = element("the quick brown fox", format());
    const Atom made = block(content);
    const double quick = widthOf("the quick");
    // The extra 0.01 pixel keeps rounding from deciding the break: the width is just enough for
    // "the quick" and far too small for the next word.
    const Atom first = line(made, kNullObjectAtom, quick + 0.01);
    ASSERT_NE(first, kNullObjectAtom);
    EXPECT_EQ(read(made, "textLineCreationResult"), "success");
    EXPECT_EQ(read(first, "rawTextLength"), "10") << "the space after \"quick\" hangs on the line";
    // The hanging space counts in the raw length, 9 letters and spaces plus 1, but not in the text
    // width, which ends with the "k".
    EXPECT_NEAR(numberOf(first, "textWidth"), quick, 0.01);
    EXPECT_EQ(numberOf(first, "specifiedWidth"), quick + 0.01);
    EXPECT_EQ(read(first, "validity"), "valid");
    EXPECT_EQ(get(first, "textBlock"), made);
    const Atom second = line(made, first, 1000);
    ASSERT_NE(second, kNullObjectAtom);
    EXPECT_EQ(read(second, "textBlockBeginIndex"), "10");
    // The second line starts at 10, after the hanging space, and takes "brown fox", so 10 + 9
    // covers all 19 characters of the content.
    EXPECT_EQ(read(second, "rawTextLength"), "9");
    EXPECT_EQ(get(first, "nextLine"), second);
    EXPECT_EQ(get(second, "previousLine"), first);
    EXPECT_EQ(get(made, "firstLine"), first);
    EXPECT_EQ(get(made, "lastLine"), second);
    // Asking for a line after the last one is no error: it gives null, and the creation result
    // tells this end of text apart from a width that was too small.
    EXPECT_EQ(line(made, second, quick), kNullObjectAtom);
    EXPECT_EQ(read(made, "textLineCreationResult"), "complete");
    EXPECT_EQ(get(made, "firstInvalidLine"), kNullObjectAtom);
    // Index 12 falls in the second line's range 10..18 and index 3 in the first line's 0..9, so
    // the lookup goes by the block's character indices and not by line number.
    EXPECT_EQ(call(made, "getTextLineAtCharIndex", {number(12)}), second);
    EXPECT_EQ(call(made, "getTextLineAtCharIndex", {number(3)}), first);

    // One unit less than "t" takes nothing; forced, a word is cut.
    const Atom narrow = block(element("fox", format()));
    // The width is 0.1 pixel short of the first letter, and without the fit argument a word is not
    // cut, so no line is made and the block stays without one.
    EXPECT_EQ(line(narrow, kNullObjectAtom, widthOf("f") - 0.1), kNullObjectAtom);
    EXPECT_EQ(read(narrow, "textLineCreationResult"), "insufficientWidth");
    // With fit set, the line takes as many characters as the width holds, here 2 of 3, and the
    // result reads "emergency" instead of "success" to show that a word was cut.
    const Atom forced = line(narrow, kNullObjectAtom, widthOf("fo") + 0.01, true);
    ASSERT_NE(forced, kNullObjectAtom);
    EXPECT_EQ(read(forced, "rawTextLength"), "2");
    EXPECT_EQ(read(narrow, "textLineCreationResult"), "emergency");
}

TEST_F(TextBlockTest, ChangesInvalidateTheLinesTheyTouch) {
    const ThreeWordLines three = threeWordLines();
    const Atom content = three.content, made = three.block;
    const Atom a = three.lines[0], b = three.lines[1], c = three.lines[2];
    ASSERT_NE(c, kNullObjectAtom);
    // Each entry is a line's start and raw length. "one " and "two " carry their trailing space,
    // so the starts are 0, 4 and 8, and the last line has the 5 letters of "three".
    EXPECT_EQ(lineTexts(made), (std::vector<std::string>{"0+4", "4+4", "8+5"}));
    // Settings that lines do not depend on keep them valid.
    set(made, "baselineZero", text("ascent"));
    set(made, "baselineFontSize", number(30));
    set(made, "applyNonLinearFontScaling", kFalseAtom);
    for (Atom at : {a, b, c}) EXPECT_EQ(read(at, "validity"), "valid");
    // A new text makes every line from the first one invalid.
    set(content, "text", text("one two three four"));
    // Invalid lines are not dropped: they stay in the chain, which is why the block can still name
    // the first of them below.
    for (Atom at : {a, b, c}) EXPECT_EQ(read(at, "validity"), "invalid");
    EXPECT_EQ(get(made, "firstInvalidLine"), a);
    // Lines made again are valid; a setting the lines depend on invalidates them all.
    const Atom again = line(made, kNullObjectAtom, 1000);
    ASSERT_NE(again, kNullObjectAtom);
    // The new line takes the whole replaced text, 3 + 1 + 3 + 1 + 5 + 1 + 4 = 18 characters, so it
    // was cut from the new content and not from the old 13 characters.
    EXPECT_EQ(read(again, "rawTextLength"), "18");
    set(made, "lineRotation", text("rotate90"));
    EXPECT_EQ(read(again, "validity"), "invalid");

    // Script validity transitions: valid to possiblyInvalid is refused, invalid only to static.
    const Atom fresh = line(block(element("x", format())), kNullObjectAtom, 100);
    // A line of its own block is used here, so that the steps start from a line known to be valid
    // and are not touched by the changes above. The same line is carried through all the steps, so
    // their order matters.
    const Raised up = raised([&] { set(fresh, "validity", text("possiblyInvalid")); });
    EXPECT_EQ(up.errorId, 2008);
    set(fresh, "validity", text("invalid"));
    // The line is invalid by now. A script cannot declare it valid again; that takes making the
    // line anew.
    const Raised back = raised([&] { set(fresh, "validity", text("valid")); });
    EXPECT_EQ(back.errorId, 2008);
    set(fresh, "validity", text("static"));
    // A static line is cut loose from its block, so its reference to the block reads null
    // afterwards.
    EXPECT_EQ(get(fresh, "textBlock"), kNullObjectAtom);
}

// A replaced stretch of an element's text invalidates from the line before the one that
// holds it; content of version 26 and later invalidates every line from the first.
TEST_F(TextBlockTest, ReplacedTextInvalidatesFromItsLineOrFromTheFirstByVersion) {
    struct Case {
        int32_t version;
        int32_t begin, end;
        std::vector<std::string> validity;  // of the three lines after the replacement
    };
    // The lines start at 0, 4 and 8. An edit at 9 lies in the third, so up to version 25 the
    // second and third become invalid and the first survives. An edit at 0 has no line before it
    // and takes all three. The case 9..9 inserts without removing anything and counts as an edit
    // too.
    const Case cases[] = {
        {25, 9, 10, {"valid", "invalid", "invalid"}},
        {10, 9, 9, {"valid", "invalid", "invalid"}},
        {26, 9, 10, {"invalid", "invalid", "invalid"}},
        {25, 0, 1, {"invalid", "invalid", "invalid"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::to_string(each.version) + " at " + std::to_string(each.begin));
        // The root movie must be in place before the block and its lines are made, since the rule
        // under test follows the content's version. Every case builds its own three lines, so none
        // starts with lines another has made invalid.
        useRootMovieOfVersion(each.version, "http://example.test/text.swf");
        const ThreeWordLines three = threeWordLines();
        const Atom content = three.content;
        const Atom a = three.lines[0], b = three.lines[1], c = three.lines[2];
        ASSERT_NE(c, kNullObjectAtom);
        call(content, "replaceText", {number(each.begin), number(each.end), text("H")});
        // The three states are gathered before comparing, so that a failure shows the whole
        // pattern at once rather than one line's state.
        std::vector<std::string> validity;
        for (Atom at : {a, b, c}) validity.push_back(read(at, "validity"));
        EXPECT_EQ(validity, each.validity);
    }
}

TEST_F(TextBlockTest, ALineMadeAgainOverTheFirstKeepsTheLinesAfterItWhenItEndsWhereTheyBegin) {
    const Atom made = block(element("one two three", format()));
    const Atom a = line(made, kNullObjectAtom, widthOf("one") + 0.01);
    const Atom b = line(made, a, widthOf("two") + 0.01);
    const Atom c = line(made, b, 1000);
    ASSERT_NE(c, kNullObjectAtom);
    // The same first line again: the old one is replaced, the rest match again.
    const Atom again = line(made, kNullObjectAtom, widthOf("one") + 0.01);
    ASSERT_NE(again, kNullObjectAtom);
    // The line made again covers the same 4 characters, "one ", and ends where the second begins.
    // Only the line it replaces becomes invalid, and its neighbour is linked to the new one in
    // both directions.
    EXPECT_EQ(read(a, "validity"), "invalid");
    EXPECT_EQ(read(b, "validity"), "valid");
    EXPECT_EQ(read(c, "validity"), "valid");
    EXPECT_EQ(get(made, "firstLine"), again);
    EXPECT_EQ(get(again, "nextLine"), b);
    EXPECT_EQ(get(b, "previousLine"), again);
    // A wider first line takes the second one's text: that line goes, the third stays.
    const Atom wide = line(made, kNullObjectAtom, widthOf("one two") + 0.01);
    ASSERT_NE(wide, kNullObjectAtom);
    // "one two " covers 0..7, so the line starting at 4 lies inside it and is lost, while the line
    // starting at 8 begins just where the new one ends and can be kept as it is.
    EXPECT_EQ(read(b, "validity"), "invalid");
    EXPECT_EQ(read(c, "validity"), "valid");
    EXPECT_EQ(get(wide, "nextLine"), c);
    EXPECT_EQ(lineTexts(made), (std::vector<std::string>{"0+8", "8+5"}));
    // The lost second line is out of the chain, so the search for an invalid line, which goes over
    // the chain, finds none.
    EXPECT_EQ(get(made, "firstInvalidLine"), kNullObjectAtom);
}

TEST_F(TextBlockTest, ReleasedLinesLeaveTheChainAndRecreatedLinesAreReused) {
    const Atom made = block(element("aa bb cc", format()));
    const Atom a = line(made, kNullObjectAtom, widthOf("aa") + 0.01);
    const Atom b = line(made, a, widthOf("bb") + 0.01);
    const Atom c = line(made, b, widthOf("cc") + 0.01);
    ASSERT_NE(c, kNullObjectAtom);
    // The range is given backwards, with the later line first, and both lines are released all the
    // same.
    call(made, "releaseLines", {b, a});
    EXPECT_EQ(get(a, "textBlock"), kNullObjectAtom);
    // The released line no longer points at the third, so a released line cannot be used to walk
    // back into the block's chain.
    EXPECT_EQ(get(b, "nextLine"), kNullObjectAtom);
    EXPECT_EQ(get(made, "firstLine"), c);
    EXPECT_EQ(read(c, "validity"), "invalid") << "lines after a released range are invalid but stay";

    const Atom reused = block(element("aa bb", format()));
    const Atom first = line(reused, kNullObjectAtom, 1000);
    set(first, "userData", text("kept"));
    const Atom same =
        call(reused, "recreateTextLine", {first, kNullObjectAtom, number(widthOf("aa") + 0.01)});
    // Recreation fills the line object that was passed in and returns that same object, so
    // references held by a script stay usable.
    EXPECT_EQ(same, first);
    // What the script had stored on the line is cleared on reuse, so the data of the old content
    // does not carry over to the new.
    EXPECT_EQ(get(first, "userData"), kNullObjectAtom);
    // The line held all 5 characters before; at the new width it holds "aa" and its hanging space,
    // which makes 3.
    EXPECT_EQ(read(first, "rawTextLength"), "3");
    EXPECT_EQ(read(first, "validity"), "valid");
    // Width 0 without fitting empties the line.
    EXPECT_EQ(call(reused, "recreateTextLine", {first, kNullObjectAtom, number(0)}), kNullObjectAtom);
    // A failed recreation returns null, yet the line passed in does not keep its former state: it
    // was valid just before and is invalid now.
    EXPECT_EQ(read(first, "validity"), "invalid");
    EXPECT_EQ(read(reused, "textLineCreationResult"), "insufficientWidth");
}

TEST_F(TextBlockTest, AtomsAndBaselinesComeFromTheFont) {
    const Atom made = block(element("Hi there", format()));
    const Atom one = line(made, kNullObjectAtom, 1000);
    ASSERT_NE(one, kNullObjectAtom);
    EXPECT_EQ(read(one, "atomCount"), "8");
    // The font's ascender is in design units; multiplying by 20 and dividing by the units per em
    // turns it into pixels at the test size.
    const double ascent = double(sans->font->ascender) * kTextBlockSize / coreplayer::unitsPerEm(sans->font);
    EXPECT_NEAR(numberOf(one, "ascent"), ascent, 0.05);
    EXPECT_GT(numberOf(one, "descent"), 0);
    EXPECT_NEAR(numberOf(one, "textHeight"), numberOf(one, "ascent") + numberOf(one, "descent"), 1e-9);
    EXPECT_EQ(core->toNumber(call(one, "getBaselinePosition", {text("roman")})), 0);
    // Positions are measured from the roman baseline at 0 with y growing downwards, so the ascent
    // lies at a negative position and the descent at a positive one.
    EXPECT_NEAR(core->toNumber(call(one, "getBaselinePosition", {text("ascent")})), -numberOf(one, "ascent"),
                0.01);
    EXPECT_NEAR(core->toNumber(call(one, "getBaselinePosition", {text("descent")})), numberOf(one, "descent"),
                0.01);

    // Atom 1 is the "i": it starts where the advance of "H" ends and is as wide as its own
    // advance. Its height is that of the whole line, not of the letter's outline.
    const Atom bounds = call(one, "getAtomBounds", {number(1)});
    EXPECT_NEAR(numberOf(bounds, "x"), widthOf("H"), 0.01);
    EXPECT_NEAR(numberOf(bounds, "width"), widthOf("i"), 0.01);
    EXPECT_NEAR(numberOf(bounds, "y"), -numberOf(one, "ascent"), 0.01);
    EXPECT_NEAR(numberOf(bounds, "height"), numberOf(one, "textHeight"), 0.01);
    EXPECT_NEAR(core->toNumber(call(one, "getAtomCenter", {number(1)})), widthOf("H") + widthOf("i") / 2,
                0.01);
    EXPECT_EQ(read(one, "validity"), "valid");
    EXPECT_EQ(core->toNumber(call(one, "getAtomTextBlockBeginIndex", {number(3)})), 3);
    // The end index is exclusive, so the one-character atom at 3 ends at 4.
    EXPECT_EQ(core->toNumber(call(one, "getAtomTextBlockEndIndex", {number(3)})), 4);
    EXPECT_EQ(core->toNumber(call(one, "getAtomIndexAtCharIndex", {number(5)})), 5);
    // A character index outside the line gives -1 here, unlike an atom index outside the line,
    // which raises a range error.
    EXPECT_EQ(core->toNumber(call(one, "getAtomIndexAtCharIndex", {number(50)})), -1);
    // In "Hi there" atom 3 is the "t" after the space, so a word begins on its left; atom 4, the
    // "h", stands inside the word.
    EXPECT_EQ(textOf(call(one, "getAtomWordBoundaryOnLeft", {number(3)})), "true");
    EXPECT_EQ(textOf(call(one, "getAtomWordBoundaryOnLeft", {number(4)})), "false");
    EXPECT_EQ(textOf(call(one, "getAtomTextRotation", {number(0)})), "rotate0");
    EXPECT_EQ(call(one, "getAtomGraphic", {number(0)}), kNullObjectAtom);
    // A point on the stage over the second atom of a line at (0, 0).
    call(stage, "addChild", {one});
    // The point is 1 pixel into the "i" and 2 pixels above the baseline, inside that atom's
    // bounds. The second point lies 5 pixels left of the line's start and hits nothing.
    EXPECT_EQ(core->toNumber(call(one, "getAtomIndexAtPoint", {number(widthOf("H") + 1), number(-2)})), 1);
    EXPECT_EQ(core->toNumber(call(one, "getAtomIndexAtPoint", {number(-5), number(-2)})), -1);
}

TEST_F(TextBlockTest, TabsStopAtTheirPositionsOrEvery48Pixels) {
    const Atom stopped = block(element("a\tb", format()));
    set(stopped, "tabStops", tabStops({100}));
    const Atom one = line(stopped, kNullObjectAtom, 1000);
    ASSERT_NE(one, kNullObjectAtom);
    EXPECT_EQ(read(one, "hasTabs"), "true");
    // The tab is an atom of its own, so "b" is atom 2, and it begins exactly at the stop.
    EXPECT_NEAR(numberOf(call(one, "getAtomBounds", {number(2)}), "x"), 100, 0.01);
    // Without stops, the next multiple of 48 pixels.
    const Atom plain = block(element("abcdefgh\tb", format()));
    const Atom two = line(plain, kNullObjectAtom, 1000);
    // These two guard the expectation below: only while the eight letters end between 48 and 96
    // pixels is 96 the next multiple. Another font could break that.
    ASSERT_GT(widthOf("abcdefgh"), 48);
    ASSERT_LT(widthOf("abcdefgh"), 96);
    EXPECT_NEAR(numberOf(call(two, "getAtomBounds", {number(9)}), "x"), 96, 0.01);
}

TEST_F(TextBlockTest, MixedLatinAndArabicAtomsComeInVisualOrder) {
    // "ab " then three Arabic letters: the Arabic atoms run right to left.
    const char16_t units[] = u"ab \u0645\u0631\u062D";
    // The length of 6 leaves out the zero that ends the array, which would otherwise become a
    // seventh character and atom.
    const Atom arabic = keep(core->newStringUTF16(units, 6)->toAtom());
    const Atom made = block(engine("TextElement", {arabic, format()}));
    const Atom one = line(made, kNullObjectAtom, 1000);
    ASSERT_NE(one, kNullObjectAtom);
    ASSERT_EQ(read(one, "atomCount"), "6");
    std::vector<int> begins, levels;
    for (int i = 0; i < 6; ++i) {
        begins.push_back(int(core->toNumber(call(one, "getAtomTextBlockBeginIndex", {number(i)}))));
        levels.push_back(int(core->toNumber(call(one, "getAtomBidiLevel", {number(i)}))));
    }
    // Atoms are counted from left to right on the line, while their begin indices point into the
    // text. The Arabic letters at 3, 4 and 5 are therefore met in the order 5, 4, 3, with the odd
    // level 1 marking right to left.
    EXPECT_EQ(begins, (std::vector<int>{0, 1, 2, 5, 4, 3}));
    EXPECT_EQ(levels, (std::vector<int>{0, 0, 0, 1, 1, 1}));
    // Starting at -1 lets the first atom pass at x = 0. After that each atom must lie strictly to
    // the right of the one before, which shows that the visual order is also the order of the
    // positions.
    double left = -1;
    for (int i = 0; i < 6; ++i) {
        const double x = numberOf(call(one, "getAtomBounds", {number(i)}), "x");
        EXPECT_GT(x, left) << "atom " << i;
        left = x;
    }
}

TEST_F(TextBlockTest, ArgumentErrorsOfBlocksAndLines) {
    // The text has 15 characters, all on one line, so 15 is the first index past the end for both
    // characters and atoms in the cases below.
    const Atom made = block(element("some words here", format()));
    const Atom first = line(made, kNullObjectAtom, 1000);
    const Atom other = line(block(element("other", format())), kNullObjectAtom, 1000);
    ASSERT_NE(first, kNullObjectAtom);
    ASSERT_NE(other, kNullObjectAtom);
    struct Case {
        const char* name;
        std::function<void()> body;
        int classId;
        int errorId;
    };
    // The cases share one block and one line and run in order, so a refused call must leave both
    // usable for the next. The width of 1000001 is just one over the limit and is refused even
    // with fit set.
    const Case cases[] = {
        {"width below 0", [&] { line(made, kNullObjectAtom, -1); }, Toplevel::kArgumentErrorClass, 2004},
        {"width above the limit", [&] { line(made, kNullObjectAtom, 1000001, true); },
         Toplevel::kArgumentErrorClass, 2004},
        {"previous line of another block", [&] { line(made, other, 100); }, Toplevel::kArgumentErrorClass,
         2004},
        {"recreate without a line", [&] { call(made, "recreateTextLine", {kNullObjectAtom}); },
         Toplevel::kArgumentErrorClass, 2004},
        {"recreate after itself",
         [&] {
             call(made, "recreateTextLine", {first, first});
         },
         Toplevel::kArgumentErrorClass, 2004},
        {"release a null line",
         [&] {
             // A null first line is a type error here, while a line that belongs to another block,
             // as in the next case, is an argument error.
             call(made, "releaseLines", {kNullObjectAtom, first});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"release a line of another block",
         [&] {
             call(made, "releaseLines", {first, other});
         },
         Toplevel::kArgumentErrorClass, 2004},
        {"null baselineZero", [&] { set(made, "baselineZero", kNullObjectAtom); }, Toplevel::kTypeErrorClass,
         2007},
        {"unknown baselineZero", [&] { set(made, "baselineZero", text("middle")); },
         Toplevel::kArgumentErrorClass, 2008},
        {"unknown lineRotation", [&] { set(made, "lineRotation", text("auto")); },
         Toplevel::kArgumentErrorClass, 2008},
        {"negative bidiLevel", [&] { set(made, "bidiLevel", number(-1)); }, Toplevel::kArgumentErrorClass,
         2004},
        {"negative baselineFontSize", [&] { set(made, "baselineFontSize", number(-1)); },
         Toplevel::kArgumentErrorClass, 2004},
        {"null justifier", [&] { set(made, "textJustifier", kNullObjectAtom); }, Toplevel::kTypeErrorClass,
         2007},
        {"decreasing tab stops",
         [&] {
             set(made, "tabStops", tabStops({10, 5}));
         },
         Toplevel::kArgumentErrorClass, 2004},
        {"character index past the text", [&] { call(made, "getTextLineAtCharIndex", {number(15)}); },
         Toplevel::kRangeErrorClass, 2006},
        {"atom index past the atoms", [&] { call(first, "getAtomBounds", {number(15)}); },
         Toplevel::kRangeErrorClass, 2006},
        {"unknown baseline", [&] { call(first, "getBaselinePosition", {text("middle")}); },
         Toplevel::kArgumentErrorClass, 2008},
        {"null validity", [&] { set(first, "validity", kNullObjectAtom); }, Toplevel::kTypeErrorClass, 2007},
        {"tabIndex of a line", [&] { set(first, "tabIndex", number(0)); },
         Toplevel::kIllegalOperationErrorClass, 2181},
        {"tabEnabled of a line", [&] { set(first, "tabEnabled", kFalseAtom); },
         Toplevel::kIllegalOperationErrorClass, 2181},
        {"mirror regions of a line without them", [&] { call(first, "getMirrorRegion", {stage}); },
         Toplevel::kTypeErrorClass, 1009},
    };
    // Both the class and the number are compared, because the same number alone would not show
    // that a script's catch clause for that class is reached.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId);
    }
    set(made, "tabStops", tabStops({10, 10}));  // equal positions are accepted
    call(first, "flushAtomData");

    // A boundary search inside a line that may no longer match its text.
    const Atom content = element("alpha beta", format());
    const Atom searched = block(content);
    const Atom a = line(searched, kNullObjectAtom, widthOf("alpha") + 0.01);
    const Atom b = line(searched, a, 1000);
    ASSERT_NE(b, kNullObjectAtom);
    // The search from 0 stops at 5, the end of "alpha", before the space.
    EXPECT_EQ(core->toNumber(call(searched, "findNextWordBoundary", {number(0)})), 5);
    // The edit touches the first line, which makes both lines invalid. Index 7 lies in the second
    // one, so the search is refused although the text there has not changed.
    call(content, "replaceText", {number(0), number(1), text("A")});
    const Raised stale = raised([&] { call(searched, "findNextWordBoundary", {number(7)}); });
    EXPECT_EQ(stale.errorId, 2160);
}

TEST_F(TextBlockTest, ElementsWithMirrorsGetRegionsChainedOverTheirLines) {
    const Atom mirror = keep(construct(definition("EventDispatcher", "vantor.events")));
    const Atom other = keep(construct(definition("EventDispatcher", "vantor.events")));
    const Atom mirrored = engine("TextElement", {text("aa bb "), format(), mirror});
    ClassClosure* elementClass =
        static_cast<ClassClosure*>(atomObject(definition("ContentElement", "vantor.text.engine")));
    // The children need a vector typed to the common base class, since it is to hold a mirrored
    // and a plain text element side by side.
    auto* vectors =
        static_cast<ObjectVectorClass*>(VectorClass::of(toplevel)->getTypedVectorClass(elementClass));
    ObjectVectorObject* children = vectors->newVector();
    children->setUintProperty(0, mirrored);
    children->setUintProperty(1, element("cc", format()));
    const Atom made = block(engine("GroupElement", {keep(children->toAtom())}));
    const Atom first = line(made, kNullObjectAtom, widthOf("aa") + 0.01);
    const Atom second = line(made, first, 1000);
    ASSERT_NE(second, kNullObjectAtom);
    // The first line takes "aa ", and the second runs across both elements: "bb " from the
    // mirrored one and "cc" from the other, 3 + 2 = 5.
    EXPECT_EQ(read(second, "rawTextLength"), "5");
    const Atom one = call(first, "getMirrorRegion", {mirror});
    const Atom two = call(second, "getMirrorRegion", {mirror});
    ASSERT_NE(one, kNullObjectAtom);
    ASSERT_NE(two, kNullObjectAtom);
    EXPECT_EQ(read(get(first, "mirrorRegions"), "length"), "1");
    EXPECT_EQ(get(one, "element"), mirrored);
    EXPECT_EQ(get(one, "textLine"), first);
    // One mirrored element cut by a line break yields a region on each line, and the regions are
    // linked to each other just as the lines are.
    EXPECT_EQ(get(one, "nextRegion"), two);
    EXPECT_EQ(get(two, "previousRegion"), one);
    // Asking for a mirror that no element on the line carries gives null. This line does have
    // regions; on a line without any, the same call raises error 1009.
    EXPECT_EQ(call(second, "getMirrorRegion", {other}), kNullObjectAtom);
    // The second line's region covers "bb " and stops before the unmirrored "cc".
    const Atom bounds = get(two, "bounds");
    EXPECT_NEAR(numberOf(bounds, "x"), 0, 0.01);
    // The space after "bb" counts in the width because text follows it on the same line, so it
    // does not hang at the end.
    EXPECT_NEAR(numberOf(bounds, "width"), widthOf("bb "), 0.01);
    EXPECT_NEAR(numberOf(bounds, "height"), numberOf(second, "textHeight"), 0.01);
}

TEST_F(TextBlockTest, AnInlineGraphicTakesItsPlaceOnTheLine) {
    const Atom shape = keep(construct(definition("Shape", "vantor.display")));
    const Atom graphic = engine("GraphicElement", {shape, number(30), number(10), format()});
    const Atom made = block(group({element("ab", format()), graphic, element("c", format())}));
    const Atom one = line(made, kNullObjectAtom, 1000);
    ASSERT_NE(one, kNullObjectAtom);
    EXPECT_EQ(read(one, "hasGraphicElement"), "true");
    // The graphic counts as a single atom, index 2, between "ab" and "c".
    EXPECT_EQ(read(one, "atomCount"), "4");
    EXPECT_EQ(read(one, "numChildren"), "1") << "the graphic's holder";
    const Atom holder = call(one, "getChildAt", {number(0)});
    EXPECT_NEAR(numberOf(holder, "x"), widthOf("ab"), 0.05) << "to the twip";
    // The graphic is 10 pixels high with its bottom edge on the baseline at 0, which puts its top
    // at -10.
    EXPECT_NEAR(numberOf(holder, "y"), -10, 0.05) << "the graphic stands on the baseline";
    EXPECT_EQ(call(one, "getAtomGraphic", {number(2)}), shape);
    EXPECT_NEAR(numberOf(call(one, "getAtomBounds", {number(2)}), "width"), 30, 0.01);
    // The letter after the graphic starts past its full 30 pixels, so the graphic pushes the text
    // on by its element width.
    EXPECT_NEAR(numberOf(call(one, "getAtomBounds", {number(3)}), "x"), widthOf("ab") + 30, 0.01);
    EXPECT_GE(numberOf(one, "totalAscent"), 10);
    // Made again into the same line, the holder is placed once more.
    EXPECT_EQ(call(made, "recreateTextLine", {one}), one);
    // The old holder must go when the line is refilled; otherwise the count would grow to 2.
    EXPECT_EQ(read(one, "numChildren"), "1");
}

TEST_F(TextBlockTest, ContentErrorsAreReportedAndMakeNoLine) {
    const Atom noFormat = block(element("text", kNullObjectAtom));
    // The count is taken just before the failing call, so errors from setting up the world do not
    // matter and only the difference is tested.
    const int before = playerCore()->uncaughtErrorCount;
    EXPECT_EQ(line(noFormat, kNullObjectAtom, 100), kNullObjectAtom);
    EXPECT_EQ(playerCore()->uncaughtErrorCount, before + 1) << "error 2175 is reported, not thrown";
    // An empty element adds nothing, so its missing format is not reported.
    const Atom grouped = block(group({element("", kNullObjectAtom), element("ok", format())}));
    const Atom made = line(grouped, kNullObjectAtom, 100);
    ASSERT_NE(made, kNullObjectAtom);
    EXPECT_EQ(read(made, "rawTextLength"), "2");
    // The count has not moved since the first block's error, so the empty element was passed over
    // and only the 2 characters of "ok" were laid out.
    EXPECT_EQ(playerCore()->uncaughtErrorCount, before + 1);
}

}  // namespace
}  // namespace Quenvar
