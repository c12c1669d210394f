// The text block's handle on the layout library: paragraphs built from text and inline
// objects, broken into lines with tab stops, and the lines' glyphs, atoms and nested
// runs as their enumeration hands them out. Text is DejaVu Sans at one layout unit per
// font unit, so every width comes from the font's own advances.

#include "text/layout/LayoutParagraph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/display/LayoutTestSupport.h"
#include "tests/display/SfntFixtures.h"
#include "text/layout/LayoutLine.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

// Drives a paragraph through its life: text is appended, formatted, analysed and shaped, then
// broken into lines, and a line object is made and walked through callbacks. The fixture's build()
// does the steps up to shaping, breakAt() and makeLine() the next two, and walkParagraphLine()
// records what the enumeration reports. Expected widths are sums of the font's own advances, which
// works because the text is set without scaling or kerning. A counting allocator is shared by the
// paragraph, the line and the justifier; it can refuse a chosen request, and after each test it
// must have no live blocks.
constexpr const char* kParagraphSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Glyphs, atoms and objects are kept by kind for checking their values; the events list keeps the
// order between kinds, which the separate vectors lose.
struct ParagraphWalk {
    std::vector<LayoutLineGlyph> glyphs;
    std::vector<LayoutLineAtom> atoms;
    std::vector<LayoutLineObject> objects;
    std::vector<std::string> events;  // "g", "o", "push r", "pop", "atom b-e"
};

// Walks a line and returns what it reported. With the default of -1 the walk runs to its end; with
// 2, the atom callback answers 7 at the second atom, and enumerate() must stop there and return
// that 7.
ParagraphWalk walkParagraphLine(const LayoutLine* line, int stopAfterAtoms = -1) {
    struct Client {
        ParagraphWalk walk;
        int stopAfter;
    } client{{}, stopAfterAtoms};
    LayoutLineCallbacks callbacks;
    callbacks.client = &client;
    callbacks.glyph = [](void* c, const LayoutLineGlyph& g) {
        static_cast<Client*>(c)->walk.glyphs.push_back(g);
        static_cast<Client*>(c)->walk.events.push_back("g");
        return 0;
    };
    callbacks.inlineObject = [](void* c, const LayoutLineObject& o) {
        static_cast<Client*>(c)->walk.objects.push_back(o);
        static_cast<Client*>(c)->walk.events.push_back("o");
        return 0;
    };
    // The two offsets of the nested run are dropped; only its rotation is recorded, so tests can
    // check the nesting but not the run's place on the line.
    callbacks.pushTransform = [](void* c, int32_t, int32_t, uint32_t rotation) {
        static_cast<Client*>(c)->walk.events.push_back("push " + std::to_string(rotation));
        return 0;
    };
    callbacks.popTransform = [](void* c) {
        static_cast<Client*>(c)->walk.events.push_back("pop");
        return 0;
    };
    callbacks.atom = [](void* c, const LayoutLineAtom& a) {
        auto* me = static_cast<Client*>(c);
        me->walk.atoms.push_back(a);
        me->walk.events.push_back("atom " + std::to_string(a.begin) + "-" + std::to_string(a.end));
        return me->stopAfter >= 0 && int(me->walk.atoms.size()) >= me->stopAfter ? 7 : 0;
    };
    // The 7 is expected only if enough atoms were seen. A line with fewer atoms than asked for
    // runs to its end and must return 0.
    int result = LayoutLine::enumerate(line, callbacks);
    EXPECT_EQ(result, stopAfterAtoms >= 0 && int(client.walk.atoms.size()) >= stopAfterAtoms ? 7 : 0);
    return client.walk;
}

// Stops every `every` units, of one alignment, with the decimal token ".".
struct ParagraphTabStops {
    int32_t every = 1000;
    uint32_t alignment = kLayoutTabStart;
    static bool next(void* client, int32_t position, LayoutTabStop* stop) {
        auto* me = static_cast<ParagraphTabStops*>(client);
        // The stop lies strictly past the position: with stops every 8000 units, 7999 gives 8000
        // but 8000 gives 16000. A tab that starts exactly on a stop therefore still moves on.
        stop->position = (position / me->every + 1) * me->every;
        stop->alignment = me->alignment;
        stop->token = u".";
        stop->tokenLength = 1;
        // There is a further stop for any position, so a line never runs out of them. The token is
        // a string literal and stays valid after the call returns.
        return true;
    }
};

// Holds one justifier, one paragraph and one line at a time as raw pointers, freed in TearDown().
// build() overwrites the paragraph pointer without freeing the old one, so a test that builds
// twice must destroy the first paragraph itself, or the count of live blocks ends above zero.
class LayoutParagraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        font = std::make_unique<fonttest::OpenedFont>(fonttest::readFontFile(kParagraphSans));
        ASSERT_NE(font->font, nullptr);
        justifier = createSpaceJustifier(&memory, &error, "en");
        ASSERT_NE(justifier, nullptr);
    }
    void TearDown() override {
        // The line goes before the paragraph it was made from, and the justifier last. Tests that
        // make no line, or that have cleared the paragraph, pass null here. The count is read only
        // after all three are gone.
        LayoutLine::destroy(line);
        LayoutParagraph::destroy(paragraph);
        destroyJustifier(justifier);
        EXPECT_EQ(memory.live, 0) << "blocks left after the line, the paragraph and the justifier";
    }
    // A paragraph of `text` and, when given, an inline object after it (with
    // `groupFrom` below `groupTo`, that range made a nested run turned by
    // `groupRotation`), analysed, prepared and shaped.
    void build(const std::u16string& text, uint32_t level = 0, int32_t groupFrom = 0, int32_t groupTo = 0,
               uint32_t groupRotation = 0, void* object = nullptr, GraphicBox box = {}) {
        // The copy lets tests measure parts of the text and answer the element callback after the
        // caller's string is gone.
        source = text;
        paragraph = LayoutParagraph::create(&memory, &error, level);
        ASSERT_NE(paragraph, nullptr);
        LayoutParagraph::appendText(paragraph, text.data(), 0, int32_t(text.size()), readUtf16, 0);
        // The object takes the source index just past the text: after the five characters of "ab
        // cd" it is 5, and its atom runs from 5 to 6.
        if (object) LayoutParagraph::appendInlineObject(paragraph, uint32_t(text.size()), object, box);
        // Formats come before analysis and shaping, since shaping needs a font on each character.
        // The loop runs to the paragraph's length, so an inline object's record is formatted too.
        formatAll();
        LayoutParagraph::analyzeText(paragraph, 0, runLength(paragraph));
        LayoutParagraph::setJustifier(paragraph, 0, runLength(paragraph), justifier);
        // The default range 0 to 0 makes no group. Otherwise the group is made after the
        // per-character formats are set, and the record at groupFrom then stands for the whole
        // nested run, which is why the rotation is set there.
        if (groupFrom < groupTo) {
            makeGroup(paragraph->buffer, groupFrom, groupTo);
            paragraph->buffer->records[groupFrom].setRotation(groupRotation);
        }
        LayoutParagraph::shape(paragraph, 0, runLength(paragraph), nullptr, 0);
        ASSERT_EQ(runStatus(paragraph), 0u);
    }
    void formatAll() {
        for (int32_t i = 0; i < runLength(paragraph); ++i) {
            setCharFont(paragraph, i, font->font);
            // A size equal to the font's units per em leaves advances unscaled, and switching
            // kerning off keeps pairs from moving together. Without both, the sums of widthOf()
            // would not match the measured lines.
            setCharFontSize(paragraph, i, int32_t(unitsPerEm(font->font)));
            setCharKerning(paragraph, i, 0);
            // These three values are told apart in the glyph test, where they come back as the
            // style's colour, hinting and rendering.
            setCharStyle(paragraph, i, 0x80FF0000u, 1, 2);
        }
    }
    int32_t advanceOf(char16_t c) const {
        FontStatus status = 0;
        return horizontalAdvance(&status, font->font, glyphForChar(&status, font->font, c));
    }
    // Adds one advance per UTF-16 unit, so it holds only for text in which each unit gives its own
    // glyph: no surrogate pairs, ligatures or kerning.
    int32_t widthOf(const std::u16string& text) const {
        int32_t sum = 0;
        for (char16_t c : text) sum += advanceOf(c);
        return sum;
    }
    // Breaks one line from `start`, with the end of the paragraph as the limit. When nothing fits
    // and forceFit is off, lineEnd comes back equal to `start`, so a loop over lines must check
    // for progress.
    LayoutBreakResult breakAt(int32_t start, int32_t width, bool forceFit = false,
                              const LayoutTabCallbacks* tabs = nullptr,
                              const LayoutElementCallbacks* elements = nullptr) {
        LayoutBreakResult result;
        LayoutParagraph::breakLine(paragraph, start, runLength(paragraph), width, forceFit, justifier, tabs,
                                   elements, &result);
        return result;
    }
    // `start` must be the one given to breakAt() for this result, as the result carries only the
    // ends. The earlier line is destroyed first; on the first call that pointer is null.
    void makeLine(const LayoutBreakResult& result, int32_t start = 0) {
        LayoutLine::destroy(line);
        LayoutLineMetrics metrics;
        LayoutParagraph::lineMetrics(font->font, int32_t(unitsPerEm(font->font)), kLayoutBaselineRoman, false,
                                     &metrics);
        // The line keeps contentEnd and lineEnd apart: the range between them is the white space
        // that hangs past the content.
        line = LayoutLine::create(paragraph, start, result.contentEnd, result.lineEnd, metrics);
        ASSERT_NE(line, nullptr) << std::hex << runStatus(paragraph);
    }

    CountingAllocator memory;
    TextEngineError error = 0;
    std::unique_ptr<fonttest::OpenedFont> font;
    LineJustifier* justifier = nullptr;
    LayoutParagraph* paragraph = nullptr;
    LayoutLine* line = nullptr;
    std::u16string source;
};

TEST_F(LayoutParagraphTest, LinesBreakWhereTheFontsAdvancesSay) {
    build(u"the quick brown fox");
    struct Case {
        const char16_t* fits;  // the text whose width is the line's width
        int32_t slack;
        int32_t contentEnd, lineEnd;
    };
    const Case cases[] = {
        {u"the quick", 0, 9, 10},             // the space after "quick" hangs
        {u"the quick", -1, 3, 4},             // one unit less: back to "the"
        {u"the quick brown fox", 0, 19, 19},  // the whole text
    };
    for (const Case& c : cases) {
        // "the quick" at its exact width ends its content at 9 and the line at 10. One unit less
        // and "quick" no longer fits, so the content ends at 3 and the line at 4.
        LayoutBreakResult result = breakAt(0, widthOf(c.fits) + c.slack);
        EXPECT_EQ(result.contentEnd, c.contentEnd) << std::u16string(c.fits).size() << " " << c.slack;
        EXPECT_EQ(result.lineEnd, c.lineEnd);
        // The measured width stops at contentEnd, so the hanging space is not part of it.
        EXPECT_EQ(result.unjustifiedWidth, widthOf(source.substr(0, size_t(c.contentEnd))));
        EXPECT_FALSE(result.hasTabs);
        // Attribute 3 is expected only at 19, the end of the text; the breaks after spaces give 2.
        EXPECT_EQ(LayoutParagraph::breakAttribute(paragraph, result.lineEnd), result.lineEnd == 19 ? 3u : 2u)
            << "a line ends at an allowed break (a mandatory one at the end)";
    }
    // Lines one after the other, each as wide as "brown".
    std::vector<int32_t> ends;
    // The assignment inside push_back moves `start` on to the end just found. Each word gets a
    // line of its own, and the space after it hangs, so "quick " ends at 10 although only "quick"
    // has to fit.
    for (int32_t start = 0; start < runLength(paragraph);)
        ends.push_back(start = breakAt(start, widthOf(u"brown")).lineEnd);
    EXPECT_EQ(ends, (std::vector<int32_t>{4, 10, 16, 19}));
}

// Breaking a paragraph again at another width measures the text as it is, not with the
// justification an earlier fitting spread over it: the lines are those of a fresh paragraph.
TEST_F(LayoutParagraphTest, ABreakAfterJustifiedLinesMeasuresTheNaturalText) {
    const std::u16string text =
        u"a line of words that stretch when justified and then come back to their own width "
        u"when the paragraph is broken again at another width";
    // Mode 2 makes fitting write justification deltas into the records, and these are what a
    // second break could wrongly measure.
    setLineJustification(justifier, 2);
    auto lineEnds = [&](int32_t width) {
        std::vector<int32_t> ends;
        for (int32_t start = 0; start < runLength(paragraph);) {
            const int32_t next = breakAt(start, width).lineEnd;
            // A break that makes no progress ends the loop; otherwise it would ask for the same
            // line forever.
            if (next <= start) break;
            ends.push_back(start = next);
        }
        return ends;
    };
    for (const std::u16string& fits :
         {std::u16string(u"a line of words"), std::u16string(u"a line of words that")}) {
        const int32_t width = widthOf(fits);
        build(text);
        // The reference: the line ends of a paragraph that has never been broken before.
        const std::vector<int32_t> fresh = lineEnds(width);
        LayoutParagraph::destroy(paragraph);
        build(text);
        // Only the side effect counts here. Breaking at a narrower width leaves its deltas on the
        // characters, and the next pass over the same paragraph must give the line ends of the
        // untouched one.
        lineEnds(widthOf(u"a line of"));
        EXPECT_EQ(lineEnds(width), fresh) << "width of \"" << std::string(fits.begin(), fits.end()) << "\"";
        LayoutParagraph::destroy(paragraph);
        // TearDown() destroys whatever this field holds, so it is cleared after the paragraph is
        // freed.
        paragraph = nullptr;
    }
}

// A paragraph keeps the width models of one line's fitting for the next: lines of every
// width come out as they do from models made afresh, a line after the first asks for
// less memory, and a refusal on a later line is reported and leaves nothing behind.
TEST_F(LayoutParagraphTest, LinesFittedWithTheModelsOfTheLineBeforeComeOutTheSame) {
    // Lines of one word and lines stretched past what their spaces give come between the
    // others.
    const std::u16string text =
        u"a line of words with\u00A0fixed\u00A0spaces internationalization and plain "
        u"ones that stretch and shrink in turn";
    // Wide and narrow lines alternate, so models sized for one line are reused for a line of quite
    // another length.
    const int32_t widths[] = {widthOf(u"a line of words"), widthOf(u"with fixed spaces and"),
                              widthOf(u"a line"), widthOf(u"a line of words with fixed spaces"),
                              widthOf(u"shrink")};
    struct Line {
        LayoutBreakResult result;
        std::vector<int32_t> deltas;
    };
    auto breakAll = [&](bool fresh) {
        std::vector<Line> lines;
        for (int32_t start = 0, k = 0; start < runLength(paragraph); ++k) {
            // Releasing the models before each break forces the fitter to build them again, which
            // gives the reference that the kept models are compared with.
            if (fresh) releaseLineFitterModels(&paragraph->fitterModels);
            Line made{breakAt(start, widths[k % 5]), {}};
            EXPECT_EQ(runStatus(paragraph), 0u);
            if (made.result.lineEnd <= start) break;
            // The deltas are copied straight after the break, while they are still those of this
            // line's fitting.
            for (int32_t i = start; i < made.result.lineEnd; ++i)
                made.deltas.push_back(paragraph->buffer->records[i].justificationDelta);
            lines.push_back(made);
            start = made.result.lineEnd;
        }
        return lines;
    };
    for (uint32_t mode : {0u, 2u}) {
        setLineJustification(justifier, mode);
        // Each on a paragraph of its own: a line measures the deltas an earlier one left.
        build(text);
        const std::vector<Line> kept = breakAll(false);
        LayoutParagraph::destroy(paragraph);
        build(text);
        const std::vector<Line> fresh = breakAll(true);
        ASSERT_EQ(kept.size(), fresh.size()) << "mode " << mode;
        // More than four lines means that each of the five widths was used at least once.
        EXPECT_GT(kept.size(), 4u);
        for (size_t n = 0; n < kept.size(); ++n) {
            EXPECT_EQ(kept[n].result.lineEnd, fresh[n].result.lineEnd) << "mode " << mode << " line " << n;
            EXPECT_EQ(kept[n].result.contentEnd, fresh[n].result.contentEnd);
            EXPECT_EQ(kept[n].result.textWidth, fresh[n].result.textWidth);
            EXPECT_EQ(kept[n].result.unjustifiedWidth, fresh[n].result.unjustifiedWidth);
            // Two fittings can agree on the line ends and total widths and still spread the space
            // differently, so the deltas are compared character by character.
            EXPECT_EQ(kept[n].deltas, fresh[n].deltas) << "mode " << mode << " line " << n;
        }
        LayoutParagraph::destroy(paragraph);
        paragraph = nullptr;
    }

    setLineJustification(justifier, 2);
    build(text);
    // The first line makes its models, the second the ones the first swapped out.
    std::vector<int> requests;
    for (int32_t start = 0; requests.size() < 3;) {
        // The difference in the allocator's running count is the number of requests made by this
        // one line.
        const int before = memory.requests;
        start = breakAt(start, widths[3]).lineEnd;
        requests.push_back(memory.requests - before);
    }
    EXPECT_LT(requests[2], requests[0]) << "the third line takes the models and bands of the lines before";
    // Where the second line starts. The loop below breaks the first line again on fresh paragraphs
    // and checks that it ends at the same place.
    const int32_t second = breakAt(0, widths[3]).lineEnd;
    int refusals = 0;
    // Refuses the first request of the second line, then its second, and so on, until a break gets
    // through without meeting the refusal. The bound of 100 keeps a status that never clears from
    // looping forever.
    for (int n = 0;; ++n) {
        ASSERT_LT(n, 100);
        LayoutParagraph::destroy(paragraph);
        build(text);
        ASSERT_EQ(breakAt(0, widths[3]).lineEnd, second);
        // Set only after the first line is broken, so the refusal falls on the line that reuses
        // the kept models.
        memory.failRequest(n);
        const LayoutBreakResult result = breakAt(second, widths[3]);
        // Turned off again before the next round destroys and rebuilds the paragraph, which must
        // not be refused.
        memory.failRequest(-1000);
        if (runStatus(paragraph) == 0) break;
        ++refusals;
        // The status packs the failing module into bits 8 to 15 and the kind of failure into the
        // low byte, so the two are checked apart.
        EXPECT_EQ(runStatus(paragraph) >> 8 & 0xFF, uint32_t{kTextModuleLineFitting}) << n;
        EXPECT_EQ(runStatus(paragraph) & 0xFF, uint32_t{kTextEngineNoMemory}) << n;
        EXPECT_EQ(result.lineEnd, second) << "a refused line is not broken";
    }
    // If the second line made no requests at all, the loop would end at n = 0 having tested
    // nothing.
    EXPECT_GT(refusals, 0);
}

TEST_F(LayoutParagraphTest, AWordWiderThanTheLineNeedsForceFitAndEndsWithoutABreak) {
    build(u"internationalization");
    // One unit less than the first letter, so not even "i" fits, and lineEnd stays at the start.
    LayoutBreakResult none = breakAt(0, widthOf(u"i") - 1);
    EXPECT_EQ(none.lineEnd, 0) << "nothing fits without force fit";
    // Force fit may cut inside the word: the width of "interna" holds exactly seven letters, so
    // the line ends at 7.
    LayoutBreakResult forced = breakAt(0, widthOf(u"interna"), true);
    EXPECT_EQ(forced.lineEnd, 7);
    EXPECT_EQ(LayoutParagraph::breakAttribute(paragraph, forced.lineEnd), uint32_t(kBreakNone))
        << "the text block reads this as an emergency break";
}

TEST_F(LayoutParagraphTest, TabsTakeTheRoomToTheirStop) {
    const int32_t b = advanceOf(u'b');
    // The last case needs seven letters to reach past the first stop at 8000; the tab after them
    // must then go to 16000. A font with narrower letters would break that case, not the code
    // under test.
    ASSERT_GT(7 * advanceOf(u'a'), 8000);
    struct Case {
        const char* name;
        uint32_t alignment;
        std::u16string text;
        size_t alignedIndex;  // the glyph whose x the stop decides
        int32_t expectedX;
    };
    // Two letters follow the tab in the first three cases. Ending at the stop puts the first of
    // them at 8000 - 2b, and centring on it at 8000 - b. In "a\t1.5" the point has index 3, so it
    // is the point, not the 1, that must stand at 8000.
    const Case cases[] = {
        {"start", kLayoutTabStart, u"a\tbb", 2, 8000},
        {"end: the text after the tab ends at the stop", kLayoutTabEnd, u"a\tbb", 2, 8000 - 2 * b},
        {"center", kLayoutTabCenter, u"a\tbb", 2, 8000 - b},
        {"decimal: the token sits at the stop", kLayoutTabDecimal, u"a\t1.5", 3, 8000},
        // Seven letters pass the first stop.
        {"a tab past the first stop goes to the next", kLayoutTabStart, u"aaaaaaa\tb", 8, 16000},
    };
    for (const Case& c : cases) {
        LayoutLine::destroy(line);
        // makeLine() destroys whatever this field holds, so a pointer to the line just freed must
        // not stay in it.
        line = nullptr;
        LayoutParagraph::destroy(paragraph);
        build(c.text);
        ParagraphTabStops stops{8000, c.alignment};
        LayoutTabCallbacks tabs{&ParagraphTabStops::next, &stops, 0};
        struct Text {
            const std::u16string* text;
        } client{&source};
        // Tells the breaker whether the source text at a position reads as the given token. For
        // "a\t1.5", position 3 and the token "." match, which is how the decimal stop finds its
        // alignment point.
        LayoutElementCallbacks elements{[](void* t, uint32_t position, const char16_t* s, int32_t n) {
                                            return static_cast<Text*>(t)->text->compare(position, size_t(n),
                                                                                        s, size_t(n)) == 0;
                                        },
                                        &client};
        // The width is far beyond the text, so the whole text lands on one line and only the tab
        // decides positions.
        LayoutBreakResult result = breakAt(0, 100000, false, &tabs, &elements);
        EXPECT_TRUE(result.hasTabs) << c.name;
        makeLine(result);
        ParagraphWalk walk = walkParagraphLine(line);
        // The tab gives a glyph of its own, so there is one glyph per character and alignedIndex
        // can be read as an index into the text.
        ASSERT_EQ(walk.glyphs.size(), c.text.size()) << c.name;
        EXPECT_EQ(walk.glyphs[c.alignedIndex].x, c.expectedX) << c.name;
    }
}

TEST_F(LayoutParagraphTest, GlyphsAndAtomsComeOutWithTheirStylePositionsAndText) {
    // Five UTF-16 units give five glyphs but four atoms, because the accent at index 2 shares the
    // atom of its "e" at index 1.
    build(u"le\u0301 x");
    LayoutBreakResult result = breakAt(0, 100000);
    makeLine(result);
    ParagraphWalk walk = walkParagraphLine(line);
    ASSERT_EQ(walk.glyphs.size(), 5u);
    EXPECT_EQ(walk.glyphs[0].face, font->font);
    EXPECT_EQ(walk.glyphs[0].size, int32_t(unitsPerEm(font->font)));
    EXPECT_EQ(walk.glyphs[0].style.colour, 0x80FF0000u);
    EXPECT_EQ(walk.glyphs[0].style.hinting, 1u);
    EXPECT_EQ(walk.glyphs[0].style.rendering, 2u);
    EXPECT_EQ(walk.glyphs[1].x, advanceOf(u'l'));
    // "e" with its combining accent is one atom; the space and "x" start new words.
    struct Atom {
        uint32_t begin, end;
        int32_t left;
        bool word;
    };
    // The accent's advance is left out on purpose: the space starts right after "l" and "e".
    const int32_t le = advanceOf(u'l') + advanceOf(u'e');
    const std::vector<Atom> expected = {{0, 1, 0, true},
                                        {1, 3, advanceOf(u'l'), false},
                                        {3, 4, le, true},
                                        {4, 5, le + advanceOf(u' '), true}};
    ASSERT_EQ(walk.atoms.size(), expected.size());
    EXPECT_EQ(line->atomCount, 4);
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(walk.atoms[k].begin, expected[k].begin) << k;
        EXPECT_EQ(walk.atoms[k].end, expected[k].end) << k;
        EXPECT_EQ(walk.atoms[k].left, expected[k].left) << k;
        EXPECT_EQ(walk.atoms[k].wordBoundaryOnLeft, expected[k].word) << k;
        EXPECT_EQ(walk.atoms[k].centre, (walk.atoms[k].left + walk.atoms[k].right) / 2) << k;
        if (k + 1 < expected.size()) {
            EXPECT_EQ(walk.atoms[k].right, walk.atoms[k + 1].left) << "atoms tile the line";
        }
    }
    EXPECT_EQ(walk.atoms[1].right - walk.atoms[1].left, advanceOf(u'e')) << "the accent takes no room";
    // The walk's last edge and the line's own advance must agree, so no width is lost between the
    // atoms and the line.
    EXPECT_EQ(walk.atoms.back().right, line->advance);
    // A callback's nonzero answer ends the walk.
    ParagraphWalk stopped = walkParagraphLine(line, 2);
    EXPECT_EQ(stopped.atoms.size(), 2u);
}

TEST_F(LayoutParagraphTest, MixedDirectionTextComesOutInVisualOrder) {
    // Latin, then two Arabic letters: the Arabic atoms come right to left, at level 1.
    build(u"ab \u0644\u0627\u0628");
    LayoutBreakResult result = breakAt(0, 100000);
    makeLine(result);
    ParagraphWalk walk = walkParagraphLine(line);
    std::vector<uint32_t> begins, levels;
    for (const LayoutLineAtom& a : walk.atoms) {
        begins.push_back(a.begin);
        levels.push_back(a.bidiLevel);
    }
    // Lam-alef may form one ligature atom; either way the Arabic runs backwards.
    ASSERT_GE(begins.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(begins.begin(), begins.begin() + 3), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(begins[3], 5u) << "the last Arabic letter is drawn first after the Latin";
    for (size_t k = 4; k < begins.size(); ++k) EXPECT_LT(begins[k], begins[k - 1]);
    for (size_t k = 3; k < levels.size(); ++k) EXPECT_EQ(levels[k], 1u);
    // The positions are whole numbers, so being greater than the previous x less one means not
    // smaller: glyphs at the same x pass, a step to the left fails.
    for (size_t k = 1; k < walk.glyphs.size(); ++k) EXPECT_GT(walk.glyphs[k].x, walk.glyphs[k - 1].x - 1);
}

TEST_F(LayoutParagraphTest, NestedRunsArePushedWithTheirRotationAndInlineObjectsKeepTheirBox) {
    int marker = 0;
    // Characters 3 and 4, "cd", become a nested run with rotation 1, and the object follows at
    // index 5.
    build(u"ab cd", 0, 3, 5, 1, &marker, GraphicBox{0, -800, 600, 200});
    LayoutBreakResult result = breakAt(0, 100000);
    makeLine(result);
    ParagraphWalk walk = walkParagraphLine(line);
    // A glyph or object is reported before its atom. The nested run's own atoms come between push
    // and pop, and after the pop one more atom, 3-5, covers the run as a whole on the outer line.
    const std::vector<std::string> events = {"g",        "atom 0-1", "g",        "atom 1-2", "g",
                                             "atom 2-3", "push 1",   "g",        "atom 3-4", "g",
                                             "atom 4-5", "pop",      "atom 3-5", "o",        "atom 5-6"};
    EXPECT_EQ(walk.events, events);
    ASSERT_EQ(walk.objects.size(), 1u);
    EXPECT_EQ(walk.objects[0].object, &marker);
    EXPECT_EQ(walk.objects[0].box.top, -800);
    EXPECT_EQ(walk.atoms.back().object, &marker);
    // Glyph 3 is the "c". Its x is 0 although "ab " comes before it on the line.
    EXPECT_EQ(walk.glyphs[3].x, 0) << "the nested run's glyphs are relative to its origin";
}

TEST_F(LayoutParagraphTest, ThePrePassMovesTheCharactersOfSymbolFontsToTheirPrivatePage) {
    // A symbol font (a (3, 0) character map only) holding U+F041..F05A.
    fonttest::Tables tables = fonttest::minimalTables();
    tables["cmap"] = fonttest::simpleCmap(0xF041, 0xF05A);
    // Byte 7 is the low byte of the encoding ID in the table's first record. Zero there turns the
    // map into a symbol map, without which isSymbolFont() would not hold.
    tables["cmap"][7] = 0;
    fonttest::OpenedFont symbol(fonttest::buildSfnt(tables));
    ASSERT_NE(symbol.font, nullptr);
    ASSERT_TRUE(isSymbolFont(symbol.font));
    // "A" is 0x41 and becomes 0xF041. "a" is 0x61 and would become 0xF061, past the font's last
    // code 0xF05A, so it must stay as it is.
    const std::u16string text = u"ABaCD";
    paragraph = LayoutParagraph::create(&memory, &error, 0);
    ASSERT_NE(paragraph, nullptr);
    LayoutParagraph::appendText(paragraph, text.data(), 0, int32_t(text.size()), readUtf16, 0);
    // The first four characters get the symbol font and the last the ordinary one, so one pass
    // covers both. The fonts must be set before the pre-pass, which chooses by font.
    for (int32_t i = 0; i < 4; ++i) setCharFont(paragraph, i, symbol.font);
    setCharFont(paragraph, 4, font->font);
    // Puts "C" in a nested run, so the pre-pass has to go down into the group's own buffer to
    // reach it.
    makeGroup(paragraph->buffer, 3, 4);
    LayoutParagraph::prePass(paragraph, 0, runLength(paragraph));
    ASSERT_EQ(runStatus(paragraph), 0u);
    const GlyphBuffer* buffer = paragraph->buffer;
    EXPECT_EQ(buffer->records[0].code, 0xF041u);
    EXPECT_EQ(buffer->records[1].code, 0xF042u);
    EXPECT_EQ(buffer->records[2].code, uint32_t('a')) << "a code the font lacks on every page stays";
    ASSERT_NE(groupBuffer(buffer, 3), nullptr);
    EXPECT_EQ(groupBuffer(buffer, 3)->records[0].code, 0xF043u) << "nested runs too";
    EXPECT_EQ(buffer->records[4].code, uint32_t('D')) << "other fonts keep their codes";
    EXPECT_EQ(charInfoSourceIndex(runCharInfo(paragraph, 1)), 1u) << "source indexes stay";
}

TEST_F(LayoutParagraphTest, FailuresGoToTheParagraphsStatus) {
    // An unpaired surrogate is bad input (kind 3).
    paragraph = LayoutParagraph::create(&memory, &error, 0);
    ASSERT_NE(paragraph, nullptr);
    // A high surrogate at the end of the text, with no low one to complete it.
    const std::u16string broken = u"a\xD800";
    LayoutParagraph::appendText(paragraph, broken.data(), 0, 2, readUtf16, 0);
    EXPECT_EQ(runStatus(paragraph) & 0xFF, uint32_t(kTextEngineBadInput));
    LayoutParagraph::destroy(paragraph);
    paragraph = nullptr;

    // A line over text that was never shaped is refused the same way.
    paragraph = LayoutParagraph::create(&memory, &error, 0);
    // Text is appended but not formatted, analysed or shaped, so the line must come back null with
    // the reason in the paragraph's status.
    LayoutParagraph::appendText(paragraph, u"ab", 0, 2, readUtf16, 0);
    EXPECT_EQ(LayoutLine::create(paragraph, 0, 2, 2, LayoutLineMetrics{}), nullptr);
    EXPECT_EQ(runStatus(paragraph) & 0xFF, uint32_t(kTextEngineBadInput));
    LayoutParagraph::destroy(paragraph);
    paragraph = nullptr;

    // Refused memory while creating a paragraph or a line leaves nothing behind.
    memory.failRequest(0);
    TextEngineError refused = 0;
    EXPECT_EQ(LayoutParagraph::create(&memory, &refused, 0), nullptr);
    EXPECT_EQ(refused & 0xFF, uint32_t(kTextEngineNoMemory));
    memory.failRequest(1);
    refused = 0;
    EXPECT_EQ(LayoutParagraph::create(&memory, &refused, 0), nullptr);
    EXPECT_EQ(refused & 0xFF, uint32_t(kTextEngineNoMemory));
    for (int nth = 0; nth < 2; ++nth) {
        LayoutParagraph::destroy(paragraph);
        build(u"ab");
        // Set after build() has finished, so that the refusal falls on the line's own requests and
        // not on the paragraph's.
        memory.failRequest(nth);
        EXPECT_EQ(LayoutLine::create(paragraph, 0, 2, 2, LayoutLineMetrics{}), nullptr) << nth;
        EXPECT_EQ(runStatus(paragraph) & 0xFF, uint32_t(kTextEngineNoMemory)) << nth;
    }
}

// A block sets every format of every character, mostly to what it already is: such a
// setting keeps the characters' shared extension, a new value gives only that character
// its own, and an index outside the paragraph is ignored.
TEST_F(LayoutParagraphTest, FormatsSetToWhatTheyAreCostNoMemory) {
    paragraph = LayoutParagraph::create(&memory, &error, 0);
    ASSERT_NE(paragraph, nullptr);
    LayoutParagraph::appendText(paragraph, u"abc", 0, 3, readUtf16, 0);
    const int live = memory.live;
    // Runs from -1 to 3 over a paragraph of three characters, so one index on each side lies
    // outside it.
    for (int32_t i = -1; i <= 3; ++i) {
        setCharTrackingLeft(paragraph, i, 0);
        setCharTrackingRight(paragraph, i, 0);
        // 3, 3 and 0 are the baseline values the characters start with.
        setCharBaseline(paragraph, i, 3, 3, 0);
    }
    EXPECT_EQ(memory.live, live) << "the defaults again";
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(hasPrivateExtension(paragraph->buffer, i)) << i;

    // Pairs a setter with the reader of the field it should change. The lambdas capture nothing,
    // so they convert to plain function pointers.
    struct Case {
        void (*set)(LayoutParagraph*, int32_t);
        int32_t (*read)(const GlyphExtension&);
    };
    const Case cases[] = {
        {[](LayoutParagraph* p, int32_t i) { setCharTrackingLeft(p, i, 40); },
         [](const GlyphExtension& e) { return e.trackingLeft; }},
        {[](LayoutParagraph* p, int32_t i) { setCharTrackingRight(p, i, 40); },
         [](const GlyphExtension& e) { return e.trackingRight; }},
        {[](LayoutParagraph* p, int32_t i) { setCharBaseline(p, i, 40, 3, 0); },
         [](const GlyphExtension& e) { return int32_t{e.dominantBaseline}; }},
        {[](LayoutParagraph* p, int32_t i) { setCharBaseline(p, i, 3, 40, 0); },
         [](const GlyphExtension& e) { return int32_t{e.alignmentBaseline}; }},
        {[](LayoutParagraph* p, int32_t i) { setCharBaseline(p, i, 3, 3, 40); },
         [](const GlyphExtension& e) { return e.baselineShift; }},
    };
    for (const Case& c : cases) {
        LayoutParagraph::destroy(paragraph);
        paragraph = LayoutParagraph::create(&memory, &error, 0);
        LayoutParagraph::appendText(paragraph, u"abc", 0, 3, readUtf16, 0);
        c.set(paragraph, 1);
        // Index 3 is just past the last character and must change nothing; the two neighbours are
        // checked below.
        c.set(paragraph, 3);
        EXPECT_EQ(c.read(glyphExtension(paragraph->buffer, 1)), 40);
        EXPECT_TRUE(hasPrivateExtension(paragraph->buffer, 1));
        // The characters on both sides must still use the shared extension and must not read the
        // 40 given to character 1.
        for (int32_t i : {0, 2}) {
            EXPECT_FALSE(hasPrivateExtension(paragraph->buffer, i)) << i;
            EXPECT_NE(c.read(glyphExtension(paragraph->buffer, i)), 40) << i;
        }
    }
}

TEST_F(LayoutParagraphTest, LineMetricsAreTheFontsBaselinesRelativeToTheChosenOne) {
    LayoutLineMetrics roman, fromAscent;
    // 12 pixels at 2048 units each. The font also has 2048 units per em, so one font unit comes to
    // exactly 12 layout units.
    const int32_t size = 12 * 2048;
    LayoutParagraph::lineMetrics(font->font, size, kLayoutBaselineRoman, false, &roman);
    LayoutParagraph::lineMetrics(font->font, size, kLayoutBaselineAscent, false, &fromAscent);
    EXPECT_EQ(roman.baselines[kLayoutBaselineRoman], 0);
    // The font's ascender and descender (of its 2048 units) at 12 pixels.
    ASSERT_EQ(unitsPerEm(font->font), 2048u);
    // The tolerance of 12 is one font unit at this size, enough for rounding. The font's descender
    // is negative below the baseline, while the metric's descent counts as positive, hence the
    // sign.
    EXPECT_NEAR(roman.ascent, 12 * font->font->ascender, 12);
    EXPECT_NEAR(roman.descent, -12 * font->font->descender, 12);
    // Baseline offsets are positive upwards, so the descent line lies at minus the descent.
    EXPECT_EQ(roman.baselines[kLayoutBaselineDescent], -roman.descent);
    EXPECT_EQ(fromAscent.baselines[kLayoutBaselineAscent], 0);
    // Measuring from the ascent line moves the origin up: the roman baseline now lies at minus the
    // ascent, nothing is left above the origin, and the descent takes in the full height.
    EXPECT_EQ(fromAscent.baselines[kLayoutBaselineRoman], -roman.ascent);
    EXPECT_EQ(fromAscent.ascent, 0);
    EXPECT_EQ(fromAscent.descent, roman.ascent + roman.descent);
}

}  // namespace
}  // namespace coreplayer
