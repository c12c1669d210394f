/*
 * Checks the glyph buffer that text layout edits: text is appended as elements, which are then
 * substituted, ligated, deleted, moved, grouped, held aside or replaced. The expectations compare
 * the glyph codes with the map that ties elements to source indices; that map has one entry more
 * than there are elements, the end entry. The fixture builds its buffer on a counting allocator
 * that can be told to refuse a coming request, and its teardown expects no live block, so a lost
 * block fails the test that lost it. An error stays in the buffer and blocks later appends, so a
 * test that goes on editing after a failure clears the error field first.
 */
#include "text/layout/GlyphBuffer.h"

#include "tests/display/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace coreplayer {
namespace {

// Returns a valid code point but leaves the index where it was. An append loop that trusted it
// would spin forever, so it serves to show that the append checks for progress.
int32_t readWithoutAdvancing(const char16_t*, int32_t*, int32_t) {
    return 'x';
}

// The shift binds before the or, so the module sits in bits 8 to 15 and the kind of error in the
// low byte. This is the layout that kindAndModule keeps.
constexpr uint32_t kOutOfMemoryHere = kTextModuleGlyphBuffer << 8 | kTextEngineNoMemory;
// Drops the bits above the low 16, so that comparisons do not depend on whatever else an error
// code carries there.
uint32_t kindAndModule(TextEngineError error) {
    return error & 0xFFFF;
}

// A test may destroy `buffer` and put a new one in its place, but must leave a buffer there that
// teardown can destroy. Other buffers made on `memory` have to be destroyed by the test itself, or
// the live count does not come back to zero.
class GlyphBufferTest : public ::testing::Test {
protected:
    void TearDown() override {
        destroyGlyphBuffer(buffer);
        EXPECT_EQ(memory.live, 0) << "blocks left after destroying the buffer";
    }
    // `sourceIndex` is the source position of the first unit of `text`. A test that appends in
    // several runs passes the length so far, so that the map runs on without a gap.
    void append(const std::u16string& text, uint32_t sourceIndex = 0) {
        appendText(buffer, text.data(), 0, int32_t(text.size()), readUtf16, sourceIndex);
    }
    // Every position an atom boundary, as the analysis leaves plain Latin text.
    void markAtoms() {
        // Runs through `count` itself, so the end entry is marked too. The boundary searches need
        // that: in "ffi!" the last atom boundary, 4, is found on the end entry.
        for (int32_t i = 0; i <= buffer->count; ++i)
            setMapWord(buffer, i, buffer->map[i].word | kMapAtomBoundary);
    }
    std::vector<uint32_t> codes() const {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < buffer->count; ++i) out.push_back(buffer->records[i].code);
        return out;
    }
    // Gives one value more than codes() does, the last being the end of the source text.
    // Subtracting neighbours gives the units an element covers: 0, 1, 3, 4 means that the second
    // element took two units.
    std::vector<uint32_t> sources() const {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i <= buffer->count; ++i) out.push_back(mapSourceIndex(buffer->map[i]));
        return out;
    }

    // The order of these members matters, because initializers run in declaration order. The
    // buffer is created with the addresses of both fields above it, so the allocator must be
    // constructed by then; if `createError` came after it, its own initializer would wipe an error
    // the creation had stored.
    CountingAllocator memory;
    TextEngineError createError = 0;
    GlyphBuffer* buffer = createGlyphBuffer(&memory, &createError, 0);
};

using Codes = std::vector<uint32_t>;

TEST_F(GlyphBufferTest, AppendedSurrogatePairIsOneElementOfTwoUnits) {
    append(u"a\U0001F600b");
    ASSERT_EQ(glyphCount(buffer), 3);
    EXPECT_EQ(codes(), (Codes{'a', 0x1F600, 'b'}));
    // The text is four UTF-16 units with the surrogate pair at 1 and 2, so 'b' starts at source
    // index 3 and the end entry is 4.
    EXPECT_EQ(sources(), (Codes{0, 1, 3, 4}));
    for (int32_t i = 0; i <= 3; ++i) {
        EXPECT_TRUE(buffer->map[i].word & kMapSourceStart) << i;
        EXPECT_EQ(buffer->map[i].flags, kDefaultPositionFlags) << i;
    }
    const GlyphRecord& record = glyphAt(buffer, 1);
    EXPECT_EQ(record.fontSize, 2048);
    EXPECT_EQ(record.scriptCode(), kUnknownScript);
    EXPECT_EQ(record.widthClass(), 3u);
    EXPECT_EQ(record.kind(), uint32_t{kGlyphKindCharacter});
    EXPECT_FALSE(hasPrivateExtension(buffer, 1));
    EXPECT_EQ(buffer->capacity, 3) << "growth is exact";
    EXPECT_EQ(glyphBufferError(buffer), 0u);
}

// Runs appended one at a time reuse room the arrays already hold: the result is the same
// as one append of the whole text, the reservation stays exact, and the arrays move less
// often than once a run.
TEST_F(GlyphBufferTest, RunByRunAppendsMatchOneAppend) {
    // Run lengths cycle from 1 to 7, which makes 155 units over the 40 runs. The size of `whole`
    // before a run is added is that run's source index, which is why the map can equal the one a
    // single append makes.
    std::u16string whole;
    // Taken after the fixture has created its buffer, so the requests of the creation are not
    // counted as resizes.
    int startRequests = memory.requests;
    for (int run = 0; run < 40; ++run) {
        std::u16string text(size_t(run % 7 + 1), char16_t(u'a' + run % 26));
        append(text, uint32_t(whole.size()));
        whole += text;
        ASSERT_EQ(buffer->capacity, int32_t(whole.size())) << "growth is exact, run " << run;
    }
    EXPECT_LT(memory.requests - startRequests, 40) << "fewer resizes than runs";
    CountingAllocator otherMemory;
    TextEngineError error = 0;
    GlyphBuffer* once = createGlyphBuffer(&otherMemory, &error, 0);
    appendText(once, whole.data(), 0, int32_t(whole.size()), readUtf16, 0);
    ASSERT_EQ(glyphCount(buffer), glyphCount(once));
    for (int32_t i = 0; i < once->count; ++i) EXPECT_EQ(buffer->records[i].code, once->records[i].code) << i;
    // One step further than the loop over the records, so that the end entries are compared as
    // well.
    for (int32_t i = 0; i <= once->count; ++i) EXPECT_EQ(buffer->map[i].word, once->map[i].word) << i;
    destroyGlyphBuffer(once);
}

// Room made for the whole text after its first run: the later runs do not move the
// arrays, the reservation stays exact, the map (its end entry with it) survives the move
// and the text is as one append makes it. Refused room is no error.
TEST_F(GlyphBufferTest, RoomMadeUpFrontTakesTheLaterRunsInPlace) {
    const std::u16string runs[] = {u"ab", u"cde", u"f", u"ghij", u"kl"};
    std::u16string whole;
    for (const std::u16string& run : runs) whole += run;
    append(runs[0]);
    markAtoms();
    // A copy of three entries, two elements and the end entry. It has to be a copy, since making
    // room may move the map and leave a pointer into the old block.
    const std::vector<ClusterMapEntry> before(buffer->map, buffer->map + 3);
    reserveGlyphRoom(buffer, int32_t(whole.size()));
    EXPECT_EQ(buffer->capacity, 2) << "room is not a reservation";
    for (int32_t i = 0; i <= 2; ++i) {
        EXPECT_EQ(buffer->map[i].word, before[i].word) << i;
        EXPECT_EQ(buffer->map[i].flags, before[i].flags) << i;
    }
    // The address is kept to show that the arrays stay put. The request count below proves the
    // same from the allocator's side.
    const GlyphRecord* arrays = buffer->records;
    const int startRequests = memory.requests;
    std::u16string appended = runs[0];
    for (size_t r = 1; r < std::size(runs); ++r) {
        append(runs[r], uint32_t(appended.size()));
        appended += runs[r];
        ASSERT_EQ(buffer->capacity, int32_t(appended.size())) << "growth is exact, run " << r;
    }
    EXPECT_EQ(memory.requests, startRequests) << "no resize after the room was made";
    EXPECT_EQ(buffer->records, arrays);
    Codes expected(whole.begin(), whole.end());
    EXPECT_EQ(codes(), expected);
    Codes sourcesExpected;
    for (uint32_t i = 0; i <= whole.size(); ++i) sourcesExpected.push_back(i);
    EXPECT_EQ(sources(), sourcesExpected);
    EXPECT_EQ(buffer->map[1].word, before[1].word) << "the first run's map moved with it";

    // Zero refuses the very next request and 1 the one after it; requests beyond the refused one
    // succeed again. The reservation of 64 uses up the refusal here, so the append of the
    // thirteenth element can still get its memory.
    memory.failRequest(0);
    reserveGlyphRoom(buffer, 64);
    EXPECT_EQ(glyphBufferError(buffer), 0u) << "refused room is left to the appends";
    append(u"m", uint32_t(whole.size()));
    EXPECT_EQ(glyphCount(buffer), int32_t(whole.size()) + 1);
    EXPECT_EQ(glyphBufferError(buffer), 0u);
}

TEST_F(GlyphBufferTest, SecondAppendContinuesFromTheEndEntry) {
    // Starting at source index 10 shows that the map takes the caller's index rather than counting
    // from zero. The end entry then reads 12, and the second append turns it into the entry of
    // 'c'.
    append(u"ab", 10);
    append(u"c", 12);
    EXPECT_EQ(codes(), (Codes{'a', 'b', 'c'}));
    EXPECT_EQ(sources(), (Codes{10, 11, 12, 13}));
    EXPECT_EQ(buffer->capacity, 3);
}

TEST_F(GlyphBufferTest, BadReaderRecordsBadInputAndAppendsNothing) {
    append(u"ab");
    // The end entry keeps what the analysis marked on it.
    setMapWord(buffer, 2, buffer->map[2].word | kMapAtomBoundary);
    // A copy, so that a failed append that wrote over the end entry and did not put it back would
    // show up in the comparisons below.
    const ClusterMapEntry endEntry = buffer->map[2];
    struct Case {
        const char* name;
        std::u16string text;
        NextCodePointReader reader;
    };
    // In the first text 'x' is readable and the failure comes only at the second unit, yet 'x'
    // must not be appended either. The letter after the surrogate matters: a hex escape takes in
    // as many hex digits as follow it, so a digit or a letter from a to f there would change the
    // code unit.
    for (const Case& c : {Case{"lone surrogate", u"x\xDC00y", readUtf16},
                          Case{"reader that never advances", u"xyz", readWithoutAdvancing}}) {
        // Without this the second reader would not be tried at all, because the error left by the
        // first case makes the buffer refuse text.
        buffer->error = 0;
        appendText(buffer, c.text.data(), 0, int32_t(c.text.size()), c.reader, 2);
        EXPECT_EQ(kindAndModule(glyphBufferError(buffer)), kTextModuleGlyphBuffer << 8 | kTextEngineBadInput)
            << c.name;
        EXPECT_EQ(codes(), (Codes{'a', 'b'})) << c.name;
        EXPECT_EQ(sources(), (Codes{0, 1, 2})) << c.name;
        EXPECT_EQ(buffer->map[2].word, endEntry.word) << c.name;
        EXPECT_EQ(buffer->map[2].flags, endEntry.flags) << c.name;
        EXPECT_EQ(buffer->capacity, 2) << c.name;
    }
    // A buffer in error state takes no more text.
    append(u"c");
    EXPECT_EQ(glyphCount(buffer), 2);
}

TEST_F(GlyphBufferTest, RefusedMemoryLeavesTheBufferAsItWas) {
    append(u"abc");
    // The arrays do not grow: they stay usable at the old capacity.
    memory.failRequest(0);
    append(u"de", 3);
    EXPECT_EQ(kindAndModule(glyphBufferError(buffer)), kOutOfMemoryHere);
    EXPECT_EQ(buffer->capacity, 3);
    EXPECT_EQ(codes(), (Codes{'a', 'b', 'c'}));
    EXPECT_EQ(sources(), (Codes{0, 1, 2, 3}));

    // A multiple substitution of an element with a private extension copies it first.
    buffer->error = 0;
    // Done before the refusal is set up, since giving the element its private extension takes a
    // request of its own.
    setBaselineShift(buffer, 1, -4096);
    memory.failRequest(1);  // the resize succeeds, the scratch list of copies does not
    const uint32_t glyphs[] = {7, 8, 9};
    replaceWithGlyphs(buffer, 1, glyphs, 3);
    EXPECT_EQ(kindAndModule(glyphBufferError(buffer)), kOutOfMemoryHere);
    EXPECT_EQ(codes(), (Codes{'a', 'b', 'c'}));

    // Creation makes its first request for the buffer itself and its second for the element
    // arrays. When the second is refused, the block from the first has to be given back, which the
    // live count in the teardown confirms.
    TextEngineError error = 0;
    memory.failRequest(0);
    EXPECT_EQ(createGlyphBuffer(&memory, &error, 0), nullptr);
    EXPECT_EQ(kindAndModule(error), kOutOfMemoryHere);
    memory.failRequest(1);
    EXPECT_EQ(createGlyphBuffer(&memory, &error, 0), nullptr) << "the element arrays refused";
}

TEST_F(GlyphBufferTest, MultipleSubstitutionKeepsTheTextOnTheFirstGlyph) {
    append(u"xyz");
    markAtoms();
    setBaselineShift(buffer, 1, -2048);
    const uint32_t glyphs[] = {70, 71, 72};
    replaceWithGlyphs(buffer, 1, glyphs, 3);
    EXPECT_EQ(codes(), (Codes{'x', 70, 71, 72, 'z'}));
    // The zeros at positions 2 and 3 are empty map entries and do not point to the start of the
    // text. Only the first glyph keeps the source index of 'y', so the copies are not source
    // starts and the cluster steps below go from 1 straight to 4 and from 3 back to 1.
    EXPECT_EQ(sources(), (Codes{0, 1, 0, 0, 2, 3}));
    for (int32_t added : {2, 3}) {
        EXPECT_EQ(buffer->map[added].word, 0u) << added;
        EXPECT_EQ(buffer->map[added].flags, 0x009F) << "break 1, all ligature levels, kerning on";
        // The three glyphs share the shift but not the block that stores it. If they shared the
        // block, destroying the buffer would free it more than once.
        EXPECT_EQ(glyphExtension(buffer, added).baselineShift, -2048) << "the copy keeps the extension";
        EXPECT_NE(buffer->records[added].extension, buffer->records[1].extension) << "but owns its own";
    }
    EXPECT_EQ(nextClusterStart(buffer, 1, glyphCount(buffer)), 4) << "no caret stop between the copies";
    EXPECT_EQ(previousClusterStart(buffer, 3), 1);
    EXPECT_EQ(buffer->capacity, 5);

    // A list of one glyph changes the code in place; the element count stays at five.
    const uint32_t single = 99;
    replaceWithGlyphs(buffer, 0, &single, 1);
    EXPECT_EQ(codes(), (Codes{99, 70, 71, 72, 'z'}));
}

TEST_F(GlyphBufferTest, LigatureKeepsItsInnerCaretStops) {
    append(u"ffi!");
    markAtoms();
    // Marks only source index 3 as a word boundary. That gives the word searches below a single
    // stop, while the atom searches stop at every index from 0 to 4.
    setMapWord(buffer, 3, buffer->map[3].word | kMapWordBoundary);
    ligateRange(buffer, 0, 3, 500);
    EXPECT_EQ(codes(), (Codes{500, '!'}));
    EXPECT_EQ(sources(), (Codes{0, 3, 4})) << "the ligature's entry spans the whole source range";
    const LigatureComponents* components = glyphExtension(buffer, 0).ligatureComponents;
    ASSERT_NE(components, nullptr);
    // Three elements leave two inner boundaries, at source indices 1 and 2. The list still has a
    // pair at index `count`, read below for its flags.
    ASSERT_EQ(components->count, 2u);
    EXPECT_EQ(components->pairs[0].word & kMapSourceIndexMask, 1u);
    EXPECT_EQ(components->pairs[1].word & kMapSourceIndexMask, 2u);
    EXPECT_EQ(components->pairs[2].flags, kComponentVisible);

    struct Case {
        uint32_t from;
        bool wordMode;
        uint32_t next, previous;
    };
    // The searches take and return source indices, not element indices. From 1 the next stop is 2,
    // although both lie inside the ligature and the map has no entry for them; the component list
    // supplies them. In word mode 0 leads to 3, and from 3 there is nothing either way, since
    // neither 0 nor 4 is marked as a word boundary.
    for (auto c : {Case{0, false, 1, kNoBoundary}, Case{1, false, 2, 0}, Case{2, false, 3, 1},
                   Case{3, false, 4, 2}, Case{4, false, kNoBoundary, 3}, Case{0, true, 3, kNoBoundary},
                   Case{3, true, kNoBoundary, kNoBoundary}}) {
        EXPECT_EQ(findNextBoundary(buffer, c.from, c.wordMode), c.next) << c.from << " word " << c.wordMode;
        EXPECT_EQ(findPreviousBoundary(buffer, c.from, c.wordMode), c.previous)
            << c.from << " word " << c.wordMode;
    }

    // Ligating the ligature again carries its boundaries into the new list.
    ligateRange(buffer, 0, 2, 501);
    ASSERT_NE(glyphExtension(buffer, 0).ligatureComponents, nullptr);
    // The old ligature brought inner boundaries 1 and 2, and the join with '!' adds the one at 3,
    // so the new list has three.
    EXPECT_EQ(glyphExtension(buffer, 0).ligatureComponents->count, 3u);
    EXPECT_EQ(findNextBoundary(buffer, 2, false), 3u) << "the cache was rebuilt after the edit";
}

TEST_F(GlyphBufferTest, LigatureIsInvisibleOnlyWhenEveryComponentIs) {
    struct Case {
        uint32_t firstFlags, secondFlags;
        bool invisible;
    };
    for (auto c : {Case{kFlagInvisible, kFlagInvisible, true}, Case{kFlagInvisible, 0, false},
                   Case{0, kFlagInvisible, false}}) {
        // Ligating merges the two elements, so a case needs a fresh buffer. The old one is
        // destroyed first because teardown only knows the current pointer.
        destroyGlyphBuffer(buffer);
        buffer = createGlyphBuffer(&memory, &createError, 0);
        append(u"ab");
        glyphAt(buffer, 0).flags |= c.firstFlags;
        glyphAt(buffer, 1).flags |= c.secondFlags;
        ligateRange(buffer, 0, 2, 9);
        EXPECT_EQ(glyphAt(buffer, 0).isInvisible(), c.invisible) << c.firstFlags << " " << c.secondFlags;
    }
}

TEST_F(GlyphBufferTest, LigatureOverSkippedMarkMovesTheMarkAfterIt) {
    append(u"a\u0301bc");
    // The list names elements 0 and 2 and skips the accent at 1. The ligature then covers source
    // indices 0 to 3, the accent's included. The accent comes after it with an entry that is no
    // source start, and 'c' keeps index 3.
    ligateSet(buffer, std::vector<int32_t>{0, 2}.data(), 2, 800);
    EXPECT_EQ(codes(), (Codes{800, 0x301, 'c'}));
    EXPECT_EQ(sources(), (Codes{0, 0, 3, 4}));
    EXPECT_FALSE(buffer->map[1].word & kMapSourceStart) << "the mark lies inside the ligature's cluster";
    EXPECT_TRUE(buffer->map[2].word & kMapSourceStart);
}

TEST_F(GlyphBufferTest, DeletedGlyphJoinsItsNeighbour) {
    append(u"ab");
    // Without a previous element the deleted text goes to the next one: 'b' now covers source 0 to
    // 2. Further on, deleting 'c' gives its unit to the element before it, so 'b' covers 0 to 3.
    deleteGlyph(buffer, 0);
    EXPECT_EQ(codes(), (Codes{'b'}));
    EXPECT_EQ(sources(), (Codes{0, 2})) << "the remaining element starts at source index 0";

    append(u"cd", 2);
    deleteGlyph(buffer, 1);
    EXPECT_EQ(codes(), (Codes{'b', 'd'}));
    EXPECT_EQ(sources(), (Codes{0, 3, 4})) << "the deleted text joins the previous element";

    deleteGlyph(buffer, 1);
    deleteGlyph(buffer, 0);
    EXPECT_EQ(glyphCount(buffer), 0);
    EXPECT_EQ(sources(), (Codes{4})) << "the end entry stays";
}

// Held elements come back as they were whether they stay in the old arrays (fewer kept
// than held) or are copied out, with the kept ones edited meanwhile as without holding.
TEST_F(GlyphBufferTest, HeldElementsComeBackAfterEditsBeforeThem) {
    const std::u16string text = u"abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    const int32_t n = int32_t(text.size());
    const uint32_t glyphs[] = {7, 8, 9};
    // From three kept elements on, the ligature takes two away and the substitution adds two, so
    // the count ends as it began. With one kept element only the substitution runs and the kept
    // part grows from 1 to 3, which needs more room than the held elements left.
    auto editKept = [&](GlyphBuffer* b, int32_t kept) {
        if (kept >= 3) ligateRange(b, 0, 3, 'L');
        replaceWithGlyphs(b, 0, glyphs, 3);
    };
    // The text has 40 elements, so the values are 1, 4, 19, 21, 35 and 39. The first three keep
    // fewer than they hold and the others keep more, with 19 and 21 on either side of the half.
    for (int32_t from : {1, 4, n / 2 - 1, n / 2 + 1, n - 5, n - 1}) {
        SCOPED_TRACE(from);
        CountingAllocator otherMemory;
        TextEngineError error = 0;
        GlyphBuffer* expected = textGlyphBuffer(&otherMemory, &error, text);
        // The last element is in the held part for each `from`, so its shift shows that a private
        // extension survives being held and returned.
        setBaselineShift(expected, n - 1, 512);
        editKept(expected, from);

        destroyGlyphBuffer(buffer);
        buffer = createGlyphBuffer(&memory, &createError, 0);
        append(text);
        setBaselineShift(buffer, n - 1, 512);
        HeldGlyphs held;
        ASSERT_TRUE(holdGlyphs(buffer, from, &held));
        EXPECT_EQ(glyphCount(buffer), from);
        EXPECT_EQ(held.count, n - from);
        editKept(buffer, from);
        ASSERT_TRUE(returnHeldGlyphs(buffer, &held, 2));
        releaseHeldGlyphs(buffer, &held);

        ASSERT_EQ(glyphCount(buffer), glyphCount(expected));
        for (int32_t i = 0; i < glyphCount(buffer); ++i) {
            EXPECT_EQ(buffer->records[i].code, expected->records[i].code) << i;
            EXPECT_EQ(glyphExtension(buffer, i).baselineShift, glyphExtension(expected, i).baselineShift)
                << i;
        }
        for (int32_t i = 0; i <= glyphCount(buffer); ++i)
            EXPECT_EQ(buffer->map[i].word, expected->map[i].word) << i;
        EXPECT_EQ(glyphBufferError(buffer), 0u);
        destroyGlyphBuffer(expected);
        EXPECT_EQ(otherMemory.live, 0);
    }
}

TEST_F(GlyphBufferTest, RefusedHoldingOrReturnLosesNoBlock) {
    append(u"abcdefghijklmnopqrst");
    setBaselineShift(buffer, 19, 512);
    // Of 20 elements, 2 keeps fewer than it holds and 18 keeps more, so both ways of holding meet
    // the refusal.
    for (int32_t from : {2, 18}) {
        SCOPED_TRACE(from);
        buffer->error = 0;
        HeldGlyphs held;
        memory.failRequest(0);
        EXPECT_FALSE(holdGlyphs(buffer, from, &held));
        EXPECT_EQ(kindAndModule(glyphBufferError(buffer)), kOutOfMemoryHere);
        EXPECT_EQ(glyphCount(buffer), 20) << "the buffer as it was";
        EXPECT_EQ(glyphExtension(buffer, 19).baselineShift, 512);
    }
    // The kept ones grow past the room, so the return must grow the arrays; when that is
    // refused the held ones are dropped and freed.
    buffer->error = 0;
    HeldGlyphs held;
    ASSERT_TRUE(holdGlyphs(buffer, 2, &held));
    const uint32_t glyphs[] = {7, 8, 9};
    // Turns the two kept elements into four. With the 18 held ones that makes 22, two more than
    // the arrays have room for.
    replaceWithGlyphs(buffer, 0, glyphs, 3);
    memory.failRequest(0);
    // There is no returnHeldGlyphs call before this one, so releasing has to try the return
    // itself. The refusal is recorded in the buffer, and the shift on the last held element must
    // be freed as well for the teardown to pass.
    releaseHeldGlyphs(buffer, &held);
    EXPECT_EQ(kindAndModule(glyphBufferError(buffer)), kOutOfMemoryHere);
    EXPECT_EQ(codes(), (Codes{7, 8, 9, 'b'}));
}

TEST_F(GlyphBufferTest, MovedPairTakesTheSecondMapEntryAlong) {
    append(u"rhbx");
    // Arguments are the first element, the count and the new position. Map entry 1, that of 'h',
    // is taken out, entries 2 and 3 close up, and it is put in again at position 3: 0, 1, 2, 3, 4
    // becomes 0, 2, 3, 1, 4. Entry 0 stays at the front.
    moveGlyphs(buffer, 0, 2, 2);
    EXPECT_EQ(codes(), (Codes{'b', 'x', 'r', 'h'}));
    EXPECT_EQ(sources(), (Codes{0, 2, 3, 1, 4}));
    moveGlyphs(buffer, 3, 1, 0);
    EXPECT_EQ(codes(), (Codes{'h', 'b', 'x', 'r'}));
    EXPECT_EQ(sources(), (Codes{0, 2, 3, 1, 4})) << "a single element leaves the map in place";
    // Two elements placed at position 3 would end at 5, past the four there are, so neither the
    // codes nor the count may change.
    moveGlyphs(buffer, 2, 2, 3);
    EXPECT_EQ(glyphCount(buffer), 4) << "a move past the end is refused";
    EXPECT_EQ(codes(), (Codes{'h', 'b', 'x', 'r'}));
}

TEST_F(GlyphBufferTest, NaturalAdvanceIsTheTotalLessTheDeltaEvenWhenTheSumsSaturate) {
    // Whatever the delta, fitting measures the total advance (saturated at each sum) less
    // that delta (saturated too); an element without a delta measures its advance plus
    // its extra advance.
    append(u"a");
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    struct Case {
        int32_t advance, delta, extra;
    };
    const Case cases[] = {
        {1000, 0, 0},       {1000, 0, 37},     {1000, 0, -1200},  {1000, 250, 37},
        {1000, -250, 0},    {kMax, 0, 1},      {kMax - 5, 0, 10}, {kMin + 3, 0, -4},
        {kMax, 10, -20},    {kMax - 5, 10, 0}, {kMin, -1, 5},     {5, kMin, 3},
        {kMax, kMax, kMin}, {-7, 0, kMin},     {0, 0, 0},         {kMin, 0, kMax},
    };
    for (const Case& c : cases) {
        GlyphRecord& record = buffer->records[0];
        record.advance = c.advance;
        record.justificationDelta = c.delta;
        setExtraAdvance(buffer, 0, c.extra);
        // The total includes the delta: 1000, 250 and 37 give 1287, and taking 250 off leaves
        // 1037. Saturation makes the difference visible: an advance of kMax - 5 with a delta of 10
        // totals kMax, so the result is kMax - 10 and not the plain advance. A shortcut that
        // skipped the total would fail here.
        const int32_t expected = subSaturated(totalAdvance(buffer, 0), c.delta);
        EXPECT_EQ(naturalAdvance(buffer, 0), expected) << c.advance << " " << c.delta << " " << c.extra;
    }
}

TEST_F(GlyphBufferTest, GroupHoldsTheRangeWithItsMapAndSumsItsAdvances) {
    append(u"abcde");
    markAtoms();
    for (int32_t i = 0; i < 5; ++i) glyphAt(buffer, i).advance = 100 * (i + 1);
    setExtraAdvance(buffer, 1, 5);
    glyphAt(buffer, 3).setBreakClass(kLineEndClass);
    setTrackingRight(buffer, 2, 10);
    // Moves 'b', 'c' and 'd' into a nested buffer and leaves one element in their place, so five
    // elements become three. The outer map keeps 1 and 4, the two ends of the range.
    makeGroup(buffer, 1, 4);
    ASSERT_EQ(glyphCount(buffer), 3);
    EXPECT_EQ(sources(), (Codes{0, 1, 4, 5}));
    GlyphBuffer* nested = groupBuffer(buffer, 1);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(glyphAt(buffer, 1).kind(), uint32_t{kGlyphKindGroup});
    EXPECT_EQ(glyphAt(buffer, 1).face, nullptr);
    EXPECT_EQ(glyphExtension(buffer, 1).extraAdvance, 5) << "a copy of the first moved element's extension";
    EXPECT_NE(buffer->records[1].extension, nested->records[0].extension);
    ASSERT_EQ(glyphCount(nested), 3);
    EXPECT_EQ(mapSourceIndex(nested->map[3]), 4u) << "the entry at the range end moves along";
    EXPECT_EQ(nested->trackingUsed, 1u);
    // 'b' gives 200 and its extra 5, 'c' gives 300, and the 400 of 'd' is left out because of its
    // break class.
    EXPECT_EQ(totalAdvance(buffer, 1), 200 + 5 + 300) << "the line-end element does not count";
    // Index 3 has no entry in the outer map, so the search has to go into the nested buffer to
    // find it.
    EXPECT_EQ(findNextBoundary(buffer, 2, false), 3u) << "boundaries inside groups are found";
}

TEST_F(GlyphBufferTest, ReplacementIsSavedAndRestored) {
    append(u"hyphen");
    markAtoms();
    setBaselineShift(buffer, 3, 77);
    GlyphBuffer* alternative = createGlyphBuffer(&memory, &createError, 0);
    appendText(alternative, u"h-", 0, 2, readUtf16, 3);
    setVerticalOffset(alternative, 1, 12);
    // Elements 3 and 4, 'h' and 'e', give way to "h-". The two old elements are stored in the
    // extension of the first new one, which is why the holder below is element 3.
    ASSERT_TRUE(replaceRange(buffer, 3, 5, alternative, 0, 2));
    EXPECT_EQ(codes(), (Codes{'h', 'y', 'p', 'h', '-', 'n'}));
    EXPECT_EQ(buffer->lastReplacement, 3);
    EXPECT_EQ(glyphExtension(buffer, 4).verticalOffset, 12) << "the extension moved with the element";
    EXPECT_FALSE(hasPrivateExtension(alternative, 1)) << "the source's copy lost it";
    const GlyphExtension& holder = glyphExtension(buffer, 3);
    ASSERT_NE(holder.savedReplacement, nullptr);
    EXPECT_EQ(holder.replacedCount, 2);
    EXPECT_EQ(glyphCount(holder.savedReplacement), 2);
    // The source can go at once: the extension of '-' now belongs to `buffer`, and since the
    // source gave it up, it is freed only once.
    destroyGlyphBuffer(alternative);

    // A second, longer replacement further on; restoring all from 0 undoes both.
    GlyphBuffer* longer = createGlyphBuffer(&memory, &createError, 0);
    appendText(longer, u"NNN", 0, 3, readUtf16, 5);
    setTrackingRight(longer, 2, 40);
    EXPECT_EQ(buffer->trackingUsed, 0u);
    ASSERT_TRUE(replaceRange(buffer, 5, 6, longer, 0, 3));
    EXPECT_EQ(buffer->trackingUsed, 1u) << "an element moved in with its tracking sets the flag";
    destroyGlyphBuffer(longer);
    EXPECT_EQ(codes(), (Codes{'h', 'y', 'p', 'h', '-', 'N', 'N', 'N'}));
    EXPECT_EQ(buffer->lastReplacement, 5);

    // The result is the change in the element count, here from 8 back to 6. With the last argument
    // true, one call restores both replacements.
    EXPECT_EQ(restoreReplacement(buffer, 0, true), -2);
    EXPECT_EQ(codes(), (Codes{'h', 'y', 'p', 'h', 'e', 'n'}));
    EXPECT_EQ(sources(), (Codes{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(buffer->lastReplacement, -1);
    EXPECT_EQ(glyphExtension(buffer, 3).baselineShift, 77) << "the replaced element came back whole";
    EXPECT_EQ(findNextBoundary(buffer, 3, false), 4u);
}

TEST_F(GlyphBufferTest, RestoringOneReplacementLeavesTheOthers) {
    append(u"abcd");
    GlyphBuffer* source = createGlyphBuffer(&memory, &createError, 0);
    appendText(source, u"XY", 0, 2, readUtf16, 0);
    ASSERT_TRUE(replaceRange(buffer, 0, 1, source, 0, 1));
    ASSERT_TRUE(replaceRange(buffer, 2, 4, source, 1, 2));
    // A saved replacement hangs on the first new element, and an empty range would leave nothing
    // to hold it.
    EXPECT_FALSE(replaceRange(buffer, 0, 1, source, 1, 1)) << "an empty replacement is refused";
    destroyGlyphBuffer(source);
    EXPECT_EQ(codes(), (Codes{'X', 'b', 'Y'}));
    EXPECT_EQ(restoreReplacement(buffer, 0, false), 0);
    EXPECT_EQ(codes(), (Codes{'a', 'b', 'Y'}));
    EXPECT_EQ(buffer->lastReplacement, 2);
    EXPECT_EQ(restoreReplacement(buffer, 1, false), 0) << "nothing saved there";
    // One element, 'Y', becomes the two it replaced, so the count grows by 1. Its index is still 2
    // because the restore at 0 swapped one element for one.
    EXPECT_EQ(restoreReplacement(buffer, 2, false), 1);
    EXPECT_EQ(codes(), (Codes{'a', 'b', 'c', 'd'}));
}

TEST_F(GlyphBufferTest, RestoringAllUndoesAReplacementInsideAReplacement) {
    append(u"abcd");
    GlyphBuffer* source = createGlyphBuffer(&memory, &createError, 0);
    appendText(source, u"XYZ", 0, 3, readUtf16, 0);
    ASSERT_TRUE(replaceRange(buffer, 2, 3, source, 0, 1));  // ab X d
    // The saved range contains X, which holds the saved 'c' in its own extension. Undoing this
    // step brings X back at element 2, so restoring everything has to look again at what it has
    // just put back. Both steps leave the count unchanged, hence the 0 below.
    ASSERT_TRUE(replaceRange(buffer, 1, 3, source, 1, 3));  // a YZ d, saving b X
    destroyGlyphBuffer(source);
    EXPECT_EQ(codes(), (Codes{'a', 'Y', 'Z', 'd'}));
    EXPECT_EQ(buffer->lastReplacement, 1);
    EXPECT_EQ(restoreReplacement(buffer, 0, true), 0);
    EXPECT_EQ(codes(), (Codes{'a', 'b', 'c', 'd'})) << "the older replacement came back and was undone too";
    EXPECT_EQ(sources(), (Codes{0, 1, 2, 3, 4}));
    EXPECT_EQ(buffer->lastReplacement, -1);
}

TEST_F(GlyphBufferTest, ExtensionIsCopiedOnFirstChangingWrite) {
    append(u"ab");
    int before = memory.live;
    // The setters compare before they write. A new element reads from the shared default
    // extension, so storing a value it already has must not cost a block.
    setBaselineShift(buffer, 0, 0);
    setTrackingLeft(buffer, 0, 0);
    addPositionAdjustment(buffer, 0, 0, 0, 0, 0);
    EXPECT_FALSE(hasPrivateExtension(buffer, 0)) << "unchanged values write nothing";
    EXPECT_EQ(memory.live, before);
    EXPECT_EQ(buffer->trackingUsed, 0u);

    setTrackingLeft(buffer, 0, 40);
    EXPECT_TRUE(hasPrivateExtension(buffer, 0));
    EXPECT_EQ(buffer->trackingUsed, 1u);
    EXPECT_EQ(defaultGlyphExtension()->trackingLeft, 0) << "the shared default is never written";
    EXPECT_FALSE(hasPrivateExtension(buffer, 1));

    // Element 1 is still on the shared default, so this write needs a block of its own and meets
    // the refusal.
    memory.failRequest(0);
    setBaselineShift(buffer, 1, 5);
    EXPECT_EQ(kindAndModule(glyphBufferError(buffer)), kOutOfMemoryHere);
    EXPECT_EQ(glyphExtension(buffer, 1).baselineShift, 0) << "the write is dropped";
}

TEST_F(GlyphBufferTest, PositionAdjustmentsAddUpAndVerticalPlacementSettlesTheMark) {
    append(u"a");
    glyphAt(buffer, 0).formatBits |= kFormatMarkAdjustmentPending;
    addPositionAdjustment(buffer, 0, 10, 0, 20, 0);
    EXPECT_TRUE(glyphAt(buffer, 0).formatBits & kFormatMarkAdjustmentPending);
    // Placements and advances are added up: 10 and 1 give 11, 20 and 2 give 22. The first call had
    // no vertical part and left the pending bit set; this one does and clears it.
    addPositionAdjustment(buffer, 0, 1, -30, 2, 4);
    EXPECT_FALSE(glyphAt(buffer, 0).formatBits & kFormatMarkAdjustmentPending);
    const GlyphExtension& extension = glyphExtension(buffer, 0);
    EXPECT_EQ(extension.xPlacement, 11);
    EXPECT_EQ(extension.yPlacement, -30);
    EXPECT_EQ(extension.extraAdvance, 22);
    EXPECT_EQ(extension.yAdvance, 4);
    glyphAt(buffer, 0).advance = 500;
    glyphAt(buffer, 0).justificationDelta = 8;
    EXPECT_EQ(totalAdvance(buffer, 0), 530);
    // Setting replaces the sums instead of adding to them. The extra 22 goes, and 530 falls to the
    // advance of 500 plus the delta of 8.
    setPositionAdjustment(buffer, 0, 0, 0, 0, 0);
    EXPECT_EQ(totalAdvance(buffer, 0), 508);
}

TEST_F(GlyphBufferTest, OnlyAGraphicGetsABox) {
    append(u"ab");
    // Element 0 is a character, and its locale shares a field with the object of a graphic. The
    // call must therefore do nothing here.
    setGraphicBox(buffer, 0, GraphicBox{0, -10, 20, 0});
    EXPECT_EQ(graphicBox(buffer, 0), nullptr);
    EXPECT_EQ(glyphAt(buffer, 0).localeOrObject, nullptr) << "a character's locale is not overwritten";
    glyphAt(buffer, 1).setKind(kGlyphKindGraphic);
    int object = 0;
    setGraphicObject(buffer, 1, &object);
    setGraphicBox(buffer, 1, GraphicBox{0, -10, 20, 0});
    ASSERT_NE(graphicBox(buffer, 1), nullptr);
    EXPECT_EQ(graphicBox(buffer, 1)->right, 20);
    EXPECT_EQ(graphicObject(buffer, 1), &object);
    // Works as a tripwire: if rewriting the box asked for memory, the request would be refused and
    // the error would show.
    memory.failRequest(0);
    setGraphicBox(buffer, 1, GraphicBox{1, 2, 3, 4});
    EXPECT_EQ(glyphBufferError(buffer), 0u) << "a box that exists is rewritten in place";
    EXPECT_EQ(graphicBox(buffer, 1)->bottom, 4);
}

TEST_F(GlyphBufferTest, FeaturePropertiesHaveOneBitPerValuePresent) {
    append(u"abc");
    glyphAt(buffer, 0).setCaseClass(2);
    glyphAt(buffer, 1).setDigitCase(2);
    glyphAt(buffer, 2).setCaseClass(4);
    setFeatureSelection(buffer, 2, kFeatureItalic | 3 | 1u << kFeatureWidthVariantShift);
    buffer->map[1].flags &= ~kPositionKerningMask;
    // The end of the range is exclusive, so only elements 0 and 1 count. They differ in case
    // class, 2 and 0, and in kerning, the default 2 and the cleared 0, and both values appear
    // because a bit is set for a value as soon as one element has it.
    FeatureProperties properties = collectFeatureProperties(buffer, 0, 2);
    EXPECT_TRUE(properties.has(0, kPropertyCaseClass + 2));
    EXPECT_TRUE(properties.has(0, kPropertyCaseClass + 0));
    EXPECT_FALSE(properties.has(0, kPropertyCaseClass + 4)) << "element 2 is outside the range";
    EXPECT_TRUE(properties.has(0, kPropertyDigitCase + 2));
    EXPECT_TRUE(properties.has(0, kPropertyKerning + 2)) << "automatic kerning, the default";
    EXPECT_TRUE(properties.has(0, kPropertyKerning + 0));
    EXPECT_FALSE(properties.has(0, kPropertyKerning + 1));
    EXPECT_FALSE(properties.has(0, kPropertySlashedZero + 1));
    EXPECT_FALSE(properties.has(1, kPropertyItalic + 1));
    properties = collectFeatureProperties(buffer, 2, 3);
    EXPECT_TRUE(properties.has(1, kPropertyItalic + 1));
    EXPECT_TRUE(properties.has(1, kPropertyEastAsianVariant + 3));
    EXPECT_TRUE(properties.has(1, kPropertyWidthVariant + 1));
    EXPECT_FALSE(properties.has(1, kPropertyItalic + 0));

    // Alike elements in a row, then ones that differ only in kerning, only in feature
    // selection or only in a format bit: each difference is counted.
    append(u"aaaaa");
    // The five new elements are 3 to 7. Elements 3 and 4 are alike, 5 has no kerning, 6 is italic
    // and 7 has the slashed zero, so a collector that skips repeats must compare all three sources
    // of properties.
    buffer->map[5].flags &= ~kPositionKerningMask;
    setFeatureSelection(buffer, 6, kFeatureItalic);
    glyphAt(buffer, 7).formatBits |= kFormatSlashedZero;
    properties = collectFeatureProperties(buffer, 3, 8);
    EXPECT_TRUE(properties.has(0, kPropertyKerning + 2));
    EXPECT_TRUE(properties.has(0, kPropertyKerning + 0));
    EXPECT_TRUE(properties.has(1, kPropertyItalic + 1));
    EXPECT_TRUE(properties.has(1, kPropertyItalic + 0));
    EXPECT_TRUE(properties.has(0, kPropertySlashedZero + 1));
    EXPECT_TRUE(properties.has(0, kPropertySlashedZero + 0));
}

TEST_F(GlyphBufferTest, DestroyFreesWhatEveryElementOwns) {
    append(u"abcdef");
    markAtoms();
    // Leaves five elements: the ligature with its component list, then 'c' to 'f'. 'c' becomes a
    // graphic with a box, and 'd' gets a private extension and is grouped with 'e'.
    ligateRange(buffer, 0, 2, 1);
    glyphAt(buffer, 1).setKind(kGlyphKindGraphic);
    setGraphicBox(buffer, 1, GraphicBox{});
    setBaselineShift(buffer, 2, 3);
    makeGroup(buffer, 2, 4);
    GlyphBuffer* nested = groupBuffer(buffer, 2);
    ASSERT_NE(nested, nullptr);
    // Puts a group inside the group, so destroying has to go down two levels.
    makeGroup(nested, 0, 2);
    GlyphBuffer* source = createGlyphBuffer(&memory, &createError, 0);
    appendText(source, u"z", 0, 1, readUtf16, 5);
    // After the grouping 'f' is element 3. Replacing it adds a saved buffer to what the elements
    // own.
    ASSERT_TRUE(replaceRange(buffer, 3, 4, source, 0, 1));
    destroyGlyphBuffer(source);
    // TearDown checks that destroying the buffer returns every block.
}

}  // namespace
}  // namespace coreplayer
