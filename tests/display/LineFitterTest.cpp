// Line fitting over shaped text: where lines end (the last fitting opportunity, the
// hanging spaces after it, emergency breaks inside a word), how a justified line's
// difference to its width is spread over its opportunities, the break decisions of
// the two justifiers, the width model's bands, and refused memory.

#include "text/layout/LineFitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/display/LayoutTestSupport.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/BreakPreparation.h"
#include "text/layout/GlyphBuffer.h"
#include "text/layout/LineJustifier.h"
#include "text/layout/ShapingDriver.h"
#include "text/layout/TextAnalysis.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

constexpr const char* kFitterSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A host's measuring call that sums the natural advances, as the fitter does itself when
// told so.
int32_t hostSummedAdvance(void*, const GlyphBuffer* buffer, int32_t index, int32_t next) {
    int32_t sum = 0;
    for (int32_t k = index; k < next; ++k) sum += naturalAdvance(buffer, k);
    return sum;
}

// A block of text in DejaVu Sans at one layout unit per font unit, analysed, prepared
// for breaking with the fixture's justifier and shaped.
class LineFitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        font = std::make_unique<fonttest::OpenedFont>(fonttest::readFontFile(kFitterSans));
    }
    void TearDown() override {
        destroyGlyphBuffer(buffer);
        destroyJustifier(justifier);
        EXPECT_EQ(memory.live, 0) << "blocks left after the buffer, the justifier and the models";
    }
    void useJustifier(LineJustifier* made) {
        destroyJustifier(justifier);
        justifier = made;
    }
    void prepare(const std::u16string& text, uint32_t mode = 0) {
        if (!justifier) useJustifier(createSpaceJustifier(&memory, &error, "en"));
        setLineJustification(justifier, mode);
        destroyGlyphBuffer(buffer);
        buffer = textGlyphBuffer(&memory, &error, text);
        ASSERT_NE(buffer, nullptr);
        analyzeText(buffer, 0, buffer->count);
        prepareBreaks(buffer, 0, buffer->count, justifier);
        for (int32_t i = 0; i < buffer->count; ++i) {
            buffer->records[i].face = font->font;
            buffer->records[i].fontSize = int32_t(unitsPerEm(font->font));
        }
        shapeGlyphBuffer(buffer, 0, buffer->count, nullptr, 0);
        ASSERT_EQ(buffer->error, 0u);
    }
    // The shaped width of the source text [from, to).
    int32_t widthOf(uint32_t from, uint32_t to) const {
        int32_t sum = 0;
        for (int32_t i = 0; i < buffer->count; ++i) {
            uint32_t source = mapSourceIndex(buffer->map[i]);
            if (source >= from && source < to)
                sum += buffer->records[i].advance + glyphExtension(buffer, i).extraAdvance;
        }
        return sum;
    }
    // The pen width of the elements [from, to), justification included.
    int32_t penWidth(int32_t from, int32_t to) const {
        int32_t sum = 0;
        for (int32_t i = from; i < to; ++i) sum += totalAdvance(buffer, i);
        return sum;
    }
    int32_t fit(int32_t start, int32_t width, bool takeFirst = false) {
        return fitLine(buffer, start, buffer->count, width, takeFirst, true, justifier, nullptr, &line);
    }

    CountingAllocator memory;
    TextEngineError error = 0;
    std::unique_ptr<fonttest::OpenedFont> font;
    LineJustifier* justifier = nullptr;
    GlyphBuffer* buffer = nullptr;
    FittedLine line;
};

TEST_F(LineFitterTest, LinesEndAtTheLastOpportunityThatFits) {
    prepare(u"the quick brown fox");
    struct Case {
        uint32_t fitsTo;  // the source text [0, fitsTo) decides the width
        int32_t slack;
        int32_t end;
        uint32_t visibleTo;
    };
    const Case cases[] = {
        {9, 0, 10, 9},                          // "the quick" exactly: the space after it hangs
        {9, -1, 4, 3},                          // one unit less: back to "the"
        {3, 0, 4, 3},                           // "the"
        {15, 200, 16, 15}, {19, 5000, 19, 19},  // everything, ending in the block's mandatory break
    };
    for (const Case& c : cases) {
        int32_t width = widthOf(0, c.fitsTo) + c.slack;
        EXPECT_EQ(fit(0, width), c.end) << "width of [0, " << c.fitsTo << ") + " << c.slack;
        EXPECT_EQ(line.naturalWidth, widthOf(0, c.visibleTo)) << "the hanging space is not part of the width";
        EXPECT_FALSE(line.emergency);
        EXPECT_TRUE(buffer->map[c.end].flags & kPositionLineEnd);
    }
    // Consecutive lines cover the text.
    std::vector<int32_t> ends;
    for (int32_t start = 0; start < buffer->count;) ends.push_back(start = fit(start, widthOf(10, 15)));
    EXPECT_EQ(ends, (std::vector<int32_t>{4, 10, 16, 19})) << "one word a line at the width of \"brown\"";
}

TEST_F(LineFitterTest, RefittingLeavesOnlyTheNewLineEndsMarked) {
    // Lines fitted at one width, then the text fitted again at another: every position a
    // line of the later fitting holds loses an earlier end mark, cluster starts, letters
    // inside words and spaces alike.
    prepare(u"the quick brown fox");
    auto markedEnds = [&] {
        std::vector<int32_t> marked;
        for (int32_t p = 0; p <= buffer->count; ++p)
            if (buffer->map[p].flags & kPositionLineEnd) marked.push_back(p);
        return marked;
    };
    auto fitAll = [&](int32_t width, bool takeFirst) {
        for (int32_t start = 0; start < buffer->count;) {
            int32_t next = fit(start, width, takeFirst);
            if (next <= start) break;
            start = next;
        }
    };
    struct Case {
        const char* what;
        int32_t firstWidth, secondWidth;
        std::vector<int32_t> ends;
    };
    const int32_t word = widthOf(10, 15), letters = widthOf(0, 2), all = widthOf(0, 19) + 100;
    const Case cases[] = {
        {"words, then one line", word, all, {19}},
        {"letters, then one line", letters, all, {19}},
        {"letters, then words", letters, word, {4, 10, 16, 19}},
        {"one line, then words", all, word, {4, 10, 16, 19}},
    };
    for (const Case& c : cases) {
        prepare(u"the quick brown fox");
        fitAll(c.firstWidth, true);
        fitAll(c.secondWidth, true);
        EXPECT_EQ(markedEnds(), c.ends) << c.what;
    }
}

TEST_F(LineFitterTest, AWordWiderThanTheLineBreaksInsideOnlyWhenNothingElseFits) {
    prepare(u"internationalization is long");
    int32_t width = widthOf(0, 11);
    EXPECT_EQ(fit(0, width, true), 11) << "as many letters as fit";
    EXPECT_TRUE(line.emergency);
    EXPECT_EQ(line.naturalWidth, width);
    EXPECT_EQ(fit(0, 10, true), 1) << "take-first keeps one letter on a line narrower than it";
    EXPECT_EQ(fit(0, 10, false), 0) << "without take-first nothing fits";
    EXPECT_EQ(fit(0, widthOf(0, 20), true), 21) << "the whole word fits: no emergency break";
    EXPECT_FALSE(line.emergency);
}

TEST_F(LineFitterTest, JustifiedSpacesStretchFirstThenShareTheRest) {
    // Each space may grow by half its advance (priority 0); what is left goes to the
    // space opportunities in proportion to their size.
    struct Case {
        int32_t extra;
        int32_t perSpace;
    };
    for (Case c : {Case{100, 50}, Case{1000, 500}, Case{0, 0}}) {
        prepare(u"a b c", 2);
        int32_t natural = widthOf(0, 5);
        EXPECT_EQ(fit(0, natural + c.extra), 5);
        EXPECT_EQ(line.naturalWidth, natural);
        EXPECT_EQ(line.width, natural + c.extra);
        EXPECT_EQ(buffer->records[1].justificationDelta, c.perSpace) << "extra " << c.extra;
        EXPECT_EQ(buffer->records[3].justificationDelta, c.perSpace);
        EXPECT_EQ(buffer->records[0].justificationDelta, 0);
        EXPECT_EQ(penWidth(0, 5), natural + c.extra);
    }
}

TEST_F(LineFitterTest, ALineWithoutSpacesIsSpreadOverItsLetters) {
    prepare(u"abc", 2);
    int32_t natural = widthOf(0, 3);
    EXPECT_EQ(fit(0, natural + 300), 3);
    EXPECT_EQ(line.width, natural + 300);
    std::vector<int32_t> deltas;
    for (int32_t i = 0; i < 3; ++i) deltas.push_back(buffer->records[i].justificationDelta);
    EXPECT_EQ(deltas, (std::vector<int32_t>{150, 150, 0})) << "between the letters, an em of size each";
}

TEST_F(LineFitterTest, AGroupIsLaidOutInsideWithoutJustification) {
    useJustifier(createSpaceJustifier(&memory, &error, "en"));
    setLineJustification(justifier, 2);
    buffer = textGlyphBuffer(&memory, &error, u"ab c d ef");
    for (int32_t i = 0; i < buffer->count; ++i) {
        buffer->records[i].face = font->font;
        buffer->records[i].fontSize = int32_t(unitsPerEm(font->font));
    }
    makeGroup(buffer, 3, 6);  // "c d"
    analyzeText(buffer, 0, buffer->count);
    prepareBreaks(buffer, 0, buffer->count, justifier);
    shapeGlyphBuffer(buffer, 0, buffer->count, nullptr, 0);
    ASSERT_EQ(buffer->error, 0u);
    GlyphBuffer* group = groupBuffer(buffer, 3);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->count, 3);
    int32_t natural = penWidth(0, buffer->count);
    EXPECT_EQ(fit(0, natural + 200), buffer->count);
    EXPECT_EQ(penWidth(0, buffer->count), natural + 200) << "the two outer spaces take it all";
    EXPECT_EQ(buffer->records[2].justificationDelta, 100);
    EXPECT_EQ(group->records[1].justificationDelta, 0) << "the space inside the group does not stretch";
    EXPECT_TRUE(group->map[group->count].flags & kPositionLineEnd);
    EXPECT_EQ(getLineJustification(justifier), 2u) << "the mode is restored";
}

// Offers one hyphenated form of "hyphenation" (source index 4 on), or fails when asked.
struct FitterHyphenation : LineEndAlternatives {
    LineFitterTest* test = nullptr;
    GlyphBuffer* form = nullptr;
    bool offered = false;
    bool fails = false;
    int released = 0;
    uint32_t chosenSource = 0, overflowSource = 0;
    LineEndAlternativesProvider provider() {
        LineEndAlternativesProvider p;
        p.context = this;
        p.createIterator = [](void* context, TextEngineError*, uint32_t chosen, uint32_t overflow) {
            auto* self = static_cast<FitterHyphenation*>(context);
            self->chosenSource = chosen;
            self->overflowSource = overflow;
            self->offered = false;
            return static_cast<LineEndAlternatives*>(self);
        };
        p.releaseIterator = [](void* context, LineEndAlternatives*) {
            ++static_cast<FitterHyphenation*>(context)->released;
        };
        next = [](LineEndAlternatives* it, TextEngineError* error) {
            auto* self = static_cast<FitterHyphenation*>(it);
            if (self->fails) *error = fontErrorCode(9, 0x50, kTextEngineBadInput);
            bool more = !self->offered;
            self->offered = true;
            return more;
        };
        prepare = [](LineEndAlternatives*, TextEngineError*) {};
        replacement = [](LineEndAlternatives* it, TextEngineError*, int32_t* start, int32_t* end) {
            auto* self = static_cast<FitterHyphenation*>(it);
            *start = 0;
            *end = self->form->count;
            return self->form;
        };
        releaseReplacement = [](LineEndAlternatives*, GlyphBuffer*) {};
        return p;
    }
};

TEST_F(LineFitterTest, AHyphenatedFormIsKeptWhenItFits) {
    // The hyphenated form, shaped like the block.
    prepare(u"hyph-enation");
    GlyphBuffer* form = buffer;
    for (int32_t i = 0; i <= form->count; ++i) setMapWord(form, i, form->map[i].word + 4);
    int32_t hyphenated = widthOf(4, 9);
    buffer = nullptr;
    FitterHyphenation hyphenation;
    hyphenation.form = form;
    LineEndAlternativesProvider provider = hyphenation.provider();

    prepare(u"the hyphenation");
    int32_t width = widthOf(0, 4) + hyphenated;
    EXPECT_EQ(fitLine(buffer, 0, buffer->count, width, false, false, justifier, nullptr, &line, &provider),
              9);
    EXPECT_EQ(hyphenation.chosenSource, 4u);
    EXPECT_EQ(hyphenation.overflowSource, 15u);
    EXPECT_EQ(hyphenation.released, 1);
    EXPECT_EQ(buffer->count, 16);
    EXPECT_EQ(buffer->records[8].code, form->records[4].code) << "the line ends in the hyphen";
    EXPECT_EQ(line.naturalWidth, width);

    prepare(u"the hyphenation");
    EXPECT_EQ(
        fitLine(buffer, 0, buffer->count, width - 100, false, false, justifier, nullptr, &line, &provider), 9)
        << "the space shrinks to make room";
    EXPECT_EQ(line.width, width - 100);
    // Measured by a call that sums, or by the fitter itself, the shrunk line is the same.
    std::vector<int32_t> deltas[2];
    for (int k = 0; k < 2; ++k) {
        FitterHyphenation again;
        again.form = form;
        const LineEndAlternativesProvider againProvider = again.provider();
        prepare(u"the hyphenation");
        const LineMeasuring measuring{nullptr, hostSummedAdvance, k == 1};
        EXPECT_EQ(fitLine(buffer, 0, buffer->count, width - 100, false, false, justifier, &measuring, &line,
                          &againProvider),
                  9);
        for (int32_t i = 0; i < 9; ++i) deltas[k].push_back(buffer->records[i].justificationDelta);
    }
    EXPECT_EQ(deltas[0], deltas[1]);
    EXPECT_NE(deltas[0][3], 0) << "the space shrinks";
    prepare(u"the hyphenation");
    EXPECT_EQ(
        fitLine(buffer, 0, buffer->count, width - 200, false, false, justifier, nullptr, &line, &provider), 4)
        << "more than the space can give: the form is taken back";
    EXPECT_EQ(buffer->count, 15);
    EXPECT_EQ(buffer->lastReplacement, -1);
    EXPECT_EQ(fitLine(buffer, 0, buffer->count, width, false, true, justifier, nullptr, &line, &provider), 4)
        << "alternatives not allowed";

    hyphenation.fails = true;
    EXPECT_EQ(fitLine(buffer, 0, buffer->count, width, false, false, justifier, nullptr, &line, &provider),
              4);
    EXPECT_EQ(buffer->error & 0xFF, uint32_t{kTextEngineBadInput})
        << "the provider's failure ends the fitting";
    EXPECT_EQ(hyphenation.released, 4);

    hyphenation.fails = false;
    for (int n = 0;; ++n) {
        ASSERT_LT(n, 200);
        prepare(u"the hyphenation");
        memory.failRequest(n);
        int32_t end =
            fitLine(buffer, 0, buffer->count, width, false, false, justifier, nullptr, &line, &provider);
        memory.failRequest(-1000);
        if (!buffer->error) {
            EXPECT_EQ(end, 9);
            break;
        }
        EXPECT_EQ(buffer->error & 0xFF, uint32_t{kTextEngineNoMemory}) << "request " << n;
        EXPECT_TRUE(end == 0 || end == 4) << "request " << n << " ended at " << end;
    }
    destroyGlyphBuffer(form);
}

TEST_F(LineFitterTest, JustificationModesDecideWhichLinesStretch) {
    // "a b c\n" ends in a mandatory break; "d e f" is the block's last line.
    struct Case {
        uint32_t mode;
        bool firstStretches;
        bool lastStretches;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, false, false}};
    for (const Case& c : cases) {
        prepare(u"a b c\nd e f", c.mode);
        int32_t width = widthOf(0, 11) + 300;
        ASSERT_EQ(fit(0, width), 6) << "mode " << c.mode;
        EXPECT_EQ(line.width == width, c.firstStretches) << "mode " << c.mode;
        EXPECT_EQ(line.width, c.firstStretches ? width : widthOf(0, 5));
        ASSERT_EQ(fit(6, width), 11);
        EXPECT_EQ(line.width == width, c.lastStretches) << "mode " << c.mode;
        EXPECT_EQ(penWidth(6, 11), line.width);
    }
}

TEST_F(LineFitterTest, AJustifiedLineShrinksItsSpacesRatherThanBreakEarly) {
    prepare(u"abc def", 2);
    int32_t width = widthOf(0, 7) - 10;
    EXPECT_EQ(fit(0, width), 7) << "\"abc\" alone cannot stretch to the width; the space can shrink by 10";
    EXPECT_EQ(line.width, width);
    EXPECT_EQ(buffer->records[3].justificationDelta, -10);
    EXPECT_EQ(penWidth(0, 7), width);

    prepare(u"abc def", 0);
    EXPECT_EQ(fit(0, width), 4) << "an unjustified line never shrinks into the next word";
    EXPECT_EQ(buffer->records[3].justificationDelta, 0);

    prepare(u"abc def", 2);
    int32_t tooNarrow = widthOf(0, 7) - widthOf(3, 4);
    EXPECT_EQ(fit(0, tooNarrow), 4) << "more than the space can give";
}

TEST_F(LineFitterTest, SpacesAndLineEndsHangPastTheWidth) {
    prepare(u"abc   def\nx");
    EXPECT_EQ(fit(0, widthOf(0, 3)), 6);
    EXPECT_EQ(line.naturalWidth, widthOf(0, 3));
    EXPECT_EQ(line.lastOpportunity, 3) << "the spaces hang from here";
    EXPECT_EQ(fit(6, widthOf(6, 9)), 10) << "the line feed hangs too and its break is taken";
    EXPECT_EQ(line.endBreak, kBreakMandatory);
}

// However many spaces follow a word, they hang at a line end and take no justification
// there, and inside a line they count and stretch like one space.
TEST_F(LineFitterTest, ALongRunOfSpacesHangsAndStretchesAsAShortOne) {
    for (int32_t n : {1, 15, 16, 17, 40}) {
        prepare(u"abc" + std::u16string(size_t(n), u' ') + u"def ghi", 2);
        EXPECT_EQ(fit(0, widthOf(0, 3)), 3 + n) << n << " spaces";
        EXPECT_EQ(line.naturalWidth, widthOf(0, 3)) << n << " spaces";
        EXPECT_EQ(line.lastOpportunity, 3);
        EXPECT_EQ(penWidth(0, 3 + n), widthOf(0, 3 + n)) << "hanging spaces keep their advance";

        const int32_t natural = widthOf(0, 6 + uint32_t(n));
        const int32_t width = natural + 10 * n;
        EXPECT_EQ(fit(0, width), 7 + n) << n << " spaces";
        EXPECT_EQ(line.naturalWidth, natural);
        EXPECT_EQ(line.width, width);
        EXPECT_EQ(penWidth(0, 6 + n), width) << n << " spaces";
        for (int32_t i = 3; i < 3 + n; ++i)
            EXPECT_EQ(buffer->records[i].justificationDelta, buffer->records[3].justificationDelta)
                << "space " << i << " of " << n;
    }
}

// The fitter sums a cluster's advances itself when the host's measuring call would only
// do that; every line comes out as the call makes it: its ends, widths, deltas and line
// end marks, with tracking, runs of spaces, line feeds, words wider than the line, lines
// of more spaces than a walk keeps measured, and lines fitted again at twice the width
// over the deltas and marks of the first fitting.
TEST_F(LineFitterTest, SummedAdvancesFitAsTheMeasuringCallDoes) {
    std::u16string manyWords;
    for (int k = 0; k < 260; ++k) manyWords += k % 3 ? u"ab " : u"cd  ";
    struct Case {
        std::u16string text;
        uint32_t widthTo;      // the width is that of the text up to here
        int32_t tracked = -1;  // an element given tracking on both sides
        uint32_t mode = 0;
        bool takeFirst = false;
    };
    const Case cases[] = {
        {u"the quick brown fox jumps over the lazy dog", 14},
        {u"the quick brown fox jumps over the lazy dog", 14, 5},
        {u"the quick brown fox jumps over the lazy dog", 9, -1, 2},
        {u"the quick brown fox jumps over the lazy dog", 9, 2, 2},
        {u"a" + std::u16string(20, u' ') + u"b c\nlong words\n\nend", 3, -1, 3},
        {u"unbreakable words", 4, -1, 0, true},
        {u"unbreakable words", 4, 1, 0, true},
        // A no-break space inside the word keeps the fitter from measuring it again with
        // letter spacing: the emergency break is the first attempt's.
        {u"unbreak\u00A0ablewords more", 10, -1, 0, true},
        {manyWords, 600, -1, 2},
        {manyWords, 300, -1, 2},
    };
    struct Line {
        int32_t end, natural, width, lastOpportunity;
        std::vector<int32_t> deltas;
        bool operator==(const Line&) const = default;
    };
    for (const Case& c : cases) {
        std::vector<Line> lines[2];
        std::vector<uint16_t> flags[2];
        for (int k = 0; k < 2; ++k) {
            prepare(c.text, c.mode);
            if (c.tracked >= 0) {
                setTrackingLeft(buffer, c.tracked, 300);
                setTrackingRight(buffer, c.tracked, 200);
            }
            const LineMeasuring measuring{nullptr, hostSummedAdvance, k == 1};
            for (const int32_t width : {widthOf(0, c.widthTo), widthOf(0, 2 * c.widthTo)}) {
                for (int32_t start = 0; start < buffer->count;) {
                    const int32_t end = fitLine(buffer, start, buffer->count, width, c.takeFirst, true,
                                                justifier, &measuring, &line);
                    ASSERT_EQ(buffer->error, 0u);
                    Line made{end, line.naturalWidth, line.width, line.lastOpportunity, {}};
                    for (int32_t i = start; i < end; ++i)
                        made.deltas.push_back(buffer->records[i].justificationDelta);
                    lines[k].push_back(made);
                    if (end <= start) break;
                    start = end;
                }
                for (int32_t i = 0; i <= buffer->count; ++i) flags[k].push_back(buffer->map[i].flags);
            }
        }
        EXPECT_TRUE(flags[0] == flags[1]) << "line end marks";
        EXPECT_GT(lines[0].size(), 1u);
        EXPECT_TRUE(lines[0] == lines[1]) << "\"" << std::string(c.text.begin(), c.text.end()) << "\" to "
                                          << c.widthTo << ", tracked " << c.tracked << ", mode " << c.mode;
    }
}

TEST_F(LineFitterTest, EastAsianLettersShareTheJustification) {
    useJustifier(createEastAsianJustifier(&memory, &error, "ja"));
    prepare(u"\u65E5\u672C\u8A9E\u306E\u6587", 2);
    int32_t natural = line.naturalWidth = 0;
    EXPECT_EQ(fit(0, kUnlimitedLineWidth), 5);
    natural = line.naturalWidth;
    EXPECT_EQ(natural, widthOf(0, 5));
    EXPECT_EQ(fit(0, natural + 400), 5);
    EXPECT_EQ(line.width, natural + 400);
    EXPECT_EQ(penWidth(0, 5), natural + 400);
    std::vector<int32_t> deltas;
    for (int32_t i = 0; i < 5; ++i) deltas.push_back(buffer->records[i].justificationDelta);
    EXPECT_EQ(deltas, (std::vector<int32_t>{100, 100, 100, 100, 0}))
        << "between letters, none after the last";
}

TEST_F(LineFitterTest, RefusedMemoryEndsTheLineWhereFittingGotTo) {
    struct Case {
        std::u16string text;
        uint32_t fitsTo;
        std::vector<int32_t> ends;  // the start, the break opportunities, the full line
    };
    // The second has more spaces in a row than the fitter holds back at once.
    const Case cases[] = {
        {u"one two three four", 13, {0, 4, 8, 14}},
        {u"one" + std::u16string(20, u' ') + u"two three four", 32, {0, 23, 27, 33}},
    };
    // The fitter's own natural advances, and a measuring call it may sum itself.
    const LineMeasuring summed{nullptr,
                               [](void*, const GlyphBuffer* b, int32_t index, int32_t next) {
                                   int32_t sum = 0;
                                   for (int32_t k = index; k < next; ++k) sum += totalAdvance(b, k);
                                   return sum;
                               },
                               true};
    for (const LineMeasuring* measuring : {static_cast<const LineMeasuring*>(nullptr), &summed}) {
        for (const Case& c : cases) {
            int attempts = 0;
            for (int n = 0;; ++n) {
                ASSERT_LT(n, 200);
                prepare(c.text, 2);
                memory.failRequest(n);
                int32_t end = fitLine(buffer, 0, buffer->count, widthOf(0, c.fitsTo), false, true, justifier,
                                      measuring, &line);
                memory.failRequest(-1000);
                if (!buffer->error) {
                    EXPECT_EQ(end, c.ends.back());
                    break;
                }
                ++attempts;
                EXPECT_EQ(buffer->error >> 8 & 0xFF, uint32_t{kTextModuleLineFitting});
                EXPECT_EQ(buffer->error & 0xFF, uint32_t{kTextEngineNoMemory});
                EXPECT_NE(std::find(c.ends.begin(), c.ends.end(), end), c.ends.end())
                    << "a break opportunity or the start: " << end << (measuring ? ", summed" : "");
            }
            EXPECT_GT(attempts, 2);
        }
    }
}

// ---- the width model and the break decisions, on models made by hand ----

class LineWidthModelTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (LineWidthModel* m : models) destroyLineWidthModel(m);
        EXPECT_EQ(memory.live, 0);
    }
    LineWidthModel* model() {
        models.push_back(createLineWidthModel(&memory, &error));
        return models.back();
    }
    CountingAllocator memory;
    TextEngineError error = 0;
    std::vector<LineWidthModel*> models;
};

TEST_F(LineWidthModelTest, BandsAreUsedInPriorityOrder) {
    // Stretch 60 at priority 0, 50 at priority 1 and 80 at priority 2 over a natural
    // width of 3 * 2048; the three share distribution priority 5.
    const JustificationRecord records[] = {
        {0, 2048, 2048, 2108, 0, 5}, {0, 2048, 2048, 2098, 1, 5}, {0, 2048, 2048, 2128, 2, 5}};
    LineWidthModel* m = model();
    for (const JustificationRecord& r : records) addOpportunity(m, r, 2048);
    ASSERT_EQ(naturalWidth(m), 3 * 2048);
    ASSERT_EQ(m->distributionCount, 3 * 2048);
    struct Case {
        int32_t extra;
        bool evenBandsOnly;
        int32_t position;
        std::vector<int32_t> adjustments;
    };
    const Case cases[] = {
        {30, false, 1024, {30, 0, 0}},           // half of band 0
        {100, false, 2048 + 1638, {60, 40, 0}},  // all of band 0, 40 of 50 in band 1
        {100, true, 4096 + 1024, {60, 0, 40}},   // band 1 skipped: half of band 2
        {250, false, 6144, {80, 70, 100}},       // the bands give 190, the rest 20 each
    };
    for (const Case& c : cases) {
        WidthSolution s;
        EXPECT_EQ(solveWidth(m, 3 * 2048 + c.extra, &s, c.evenBandsOnly), 3 * 2048 + c.extra);
        EXPECT_EQ(s.position, c.position) << "extra " << c.extra;
        std::vector<int32_t> adjustments;
        for (const JustificationRecord& r : records)
            adjustments.push_back(solvedAdjustment(s, r, 2048, m->lowestDistributionPriority));
        EXPECT_EQ(adjustments, c.adjustments)
            << "extra " << c.extra << (c.evenBandsOnly ? " even bands" : "");
    }
    WidthSolution s;
    EXPECT_EQ(solveWidth(m, 3 * 2048 - 10, &s, false), 3 * 2048) << "nothing can shrink";
    EXPECT_FALSE(s.reached);
    EXPECT_FALSE(fitsWidth(m, 3 * 2048 - 10));
    EXPECT_TRUE(fitsWidth(m, 3 * 2048 + 5));
}

// Opportunities reach the bands in any order of priority: each priority's band spans
// that priority alone and holds what its own opportunities added, whether the band was
// there already or had to be cut out of a wider empty stretch before it.
TEST_F(LineWidthModelTest, EachPriorityHoldsItsOwnAmountInAnyOrder) {
    const struct {
        int32_t priority;
        int32_t stretch;
    } added[] = {{2, 80}, {0, 60}, {2, 8}, {1, 50}, {0, 6}, {1, 5}};
    LineWidthModel* m = model();
    for (const auto& a : added) addOpportunity(m, {0, 2048, 2048, 2048 + a.stretch, a.priority, 0}, 2048);
    std::vector<std::pair<int32_t, int32_t>> bands;
    for (const WidthBand* b = m->stretch; b; b = b->next) bands.push_back({b->span, b->amount});
    ASSERT_GE(bands.size(), 3u);
    using Bands = std::vector<std::pair<int32_t, int32_t>>;
    const Bands expected = {{2048, 66}, {2048, 55}, {2048, 88}};
    EXPECT_EQ(Bands(bands.begin(), bands.begin() + 3), expected);
    for (size_t k = 3; k < bands.size(); ++k) EXPECT_EQ(bands[k].second, 0) << "band " << k;
    WidthSolution s;
    solveWidth(m, 6 * 2048 + 66 + 55 + 44, &s, false);
    EXPECT_EQ(s.position, 2 * 2048 + 1024) << "half of the last band";
}

TEST_F(LineWidthModelTest, ALowerDistributionPriorityRestartsTheCount) {
    LineWidthModel* m = model();
    addOpportunity(m, {0, 2048, 2048, 2048, 0, 3}, 100);
    addOpportunity(m, {0, 2048, 2048, 2048, 0, 3}, 50);
    EXPECT_EQ(m->distributionCount, 150);
    addOpportunity(m, {0, 2048, 2048, 2048, 0, 1}, 70);
    EXPECT_EQ(m->lowestDistributionPriority, 1);
    EXPECT_EQ(m->distributionCount, 70);
    addOpportunity(m, {0, 2048, 2048, 2048, 0, 2}, 70);
    EXPECT_EQ(m->distributionCount, 70) << "a higher priority is not counted";
}

TEST_F(LineWidthModelTest, CopiesAreDeepAndRefusedMemoryIsReported) {
    LineWidthModel* m = model();
    addOpportunity(m, {0, 1024, 2048, 3072, 0, 0}, 2048);
    LineWidthModel* copy = copyLineWidthModel(m);
    models.push_back(copy);
    addOpportunity(m, {0, 1024, 2048, 3072, 0, 0}, 2048);
    EXPECT_EQ(solveWidth(copy, 100000, nullptr, false), 100000) << "the copy's distribution still absorbs";
    WidthSolution s;
    solveWidth(copy, 2048 + 1024, &s, false);
    EXPECT_EQ(s.position, 2048) << "the copy keeps its own single band";
    ASSERT_TRUE(assignLineWidthModel(copy, m));
    solveWidth(copy, 4096 + 1024, &s, false);
    EXPECT_EQ(s.position, 1024);

    memory.failRequest(0);
    addOpportunity(m, {0, 1024, 2048, 3072, 1, 0}, 2048);
    EXPECT_EQ(error >> 8 & 0xFF, uint32_t{kTextModuleLineFitting});
    EXPECT_EQ(error & 0xFF, uint32_t{kTextEngineNoMemory});
    memory.failRequest(0);
    EXPECT_EQ(copyLineWidthModel(m), nullptr);
}

// An assignment reuses the target's bands: it grows and shrinks the band lists, and a
// refusal while growing leaves the target as it was.
TEST_F(LineWidthModelTest, AssignmentGrowsAndShrinksTheTargetAndARefusalLeavesItWhole) {
    LineWidthModel* one = model();
    addOpportunity(one, {0, 1024, 2048, 3072, 0, 0}, 2048);
    LineWidthModel* three = model();
    for (int32_t priority : {0, 1, 2}) addOpportunity(three, {priority, 1024, 2048, 3072, priority, 0}, 2048);
    LineWidthModel* target = model();
    ASSERT_TRUE(assignLineWidthModel(target, one));
    const int liveWithOne = memory.live;

    memory.failRequest(1);
    EXPECT_FALSE(assignLineWidthModel(target, three));
    EXPECT_EQ(error & 0xFF, uint32_t{kTextEngineNoMemory});
    EXPECT_EQ(memory.live, liveWithOne) << "the bands obtained before the refusal are given back";
    WidthSolution s;
    solveWidth(target, 2048 + 1024, &s, false);
    EXPECT_EQ(s.position, 2048) << "the target keeps its single band";
    EXPECT_EQ(naturalWidth(target), 2048);

    ASSERT_TRUE(assignLineWidthModel(target, three));
    for (int32_t extra : {512, 2048 + 512, 2 * 2048 + 512}) {
        WidthSolution mine, theirs;
        EXPECT_EQ(solveWidth(target, 3 * 2048 + extra, &mine, false),
                  solveWidth(three, 3 * 2048 + extra, &theirs, false));
        EXPECT_EQ(mine.position, theirs.position) << "stretch " << extra;
        EXPECT_EQ(solveWidth(target, 3 * 2048 - extra, &mine, false),
                  solveWidth(three, 3 * 2048 - extra, &theirs, false));
        EXPECT_EQ(mine.position, theirs.position) << "shrink " << extra;
    }
    ASSERT_TRUE(assignLineWidthModel(target, one));
    EXPECT_EQ(memory.live, liveWithOne) << "the surplus bands are freed";
    solveWidth(target, 2048 + 1024, &s, false);
    EXPECT_EQ(s.position, 2048);
}

TEST_F(LineWidthModelTest, AssignmentToAsManyBandsTakesTheirSpansAndAmountsWithoutMemory) {
    // Four bands a priority each, and four bands of other spans (a priority, a gap of two,
    // a priority and the empty rest of its split): assigning one to the other asks for
    // nothing and leaves a model that solves as the source does, both ways.
    auto build = [&](std::initializer_list<int32_t> priorities, int32_t size) {
        LineWidthModel* m = model();
        for (int32_t priority : priorities)
            addOpportunity(m, {priority, 1024, 2048, 3072, priority, 0}, size);
        return m;
    };
    LineWidthModel* even = build({0, 1, 2, 3}, 2048);
    LineWidthModel* gapped = build({0, 3}, 1024);
    struct Case {
        const char* what;
        LineWidthModel* target;
        const LineWidthModel* source;
    };
    for (const Case& c :
         {Case{"gapped takes even", gapped, even}, Case{"even takes gapped", even, build({0, 3}, 1024)}}) {
        const int live = memory.live;
        memory.failRequest(0);
        ASSERT_TRUE(assignLineWidthModel(c.target, c.source)) << c.what;
        memory.failRequest(-1);
        EXPECT_EQ(memory.live, live) << c.what;
        EXPECT_EQ(naturalWidth(c.target), naturalWidth(c.source)) << c.what;
        for (int32_t extra : {256, 1024, 2048 + 512, 3 * 2048, 5 * 2048}) {
            WidthSolution mine, theirs;
            for (int32_t width : {naturalWidth(c.source) + extra, naturalWidth(c.source) - extra}) {
                EXPECT_EQ(solveWidth(c.target, width, &mine, false),
                          solveWidth(c.source, width, &theirs, false))
                    << c.what << " width " << width;
                EXPECT_EQ(mine.position, theirs.position) << c.what << " width " << width;
                EXPECT_EQ(mine.lastBand, theirs.lastBand) << c.what << " width " << width;
            }
        }
    }
}

TEST_F(LineWidthModelTest, EastAsianBreakDecisionFollowsTheStyleAndTheClasses) {
    TextEngineError bufferError = 0;
    GlyphBuffer* buffer = textGlyphBuffer(&memory, &bufferError, u"abcdefgh");
    LineJustifier* justifier = createEastAsianJustifier(&memory, &error, "ja");
    LineWidthModel* chosen = model();
    addNaturalWidth(chosen, 700);
    // The overflow line may shrink by 500.
    LineWidthModel* overflow = model();
    addOpportunity(overflow, {0, 1024, 2048, 2048, 0, 0}, 1000);
    struct Case {
        uint32_t style;
        uint32_t classAtEnd;
        uint32_t classBeforeOverflow;
        int32_t width;
        bool keep;
    };
    const Case cases[] = {
        {0, 5, 30, 800, false},  // the chosen end is followed by a class 5-7 element
        {0, 30, 12, 800, false}, {0, 30, 26, 800, false}, {0, 30, 30, 800, true},  // no class asks for it
        {0, 5, 30, 400, true},   // the overflow line cannot shrink that far
        {0, 37, 37, 800, true},  // two letters qualify only with the other table
        {1, 5, 30, 800, true},   {3, 5, 30, 800, true},
    };
    for (const Case& c : cases) {
        setJustificationStyle(justifier, c.style);
        buffer->records[3].setBreakClass(c.classAtEnd);
        buffer->records[6].setBreakClass(c.classBeforeOverflow);
        BreakDecision d =
            justifier->operations->decideBreak(justifier, chosen, 3, overflow, 7, c.width, buffer);
        EXPECT_EQ(d.keepChosenEnd, c.keep) << "style " << c.style << " classes " << c.classAtEnd << "/"
                                           << c.classBeforeOverflow << " width " << c.width;
        EXPECT_EQ(d.level, 0);
    }
    static_cast<EastAsianLineJustifier*>(justifier)->tableSelector = 0;
    setJustificationStyle(justifier, 0);
    EXPECT_FALSE(
        justifier->operations->decideBreak(justifier, chosen, 3, overflow, 7, 800, buffer).keepChosenEnd);
    destroyJustifier(justifier);
    destroyGlyphBuffer(buffer);
}

}  // namespace
}  // namespace coreplayer
