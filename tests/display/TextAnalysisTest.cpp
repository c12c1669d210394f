// Text analysis of glyph buffers: bidi levels per paragraph, atoms, scripts, automatic
// kerning, groups and refused memory.

#include "text/layout/TextAnalysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/display/LayoutTestSupport.h"
#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace {

using AnalysisValues = std::vector<uint32_t>;

// The fixture builds a glyph buffer from a string, runs the analysis over it and reads the results
// back as plain vectors to compare with expected ones. A test either calls the helper that builds
// and analyses in one step, or builds first, edits records, positions or groups, and then
// analyses. Every block comes from one counting allocator, so the teardown can check that nothing
// is left once the buffer is destroyed. The same allocator can refuse a chosen request to exercise
// the failure path.
class TextAnalysisTest : public ::testing::Test {
protected:
    void TearDown() override {
        destroyGlyphBuffer(buffer);
        EXPECT_EQ(memory.live, 0) << "blocks left after destroying the buffer";
    }
    // Destroys the buffer of the previous call first, so a test can loop over many cases and still
    // end with no live blocks. Positions are left unanalysed, which lets a test change them before
    // it calls analyzeText itself.
    void make(const std::u16string& text, uint32_t paragraphLevel = 0) {
        destroyGlyphBuffer(buffer);
        buffer = textGlyphBuffer(&memory, &createError, text, paragraphLevel);
    }
    void analyze(const std::u16string& text, uint32_t paragraphLevel = 0) {
        make(text, paragraphLevel);
        analyzeText(buffer, 0, buffer->count);
    }
    AnalysisValues levels() const {
        return elementValues(buffer, [](const GlyphRecord& r) { return r.bidiLevel(); });
    }
    AnalysisValues scripts() const {
        return elementValues(buffer, [](const GlyphRecord& r) { return r.scriptCode(); });
    }
    AnalysisValues atomPositions() const {
        AnalysisValues out;
        // The map has one entry more than there are elements, for the position after the last one,
        // so the loop includes count; the end of the text is reported as a boundary too.
        for (int32_t i = 0; i <= buffer->count; ++i)
            if (buffer->map[i].word & kMapAtomBoundary) out.push_back(i);
        return out;
    }
    AnalysisValues kerning() const {
        // Entry i describes the pair of elements i - 1 and i, so the first value has no pair
        // before it.
        AnalysisValues out =
            positionValues(buffer, [](const ClusterMapEntry& e) { return positionKerning(e); });
        out.pop_back();  // the end entry
        return out;
    }

    CountingAllocator memory;
    TextEngineError createError = 0;
    GlyphBuffer* buffer = nullptr;
};

// Even levels run left to right and odd ones right to left. Latin in a paragraph of level 1
// therefore rises to 2, and digits after an Arabic letter rise to 2 while the space between them
// stays at 1. The isolate's own marks keep the outer level 0, while its content starts at 1
// because its first strong character is Hebrew.
TEST_F(TextAnalysisTest, LevelsFollowTheParagraphLevelAndTheText) {
    struct Case {
        const char* what;
        std::u16string text;
        uint32_t paragraphLevel;
        AnalysisValues levels;
    } cases[] = {
        {"Latin in a right-to-left paragraph", u"ab", 1, {2, 2}},
        {"Latin alone takes the fast path", u"ab", 0, {0, 0}},
        {"an automatic level without strong right-to-left text", u"a1", kAutomaticParagraphLevel, {0, 0}},
        {"Hebrew found first makes the paragraph right-to-left",
         u"\u05D0\u05D1 a",
         kAutomaticParagraphLevel,
         {1, 1, 1, 2}},
        {"Arabic digits after Arabic letters", u"\u0628 12", 0, {1, 1, 2, 2}},
        {"an override turns Latin right-to-left", u"\u202Eab\u202C", 0, {0, 1, 1, 0}},
        {"an isolate keeps its direction from the first strong character",
         u"a\u2068\u05D0b\u2069",
         kAutomaticParagraphLevel,
         {0, 0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        analyze(c.text, c.paragraphLevel);
        EXPECT_EQ(levels(), c.levels);
    }
}

TEST_F(TextAnalysisTest, EmbeddingsBeyondTheMaximumDepthAreCountedAndIgnored) {
    // 70 embeddings reach level 124 after 62; the eight beyond are overflow, so of the
    // ten terminators that follow, eight only cancel overflow and two pop.
    std::u16string text(70, u'\u202A');
    text += u'a';
    text += std::u16string(10, u'\u202C');
    text += u'b';
    analyze(text);
    // The letter "a" follows the 70 embeddings at index 70, and "b" sits at 70 + 1 + 10 = 81. Two
    // real pops of two levels each bring 124 down to 120.
    EXPECT_EQ(buffer->records[70].bidiLevel(), 124u);
    EXPECT_EQ(buffer->records[81].bidiLevel(), 120u);
}

// A separator belongs to the paragraph it ends and takes that paragraph's level. If the carriage
// return ended the paragraph by itself, the line feed after it would form a paragraph without
// strong text and get 0 instead of 1.
TEST_F(TextAnalysisTest, EveryParagraphFindsItsOwnLevel) {
    struct Case {
        const char* what;
        std::u16string text;
        AnalysisValues levels;
    } cases[] = {
        {"a line feed ends the paragraph", u"\u05D0\na", {1, 1, 0}},
        {"a carriage return with its line feed", u"\u05D0\r\na", {1, 1, 1, 0}},
        {"a lone carriage return", u"\u05D0\ra", {1, 1, 0}},
        {"a paragraph separator", u"a\u2029\u05D0", {0, 0, 1}},
        {"an information separator", u"\u05D0\u001Ca", {1, 1, 0}},
        {"a next line", u"\u05D0\u0085a", {1, 1, 0}},
        {"a line separator does not end it", u"\u05D0\u2028a", {1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        analyze(c.text, kAutomaticParagraphLevel);
        EXPECT_EQ(levels(), c.levels);
    }
}

// Characters without a script of their own take the one before them; at the start of the text they
// take the first definite one that follows, and Latin when there is none.
TEST_F(TextAnalysisTest, AClusterTakesTheScriptOfItsFirstDefiniteCharacter) {
    struct Case {
        const char* what;
        std::u16string text;
        AnalysisValues scripts;
    } cases[] = {
        {"a letter with its mark, and a digit after it", u"a\u03011", {35, 35, 35}},
        {"digits before Hebrew take Hebrew", u"12\u05E9\u05DC", {26, 26, 26, 26}},
        {"a space between scripts takes the script before it",
         u"\u0645\u0631 \u0E2A\u0E27",
         {1, 1, 1, 60, 60}},
        {"Han, hiragana and katakana", u"\u6F22\u3072\u30AB", {24, 27, 30}},
        {"text without a definite script is Latin", u"1 2", {35, 35, 35}},
        {"Greek and Cyrillic", u"\u03B1\u0436", {20, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        analyze(c.text);
        EXPECT_EQ(scripts(), c.scripts);
    }
    analyze(u"a\u03011");
    // Position 1 is absent because the mark belongs to the atom of its letter; 3 is the end of the
    // text.
    EXPECT_EQ(atomPositions(), (AnalysisValues{0, 2, 3}));
}

TEST_F(TextAnalysisTest, AutomaticKerningIsOffAroundHanAndKana) {
    struct Case {
        const char* what;
        std::u16string text;
        AnalysisValues kerning;
    } cases[] = {
        {"two Han characters", u"\u6F22\u5B57", {0, 0}}, {"Han then Latin", u"\u6F22a", {0, 0}},
        {"Latin then katakana", u"a\u30AB", {0, 0}},     {"two Latin characters", u"ab", {0, 1}},
        {"Arabic letters", u"\u0645\u0631", {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        analyze(c.text);
        EXPECT_EQ(kerning(), c.kerning);
    }
    // Built without analysing, since the flag has to be cleared while the position is still
    // automatic. Left alone, the text would give 0, 1, 1.
    make(u"abc");
    buffer->map[2].flags &= ~kPositionKerningMask;  // kerning set off explicitly
    analyzeText(buffer, 0, buffer->count);
    EXPECT_EQ(kerning(), (AnalysisValues{0, 1, 0})) << "only automatic positions are resolved";
}

TEST_F(TextAnalysisTest, AGroupIsOneAtomAndIsAnalysedOnItsOwn) {
    make(u"ab\u0301cd");
    // Elements 1 and 2 collapse into a single one, so five elements become four and "c" moves from
    // index 3 to index 2.
    makeGroup(buffer, 1, 3);  // "b" and its mark
    ASSERT_EQ(buffer->count, 4);
    analyzeText(buffer, 0, buffer->count);
    EXPECT_EQ(atomPositions(), (AnalysisValues{0, 1, 2, 3, 4}));
    GlyphBuffer* nested = groupBuffer(buffer, 1);
    ASSERT_NE(nested, nullptr);
    EXPECT_TRUE(nested->map[0].word & kMapAtomBoundary);
    EXPECT_FALSE(nested->map[1].word & kMapAtomBoundary) << "the mark stays with its letter";
    // Neither the pair into the group nor the pair out of it is kerned; "c" and "d" are the first
    // ordinary pair.
    EXPECT_EQ(kerning(), (AnalysisValues{0, 0, 0, 1})) << "a group resets the previous character";
}

TEST_F(TextAnalysisTest, AnalysingAgainReplacesTheBoundariesAnEarlierLookupRead) {
    // A lookup keeps the boundaries it read; analysing changed text must not leave the
    // lookups reading the old ones.
    analyze(u"abcd ef");
    EXPECT_EQ(findNextBoundary(buffer, 0, true), 4u);
    EXPECT_EQ(findNextBoundary(buffer, 1, false), 2u);
    buffer->records[1].code = ' ';
    buffer->records[3].code = 0x0301;  // a mark: "c" and it are one atom
    // The codes were written straight into the records, so this call is what makes the lookups see
    // the new text, now "a", a space, "c" with its mark, a space and "ef".
    analyzeText(buffer, 0, buffer->count);
    EXPECT_EQ(findNextBoundary(buffer, 0, true), 1u) << "the new space ends the first word";
    EXPECT_EQ(findNextBoundary(buffer, 2, false), 4u) << "the mark joins its letter";
    EXPECT_EQ(atomPositions(), (AnalysisValues{0, 1, 2, 4, 5, 6, 7}));
}

TEST_F(TextAnalysisTest, RefusedParagraphArraysLeaveThatParagraphAtLevelZero) {
    // Each round refuses a different one of the first five requests, all made for the first
    // paragraph. Its levels would be 1 without the refusal, so the zeros show the fallback.
    for (int refused = 0; refused < 5; ++refused) {
        SCOPED_TRACE(refused);
        make(u"\u05D0\u05D1\n\u05D2", kAutomaticParagraphLevel);
        // Taken after the buffer exists, so its own blocks are counted and only the analysis can
        // change the number.
        int before = memory.live;
        memory.failRequest(refused);
        analyzeText(buffer, 0, buffer->count);
        EXPECT_EQ(glyphBufferError(buffer) & 0xFFFF,
                  uint32_t{kTextModuleGlyphBuffer << 8 | kTextEngineNoMemory});
        EXPECT_EQ(levels(), (AnalysisValues{0, 0, 0, 1})) << "the second paragraph is still resolved";
        EXPECT_EQ(memory.live, before) << "the arrays obtained before the refusal are released";
        EXPECT_EQ(atomPositions(), (AnalysisValues{0, 1, 2, 3, 4})) << "the other steps still run";
    }
}

TEST_F(TextAnalysisTest, CharacterSubstitutionReplacesCodesOfFacesThatHaveIt) {
    int substituting = 0, plain = 0;
    make(u"abcd");
    // The two integers serve purely as distinct addresses. Elements 0 and 2 get the substituting
    // face, 1 and 3 the plain one; this comes before grouping so that "c" and "d" carry their
    // faces into the nested buffer.
    for (int32_t i = 0; i < 4; ++i) buffer->records[i].face = i % 2 ? &plain : &substituting;
    makeGroup(buffer, 2, 4);
    struct Hook {
        const void* face;
    } hook{&substituting};
    // The callback captures nothing and reaches its state through the context pointer. Returning
    // false leaves the code as it was.
    CharacterSubstitution substitution{&hook, [](void* context, const void* face, uint32_t* code) {
                                           if (face != static_cast<Hook*>(context)->face) return false;
                                           *code = *code - 'a' + 'A';
                                           return true;
                                       }};
    prepareCharacters(buffer, 0, buffer->count, substitution);
    GlyphBuffer* nested = groupBuffer(buffer, 2);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(buffer->records[0].code, uint32_t('A'));
    EXPECT_EQ(buffer->records[1].code, uint32_t('b'));
    EXPECT_EQ(nested->records[0].code, uint32_t('C')) << "groups recurse";
    EXPECT_EQ(nested->records[1].code, uint32_t('d'));
}

}  // namespace
}  // namespace coreplayer
