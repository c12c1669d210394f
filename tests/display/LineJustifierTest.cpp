// Line justifiers and break preparation: the classes, records and hanging of the space
// and East Asian justifiers, the break opportunities of a text block and the
// justifiers' no-break marks.

#include "text/layout/LineJustifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/display/LayoutTestSupport.h"
#include "text/layout/BreakPreparation.h"
#include "text/layout/GlyphBuffer.h"
#include "text/layout/TextAnalysis.h"
#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace {

using JustifierValues = std::vector<uint32_t>;

// A null record counts as a mismatch, so a justifier that returns no record fails the expectation
// instead of being dereferenced.
bool sameRecord(const JustificationRecord* record, JustificationRecord expected) {
    return record && record->shrinkPriority == expected.shrinkPriority &&
           record->minimum == expected.minimum && record->optimum == expected.optimum &&
           record->maximum == expected.maximum && record->stretchPriority == expected.stretchPriority &&
           record->distributionPriority == expected.distributionPriority;
}

// Every block a test allocates comes from one counting allocator, and the fixture owns the buffer
// and the justifiers made through its helpers. Tests therefore free nothing themselves, and each
// one also checks for leaks.
class LineJustifierTest : public ::testing::Test {
protected:
    // The live count is read last, because the buffer and the justifiers both hold blocks of
    // `memory`. A test that never makes a buffer passes null to destroyGlyphBuffer here.
    void TearDown() override {
        destroyGlyphBuffer(buffer);
        for (LineJustifier* justifier : justifiers) destroyJustifier(justifier);
        EXPECT_EQ(memory.live, 0) << "blocks left after destroying the buffer and the justifiers";
    }
    // The justifier stays alive until TearDown even when the test asks for another one, so several
    // locales can be compared side by side. The newest is also reachable as justifiers.back().
    LineJustifier* space(const char* locale) {
        justifiers.push_back(createSpaceJustifier(&memory, &error, locale));
        return justifiers.back();
    }
    LineJustifier* eastAsian() {
        justifiers.push_back(createEastAsianJustifier(&memory, &error, "ja"));
        return justifiers.back();
    }
    // The text analysed and prepared for breaking with the justifier.
    void prepare(const std::u16string& text, const LineJustifier* justifier) {
        // Analysis covers the whole new buffer before breaks are prepared. Tests that must change
        // glyphs between these steps call them one by one instead of using this helper.
        make(text);
        analyzeText(buffer, 0, buffer->count);
        prepareBreaks(buffer, 0, buffer->count, justifier);
    }
    void make(const std::u16string& text) {
        // Replaces the previous buffer, so pointers and references into its records or map do not
        // survive a second call in the same test.
        destroyGlyphBuffer(buffer);
        buffer = textGlyphBuffer(&memory, &error, text);
    }
    // One value per glyph record, in buffer order. A group counts as a single element; its nested
    // buffer has to be read separately.
    JustifierValues classes() const {
        return elementValues(buffer, [](const GlyphRecord& r) { return r.breakClass(); });
    }
    // One value per map position, which is one more than the number of elements. Entry i describes
    // the boundary before element i, and the last entry is the end of the text: "ab cd" has five
    // elements and six values.
    JustifierValues breaks() const {
        return positionValues(buffer, [](const ClusterMapEntry& e) { return uint32_t{mapBreakValue(e)}; });
    }

    CountingAllocator memory;
    TextEngineError error = 0;
    GlyphBuffer* buffer = nullptr;
    std::vector<LineJustifier*> justifiers;
};

TEST_F(LineJustifierTest, FrenchSpacesBeforePunctuationAreFixedAndUnbreakable) {
    LineJustifier* french = space("fr");
    prepare(u"mot !", french);
    // The space is element 3. It takes class 7 because "!" follows it; the same text with the "en"
    // justifier gives it class 5.
    EXPECT_EQ(classes(), (JustifierValues{0, 0, 0, 7, 0}));
    EXPECT_TRUE(sameRecord(french->operations->classRecord(french, 7), {1, 1024, 1024, 1024, 1, 1}))
        << "half a space that neither grows nor shrinks";
    EXPECT_EQ(breaks()[4], uint32_t{kBreakNone}) << "no line breaks between the space and the \"!\"";

    prepare(u"\u00AB mot \u00BB", french);
    // The spaces inside the guillemets take class 6 rather than 7. Positions 2 and 6, checked
    // next, are the boundary after the opening space and the one before the closing guillemet.
    EXPECT_EQ(classes(), (JustifierValues{0, 6, 0, 0, 0, 6, 0}));
    EXPECT_EQ(breaks()[2], uint32_t{kBreakNone});
    EXPECT_EQ(breaks()[6], uint32_t{kBreakNone});

    LineJustifier* english = space("en");
    prepare(u"mot !", english);
    EXPECT_EQ(classes(), (JustifierValues{0, 0, 0, 5, 0})) << "only French spaces are tailored";
    // This call also makes the "fr-CA" justifier the last in the list, which the next expectation
    // relies on.
    EXPECT_EQ(space("fr-CA")->variant, uint32_t{kSpaceJustifierVariant});
    EXPECT_FALSE(static_cast<SpaceLineJustifier*>(justifiers.back())->french)
        << "the locale must be exactly fr";
}

TEST_F(LineJustifierTest, SpaceJustifierClassifiesClusters) {
    prepare(u"a\tb\nc\u00A0d \u0301e\u2028", space("en"));
    // The space with its combining mark is one cluster of two elements: class 0.
    EXPECT_EQ(classes(), (JustifierValues{0, 1, 0, 2, 0, 6, 0, 0, 0, 0, 2}));
}

TEST_F(LineJustifierTest, SpaceJustifierClassifiesEveryCharacterByItsProperties) {
    // Every code point up to U+3100 alone, and as the first of a cluster of two: a tab, a
    // line end, a space, another space separator or anything else, as its properties say;
    // the second element of a cluster takes the class of the first.
    auto expectedClass = [](uint32_t c, bool combined) -> uint32_t {
        // Tabs and line ends are decided before `combined` is looked at, so they keep their class
        // as the first of a cluster. A space does not: U+0020 followed by U+0021 makes both
        // elements kJustifyClassOther.
        if (c == 0x09) return kJustifyClassTab;
        if (c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029) return kJustifyClassLineEnd;
        if (combined) return kJustifyClassOther;
        if (c == 0x20) return kJustifyClassSpace;
        return c >= 0xA0 && isSpaceSeparator(c) ? kJustifyClassFixedSpace : kJustifyClassOther;
    };
    LineJustifier* justifier = space("en");
    for (bool combined : {false, true}) {
        std::u16string text;
        // The range stays below the surrogates, so each code unit is one character and the element
        // index equals the code point. 0x3100 is even, so pairing leaves no element over.
        for (char16_t c = 0; c < 0x3100; ++c) text += c;
        make(text);
        // One cluster a character, or with `combined` each even one and the one after it.
        for (int32_t i = 0; i <= buffer->count; ++i)
            if (!combined || i % 2 == 0) setMapWord(buffer, i, buffer->map[i].word | kMapAtomBoundary);
        justifier->operations->assignClasses(justifier, buffer, 0, buffer->count);
        int failures = 0;
        // Each pass stops after five failures, so one broken rule does not report thousands of
        // characters. With pairs only even elements are visited: U+0009 is the second of U+0008's
        // cluster and must take that character's class, not the tab's.
        for (int32_t i = 0; i < buffer->count && failures < 5; i += combined ? 2 : 1) {
            const uint32_t c = buffer->records[i].code;
            const bool clusterOfTwo = combined && i + 1 < buffer->count;
            const uint32_t expected = expectedClass(c, clusterOfTwo);
            const bool secondAlike = !clusterOfTwo || buffer->records[i + 1].breakClass() == expected;
            if (buffer->records[i].breakClass() != expected || !secondAlike) {
                ++failures;
                ADD_FAILURE() << std::hex << "U+" << c << (clusterOfTwo ? " with the next" : " alone");
            }
        }
    }
}

TEST_F(LineJustifierTest, SpaceJustifierAnswersByClass) {
    LineJustifier* justifier = space("en");
    const LineJustifierOperations& ops = *justifier->operations;
    struct Case {
        uint32_t cls;
        bool hangs;
        const JustificationRecord* record;
    } cases[] = {
        {0, false, nullptr},
        {1, false, nullptr},
        {2, true, nullptr},
        {5, true, &static_cast<SpaceLineJustifier*>(justifier)->space},
        {6, true, &static_cast<SpaceLineJustifier*>(justifier)->fixed},
        {7, true, &static_cast<SpaceLineJustifier*>(justifier)->thin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(ops.hangsAtLineEnd(justifier, c.cls), c.hangs);
        // Compares addresses, not contents: the answer must be the justifier's own record.
        EXPECT_EQ(ops.classRecord(justifier, c.cls), c.record);
    }
    // The switch concerns class 6; the ordinary space, class 5, goes on hanging.
    static_cast<SpaceLineJustifier*>(justifier)->hangFixedSpaces = 0;
    EXPECT_FALSE(ops.hangsAtLineEnd(justifier, 6));
    EXPECT_TRUE(ops.hangsAtLineEnd(justifier, 5));

    struct Pair {
        uint32_t first, second;
        // The order of a pair matters. A line end as the second class forbids adjusting, as the
        // first it does not; class 6 forbids it before class 0 but allows it after class 5.
        bool adjusts;
    } pairs[] = {{0, 0, true},  {1, 0, false}, {6, 0, false}, {0, 1, false},
                 {0, 2, false}, {2, 0, true},  {5, 6, true}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::to_string(p.first) + " " + std::to_string(p.second));
        EXPECT_EQ(ops.mayAdjustBetween(justifier, p.first, p.second), p.adjusts);
        // The two answers must agree: a pair that may not be adjusted has no record, and one that
        // may be has one.
        EXPECT_EQ(ops.pairRecord(justifier, p.first, p.second, false) != nullptr, p.adjusts);
    }
    EXPECT_EQ(ops.defaultExpansionRecord(justifier), ops.classRecord(justifier, 5));
    // These two operations are optional, so code that uses the table has to test them for null
    // before calling.
    EXPECT_EQ(ops.widthClass, nullptr);
    EXPECT_EQ(ops.breakClassOverride, nullptr);
}

TEST_F(LineJustifierTest, LetterSpacingIsOnForThaiAndLaoOrWhenAsked) {
    struct Case {
        const char* locale;
        int32_t letterMaximum;
        bool skips;
    } cases[] = {{"th", 2048, false}, {"lo", 2048, false}, {"en", 0, true}, {"", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        LineJustifier* justifier = space(c.locale);
        EXPECT_TRUE(sameRecord(justifier->operations->pairRecord(justifier, 0, 0, false),
                               {2, 0, 0, c.letterMaximum, 2, 2}));
        // Letter spacing is skipped exactly in the cases whose maximum is 0; an empty locale
        // behaves like "en".
        EXPECT_EQ(justifier->operations->skipsLetterSpacing(justifier), c.skips);
    }
    LineJustifier* justifier = space("en");
    // Raising the maximum after creation is enough to turn letter spacing on, whatever the locale.
    setLetterSpacing(justifier, 0, 0, 2048);
    EXPECT_FALSE(justifier->operations->skipsLetterSpacing(justifier));
    EXPECT_TRUE(justifier->operations->retriesWithLetterSpacing(justifier, 2))
        << "no opportunity below priority 2";
    EXPECT_FALSE(justifier->operations->retriesWithLetterSpacing(justifier, 0));
}

TEST_F(LineJustifierTest, SpacingValuesBecomeLayoutUnits) {
    LineJustifier* justifier = space("en");
    // One unit of spacing is 2048 layout units, so 0.5, 1.0 and 1.5 become 1024, 2048 and 3072.
    // Record numbers are not in class order: 1 is the record of class 5 and 0 that of class 6.
    setSpacing(justifier, 1, spacingUnits(0.5), spacingUnits(1.0), spacingUnits(1.5));
    EXPECT_TRUE(sameRecord(justifier->operations->classRecord(justifier, 5), {0, 1024, 2048, 3072, 0, 0}));
    setSpacing(justifier, 0, 100, 200, 300);
    // Only the three widths are passed in; the priorities are not among the arguments.
    EXPECT_TRUE(sameRecord(justifier->operations->classRecord(justifier, 6), {1, 100, 200, 300, 1, 1}));
    setSpacing(justifier, 9, 1, 2, 3);  // no such record: nothing changes
    EXPECT_TRUE(sameRecord(justifier->operations->classRecord(justifier, 7), {1, 1024, 1024, 1024, 1, 1}));
    setLineJustification(justifier, 3);
    EXPECT_EQ(getLineJustification(justifier), 3u);
}

TEST_F(LineJustifierTest, EastAsianClassesFollowTheCompositionClasses) {
    struct Case {
        uint32_t code;
        bool rotated;
        uint32_t cls;
    } cases[] = {
        {0x3000, false, 24}, {0x3001, false, 11}, {0x3002, false, 13}, {0x3008, false, 7},
        {0x3009, false, 10}, {0x300A, false, 7},  {0x3010, false, 7},  {0x3011, false, 10},
        {0x300C, false, 5},  {0x300D, false, 8},  {0x300E, false, 5},  {0x300F, false, 8},
        {0x301C, false, 17}, {0x3042, false, 28}, {0x3041, false, 27}, {0x3063, false, 27},
        {0x30A2, false, 29}, {0x30A1, false, 27}, {0x30C3, false, 27}, {0x30FB, false, 19},
        {0x30FC, false, 26}, {0x3005, false, 25}, {0x309D, false, 25}, {0x30FD, false, 25},
        {0x303B, false, 25}, {0xFF01, false, 20}, {0xFF1F, false, 20}, {0xFF08, false, 6},
        {0xFF09, false, 9},  {0xFF0C, false, 12}, {0xFF0E, false, 14}, {0xFF10, false, 31},
        {0xFF19, false, 31}, {0xFF1A, false, 18}, {0xFF1A, true, 30},  {0x0031, false, 36},
        {0x0031, true, 30},  {0x0020, false, 38}, {0x00A0, false, 38}, {0x2009, false, 38},
        {0x202F, false, 38}, {0x205F, false, 38}, {0x0009, false, 1},  {0x000A, false, 2},
        {0x2029, false, 2},  {0x0041, false, 37}, {0x4E00, false, 30}, {0x20BB7, false, 30},
        {0x201C, false, 7},  {0x201D, false, 10}, {0x2010, false, 17}, {0x30A0, false, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Rotation changes the answer for some characters only: the digit U+0031 goes from class
        // 36 to 30 and U+FF1A from 18 to 30.
        EXPECT_EQ(eastAsianCharacterClass(c.code, c.rotated), c.cls);
    }
    LineJustifier* justifier = eastAsian();
    make(u"\u2013 \u0301\u3000");
    analyzeText(buffer, 0, buffer->count);
    // The rotation has to be set before the classes are assigned, since they depend on it. The
    // space would be class 38 alone; with its mark both elements become 37.
    buffer->records[0].setRotation(1);
    justifier->operations->assignClasses(justifier, buffer, 0, buffer->count);
    EXPECT_EQ(classes(), (JustifierValues{30, 37, 37, 24})) << "a rotated dash, and a space with a mark";
}

TEST_F(LineJustifierTest, EastAsianPairRecordsComeFromTheRowTable) {
    LineJustifier* justifier = eastAsian();
    const LineJustifierOperations& ops = *justifier->operations;
    // Ideographic comma then hiragana: a compressible half-em after the comma.
    EXPECT_TRUE(sameRecord(ops.pairRecord(justifier, 11, 28, false), {2, 0, 1024, 1024, 2, 2}));
    EXPECT_EQ(ops.pairRecord(justifier, 28, 11, true), nullptr);
    // An opening bracket after Latin, asked the other way round.
    EXPECT_TRUE(sameRecord(ops.pairRecord(justifier, 7, 37, true), {3, 0, 1024, 1024, 3, 3}));
    EXPECT_EQ(ops.pairRecord(justifier, 0, 0, false), nullptr);
    EXPECT_EQ(ops.pairRecord(justifier, 200, 0, false), nullptr)
        << "classes outside the table have no record";
    EXPECT_TRUE(sameRecord(ops.defaultExpansionRecord(justifier), {-1, 0, 0, 256, 2, 0}));
    EXPECT_EQ(ops.classRecord(justifier, 38), nullptr);
    EXPECT_FALSE(ops.skipsLetterSpacing(justifier));
    // A tab as the first class and a line end as the second rule out adjustment, as with the space
    // justifier.
    EXPECT_FALSE(ops.mayAdjustBetween(justifier, 1, 30));
    EXPECT_FALSE(ops.mayAdjustBetween(justifier, 30, 2));
    EXPECT_TRUE(ops.mayAdjustBetween(justifier, 30, 30));
}

TEST_F(LineJustifierTest, IdeographicSpaceHangsUnlessTrailingSpacesAreComposed) {
    LineJustifier* justifier = eastAsian();
    const LineJustifierOperations& ops = *justifier->operations;
    EXPECT_TRUE(ops.hangsAtLineEnd(justifier, 24));
    setHangIdeographicSpace(justifier, 0);  // composeTrailingIdeographicSpaces is true
    EXPECT_FALSE(ops.hangsAtLineEnd(justifier, 24));
    // The setting affects the ideographic space, class 24, while other spaces and line ends still
    // hang.
    EXPECT_TRUE(ops.hangsAtLineEnd(justifier, 38));
    EXPECT_TRUE(ops.hangsAtLineEnd(justifier, 2));
    EXPECT_FALSE(ops.hangsAtLineEnd(justifier, 30));
}

TEST_F(LineJustifierTest, RefusedMemoryFailsCreationWithTheVariantsModule) {
    struct Case {
        LineJustifier* (*create)(FontAllocator*, TextEngineError*, const char*);
        uint32_t module;
    } cases[] = {{&createSpaceJustifier, kTextModuleSpaceJustifier},
                 {&createEastAsianJustifier, kTextModuleEastAsianJustifier}};
    for (const Case& c : cases) {
        // A separate error cell per case keeps the first failure from being mistaken for the
        // second and leaves the fixture's own cell alone.
        TextEngineError cell = 0;
        memory.failRequest(0);
        EXPECT_EQ(c.create(&memory, &cell, "en"), nullptr);
        // Only the low 16 bits are compared: the module sits above the low byte, which holds the
        // reason. The higher bits are masked off.
        EXPECT_EQ(cell & 0xFFFF, c.module << 8 | kTextEngineNoMemory);
    }
}

TEST_F(LineJustifierTest, BreakValuesOfTextSamples) {
    struct Case {
        const char* what;
        std::u16string text;
        JustifierValues breaks;
    } cases[] = {
        {"two words", u"ab cd", {1, 1, 1, 2, 1, 3}},
        {"a line feed", u"a\nb", {1, 1, 3, 3}},
        {"after a hyphen", u"a-b", {1, 1, 2, 3}},
        {"after a soft hyphen", u"ab\u00ADcd", {1, 1, 1, 2, 1, 3}},
        {"between ideographs, not before a full stop", u"\u6F22\u5B57\u3002", {1, 2, 1, 3}},
        {"Thai without spaces stays together", u"\u0E20\u0E32\u0E29\u0E32", {1, 1, 1, 1, 3}},
        {"Arabic words", u"\u0645\u0631 \u0628", {1, 1, 1, 2, 3}},
        {"Hebrew words with a number", u"\u05D0 12", {1, 1, 2, 1, 3}},
    };
    LineJustifier* justifier = space("en");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.text, justifier);
        // In these lists 1 forbids a break, 2 allows one and 3 forces one. In "a\nb" the forced
        // break is at position 2, after the line feed, and the end of each text is forced as well.
        EXPECT_EQ(breaks(), c.breaks);
    }
}

TEST_F(LineJustifierTest, GraphicsAndGroupsGetTheirOwnClasses) {
    LineJustifier* justifier = space("en");
    make(u"a?bcd");
    buffer->records[1].setKind(kGlyphKindGraphic);
    // Elements 3 and 4 fold into one group, so the buffer shrinks from five elements to four. This
    // has to come before analysis, which is given the new count.
    makeGroup(buffer, 3, 5);
    analyzeText(buffer, 0, buffer->count);
    prepareBreaks(buffer, 0, buffer->count, justifier);
    EXPECT_EQ(classes(), (JustifierValues{0, 3, 0, 4}));
    // An inline object: a break is allowed on both of its sides.
    EXPECT_EQ(breaks(), (JustifierValues{1, 2, 2, 2, 3}));
    EXPECT_EQ(groupBuffer(buffer, 3)->records[0].breakClass(), 0u) << "the nested buffer is classified";
}

TEST_F(LineJustifierTest, WidthClassesComeFromTheJustifierWithTheCombinedRotation) {
    make(u"1a1");
    makeGroup(buffer, 2, 3);
    // Only the group element is turned; the digit inside keeps its own rotation. Its width class
    // must therefore come from both rotations added together.
    glyphAt(buffer, 2).setRotation(1);
    analyzeText(buffer, 0, buffer->count);
    prepareBreaks(buffer, 0, buffer->count, eastAsian());
    EXPECT_EQ(buffer->records[0].widthClass(), 1u) << "an upright digit is narrow";
    EXPECT_EQ(groupBuffer(buffer, 2)->records[0].widthClass(), 0u) << "a digit in a rotated group is not";
    // The space justifier has no widthClass operation, so the element gets the default class.
    prepare(u"1", space("en"));
    EXPECT_EQ(buffer->records[0].widthClass(), uint32_t{kDefaultWidthClass});
}

TEST_F(LineJustifierTest, ABufferInErrorIsLeftAlone) {
    make(u"ab cd");
    analyzeText(buffer, 0, buffer->count);
    // The error is set after a successful analysis, so break preparation alone is tested. All six
    // positions must stay undecided, which shows that nothing was written.
    setGlyphBufferError(buffer, 0x10E3C07);
    prepareBreaks(buffer, 0, buffer->count, space("en"));
    EXPECT_EQ(breaks(), (JustifierValues(6, kBreakUndecided)));
    // Rotations add with wrap-around: 3 + 2 = 5 comes back as 1.
    EXPECT_EQ(rotationSum(3, 2), 1u);
}

}  // namespace
}  // namespace coreplayer
