// The render list of a line: its encoding (state opcodes only where a value changes,
// one or two bytes per glyph), the replay of glyphs in visual order with mirrored
// glyphs in right-to-left runs, the hanging tail, graphic references and refused memory.

#include "text/layout/LineRenderList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

// Holds the fields a test compares for one replayed glyph, copied out of the RenderedGlyph the
// callback receives, so that they can be checked after the replay has returned.
struct ReplayedGlyph {
    uint32_t glyph;
    int32_t x;
    int32_t y;
    uint32_t textIndex;
    uint32_t colour;
    bool operator==(const ReplayedGlyph&) const = default;
};
// GoogleTest finds this operator through the struct's namespace and uses it to print readable
// values when an EXPECT_EQ on glyphs fails.
std::ostream& operator<<(std::ostream& out, const ReplayedGlyph& g) {
    return out << "{" << g.glyph << " x" << g.x << " y" << g.y << " @" << g.textIndex << " c" << g.colour
               << "}";
}

// Collects what a replay hands the callbacks; a glyph's advance comes from the table
// filled from the buffer the list was built from.
struct RenderReplayLog {
    std::vector<ReplayedGlyph> glyphs;
    std::vector<std::pair<void*, int32_t>> graphics;
    std::vector<std::pair<uint32_t, int32_t>> advances;  // glyph, advance
    // Searches linearly and takes the first match, so a glyph id that was pushed several times
    // must have the same advance each time. An id missing from the table gives 0.
    int32_t advanceOf(uint32_t glyph) const {
        for (auto& [g, a] : advances)
            if (g == glyph) return a;
        return 0;
    }
    // Appends to what the log already holds, so a test that replays more than one list resets the
    // log in between. The advances must be filled in before the call, because the glyph callback
    // answers from them while the replay runs.
    void replay(const LineRenderList* list) {
        LineRenderCallbacks callbacks;
        callbacks.context = this;
        // The lambdas capture nothing and reach the log through the context pointer. The returned
        // value is the glyph's own advance; changes from justification or kerning have to come
        // from the list itself.
        callbacks.glyph = [](void* context, const RenderedGlyph& g) {
            auto* log = static_cast<RenderReplayLog*>(context);
            log->glyphs.push_back({g.glyph, g.x, g.y, g.textIndex, g.colour});
            return log->advanceOf(g.glyph);
        };
        callbacks.graphic = [](void* context, void* object, int32_t x, int32_t) {
            static_cast<RenderReplayLog*>(context)->graphics.push_back({object, x});
        };
        replayLineRenderList(list, callbacks);
    }
    std::vector<uint32_t> textIndexes() const {
        std::vector<uint32_t> out;
        for (auto& g : glyphs) out.push_back(g.textIndex);
        return out;
    }
};

// Counts retain and release calls without looking at which object they concern, so a test can
// check that the two balance.
struct RenderReferenceCount {
    int retained = 0;
    int released = 0;
    RenderObjectReferences references() {
        return {this, [](void* c, void*) { ++static_cast<RenderReferenceCount*>(c)->retained; },
                [](void* c, void*) { ++static_cast<RenderReferenceCount*>(c)->released; }};
    }
};

// Owns one buffer and one list at a time. Tests that loop destroy both before making the next
// pair, since the helpers overwrite the pointer without freeing what it held.
class LineRenderListTest : public ::testing::Test {
protected:
    void TearDown() override {
        destroyLineRenderList(&memory, list);
        destroyGlyphBuffer(buffer);
        EXPECT_EQ(memory.live, 0) << "blocks left after the list and the buffer";
    }
    // `n` glyphs made by hand: glyph ids from `firstGlyph`, advance 100, one face and colour.
    void handGlyphs(int n, uint32_t firstGlyph, uint32_t sourceBase = 0) {
        // The text just supplies n records; the loop below replaces the kind and code of each.
        buffer = textGlyphBuffer(&memory, &error, std::u16string(size_t(n), u'x'));
        for (int i = 0; i < n; ++i) {
            GlyphRecord& r = buffer->records[i];
            r.setKind(kGlyphKindGlyph);
            r.code = firstGlyph + uint32_t(i);
            r.advance = 100;
            // The address of a plain int serves as the face. This holds as long as building and
            // replaying pass the pointer on without reading a font through it, so hand-made
            // buffers are never shaped here.
            r.face = &faceStandIn;
            r.renderAttributes[0] = 0x112233;
            setMapWord(buffer, i, kMapSourceStart | (sourceBase + uint32_t(i)));
            log.advances.push_back({r.code, 100});
        }
        // The map has one entry more than there are glyphs, which closes the last one. With n = 10
        // and sourceBase = 5, the glyphs map to 5 to 14 and this entry holds 15.
        setMapWord(buffer, n, kMapSourceStart | (sourceBase + uint32_t(n)));
    }
    // Real text in DejaVu Sans, analysed and shaped at one layout unit per font unit.
    void shapedText(const std::u16string& text, uint32_t paragraphLevel) {
        font = std::make_unique<fonttest::OpenedFont>(
            fonttest::readFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        buffer = textGlyphBuffer(&memory, &error, text, paragraphLevel);
        analyzeText(buffer, 0, buffer->count);
        LineJustifier* justifier = createSpaceJustifier(&memory, &error, "en");
        prepareBreaks(buffer, 0, buffer->count, justifier);
        destroyJustifier(justifier);
        // Face and size must be set on the records before shaping, which needs them to turn
        // characters into glyphs.
        for (int32_t i = 0; i < buffer->count; ++i) {
            buffer->records[i].face = font->font;
            buffer->records[i].fontSize = int32_t(unitsPerEm(font->font));
        }
        shapeGlyphBuffer(buffer, 0, buffer->count, nullptr, 0);
        // A failed ASSERT leaves this helper but not the test that called it; the advances table
        // then stays empty.
        ASSERT_EQ(buffer->error, 0u);
        // Runs after shaping because only then does code hold a glyph id and advance its final
        // width. The count is read again for the same reason.
        for (int32_t i = 0; i < buffer->count; ++i)
            log.advances.push_back({buffer->records[i].code, buffer->records[i].advance});
    }
    // Widens the opcodes so they compare directly with the constants. Operands are not part of
    // this array.
    std::vector<uint32_t> opcodes() const { return {list->opcodes, list->opcodes + list->opcodeCount}; }

    CountingAllocator memory;
    TextEngineError error = 0;
    GlyphBuffer* buffer = nullptr;
    LineRenderList* list = nullptr;
    RenderReplayLog log;
    std::unique_ptr<fonttest::OpenedFont> font;
    int faceStandIn = 0;
};

TEST_F(LineRenderListTest, TenGlyphsOfOneRunCostTwoBytesEach) {
    handGlyphs(10, 40, 5);
    for (int i = 0; i < 10; ++i) setVerticalOffset(buffer, i, 300);
    list = buildLineRenderList(buffer, 0, 10, 10, nullptr);
    ASSERT_NE(list, nullptr);
    // The state opcodes come once, before the first glyph. The offset of 300 calls for kRenderY
    // and the first source index of 5 for kRenderTextIndex; later indexes rise by one per glyph
    // and need no opcode.
    std::vector<uint32_t> expected{kRenderFace, kRenderColour, kRenderY, kRenderTextIndex};
    for (uint32_t g = 40; g < 50; ++g) {
        expected.push_back(kRenderFirstGlyph + g);
        expected.push_back(kRenderAdvance);
    }
    expected.push_back(kRenderEnd);
    EXPECT_EQ(opcodes(), expected);
    log.replay(list);
    ASSERT_EQ(log.glyphs.size(), 10u);
    // The colour 0x112233 set on the records comes out one byte further left, as 0x11223300.
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(log.glyphs[i], (ReplayedGlyph{40 + i, int32_t(i) * 100, 300, 5 + i, 0x11223300}));
}

TEST_F(LineRenderListTest, GlyphIndexesFromTwoHundredThirtySevenTakeAnOperand) {
    struct Case {
        uint32_t glyph;
        std::vector<uint32_t> opcodes;
    };
    // Glyph opcodes start at 19, so glyph 236 gives 255, the last value that fits a byte. Glyph
    // 237 would need 256 and takes the wide form, as does 4000.
    const Case cases[] = {{0, {19}}, {236, {255}}, {237, {kRenderWideGlyph}}, {4000, {kRenderWideGlyph}}};
    for (const Case& c : cases) {
        destroyLineRenderList(&memory, list);
        destroyGlyphBuffer(buffer);
        log = {};
        handGlyphs(1, c.glyph);
        list = buildLineRenderList(buffer, 0, 1, 1, nullptr);
        ASSERT_NE(list, nullptr);
        std::vector<uint32_t> expected{kRenderFace, kRenderColour};
        expected.insert(expected.end(), c.opcodes.begin(), c.opcodes.end());
        expected.push_back(kRenderAdvance);
        expected.push_back(kRenderEnd);
        EXPECT_EQ(opcodes(), expected) << "glyph " << c.glyph;
        log.replay(list);
        ASSERT_EQ(log.glyphs.size(), 1u);
        EXPECT_EQ(log.glyphs[0].glyph, c.glyph);
    }
}

TEST_F(LineRenderListTest, JustifiedAndKernedGlyphsMoveThePen) {
    handGlyphs(3, 10);
    buffer->records[0].justificationDelta = 40;
    addPositionAdjustment(buffer, 1, 7, 0, -20, 0);
    list = buildLineRenderList(buffer, 0, 3, 3, nullptr);
    ASSERT_NE(list, nullptr);
    log.replay(list);
    std::vector<int32_t> xs;
    for (auto& g : log.glyphs) xs.push_back(g.x);
    // The second glyph sits at 100 + 40 + 7 = 147. The placement does not move the pen, so the
    // third sits at 140 + 100 - 20 = 220.
    EXPECT_EQ(xs, (std::vector<int32_t>{0, 147, 220})) << "placement 7 on the second; its advance 20 shorter";
}

TEST_F(LineRenderListTest, MixedDirectionsReplayInVisualOrderWithMirroredGlyphs) {
    shapedText(u"ab \u05D0(\u05D1)", 0);
    list = buildLineRenderList(buffer, 0, buffer->count, buffer->count, nullptr);
    ASSERT_NE(list, nullptr);
    log.replay(list);
    // The closing parenthesis at index 6 belongs to the right-to-left run with its partner, so it
    // comes right after the space, followed by 5, 4 and 3.
    EXPECT_EQ(log.textIndexes(), (std::vector<uint32_t>{0, 1, 2, 6, 5, 4, 3}));
    for (size_t k = 1; k < log.glyphs.size(); ++k) EXPECT_GT(log.glyphs[k].x, log.glyphs[k - 1].x);
    // The parentheses of the right-to-left run are drawn mirrored: the leftmost one (text
    // index 6, ')') shows '('.
    FontStatus status = 0;
    uint32_t open = glyphForChar(&status, font->font, '('), close = glyphForChar(&status, font->font, ')');
    // If the font gave both parentheses the same glyph, the two checks below could not tell
    // mirrored from unmirrored.
    ASSERT_NE(open, close);
    EXPECT_EQ(log.glyphs[3].glyph, open);
    EXPECT_EQ(log.glyphs[5].glyph, close);
}

TEST_F(LineRenderListTest, TheHangingTailGoesAfterOrBeforeTheLine) {
    for (uint32_t level : {0u, 1u}) {
        destroyLineRenderList(&memory, list);
        destroyGlyphBuffer(buffer);
        log = {};
        shapedText(u"\u05D0\u05D1  ", level);
        int32_t tail = totalAdvance(buffer, 2) + totalAdvance(buffer, 3);
        // The line covers records 0 to 3, and its content ends at 2, so the two spaces form the
        // hanging tail.
        list = buildLineRenderList(buffer, 0, 4, 2, nullptr);
        ASSERT_NE(list, nullptr);
        log.replay(list);
        ASSERT_EQ(log.glyphs.size(), 4u);
        if (level == 0) {
            EXPECT_EQ(log.textIndexes(), (std::vector<uint32_t>{1, 0, 2, 3}));
            EXPECT_EQ(log.glyphs[0].x, 0);
        } else {
            EXPECT_EQ(log.textIndexes(), (std::vector<uint32_t>{3, 2, 1, 0}))
                << "the spaces take the paragraph's direction";
            EXPECT_EQ(log.glyphs[0].x, -tail);
            EXPECT_EQ(log.glyphs[2].x, 0) << "the line itself still starts at 0";
        }
        // Building the list writes to the buffer: the tail's records are flagged to use the
        // paragraph's direction, the letters are not.
        EXPECT_TRUE(buffer->records[3].flags & kFlagUseParagraphParity);
        EXPECT_FALSE(buffer->records[1].flags & kFlagUseParagraphParity);
        // The next line starts at the tail: its elements take their own levels again.
        destroyLineRenderList(&memory, list);
        list = buildLineRenderList(buffer, 2, 4, 4, nullptr);
        EXPECT_FALSE(buffer->records[3].flags & kFlagUseParagraphParity);
    }
}

TEST_F(LineRenderListTest, AnInlineGraphicIsReleasedOnceWithTheList) {
    handGlyphs(3, 10);
    int graphic = 0;
    buffer->records[1].setKind(kGlyphKindGraphic);
    setGraphicObject(buffer, 1, &graphic);
    RenderReferenceCount count;
    RenderObjectReferences references = count.references();
    list = buildLineRenderList(buffer, 0, 3, 3, &references);
    ASSERT_NE(list, nullptr);
    log.replay(list);
    ASSERT_EQ(log.graphics.size(), 1u);
    EXPECT_EQ(log.graphics[0], (std::pair<void*, int32_t>{&graphic, 100}));
    // The first glyph takes 0 to 100, and the graphic keeps the advance of 100 set by handGlyphs,
    // so it spans 100 to 200.
    EXPECT_EQ(list->graphicStart, 100);
    EXPECT_EQ(list->graphicEnd, 200);
    EXPECT_EQ(log.glyphs.size(), 2u);
    EXPECT_EQ(count.retained, 1);
    destroyLineRenderList(&memory, list);
    // Cleared so that TearDown does not destroy the same list again.
    list = nullptr;
    EXPECT_EQ(count.released, 1);
    // The graphic is a local of this test while the buffer lives until TearDown, so the pointer is
    // taken out first.
    setGraphicObject(buffer, 1, nullptr);
}

TEST_F(LineRenderListTest, AnUnmappedCharacterIsReportedAndSkipped) {
    handGlyphs(3, 10);
    // A record still marked as a character has no glyph to draw. The list is built all the same,
    // with the two glyphs around it.
    buffer->records[1].setKind(kGlyphKindCharacter);
    list = buildLineRenderList(buffer, 0, 3, 3, nullptr);
    ASSERT_NE(list, nullptr);
    // The error word packs the module in bits 8 to 15 and the reason in the low byte; the shift
    // binds tighter than the mask.
    EXPECT_EQ(buffer->error >> 8 & 0xFF, uint32_t{kTextModuleRenderList});
    EXPECT_EQ(buffer->error & 0xFF, uint32_t{kTextEngineBadInput});
    log.replay(list);
    EXPECT_EQ(log.glyphs.size(), 2u);
}

TEST_F(LineRenderListTest, RefusedMemoryGivesNoListAndLeaksNothing) {
    RenderReferenceCount count;
    RenderObjectReferences references = count.references();
    int graphic = 0;
    int failures = 0;
    // Each pass refuses a later memory request than the one before, until the build gets through
    // with none refused. The limit of 100 stops the test if that never happens.
    for (int n = 0;; ++n) {
        ASSERT_LT(n, 100);
        destroyGlyphBuffer(buffer);
        log = {};
        // Glyph ids run from 200 to 239, so the last three records, 237 to 239, take the wide form
        // and the list needs operands as well as opcodes.
        handGlyphs(40, 200);
        buffer->records[30].setKind(kGlyphKindGraphic);
        setGraphicObject(buffer, 30, &graphic);
        // Taken after the buffer is made, so the comparison below covers just what the build
        // allocated.
        int live = memory.live;
        memory.failRequest(n);
        list = buildLineRenderList(buffer, 0, 40, 40, &references);
        // Turns refusal off again before the checks and the next buffer.
        memory.failRequest(-1000);
        // A failed build must give back any reference it took, while a finished list still holds
        // one for the graphic.
        EXPECT_EQ(count.retained, count.released + (list ? 1 : 0)) << "request " << n;
        if (list) break;
        ++failures;
        EXPECT_EQ(buffer->error >> 8 & 0xFF, uint32_t{kTextModuleRenderList});
        EXPECT_EQ(buffer->error & 0xFF, uint32_t{kTextEngineNoMemory});
        EXPECT_EQ(memory.live, live) << "the partial list is freed";
    }
    EXPECT_GE(failures, 3) << "the list, both arrays and their growth";
    log.replay(list);
    // Of the 40 records, 39 are glyphs and one is the graphic.
    EXPECT_EQ(log.glyphs.size(), 39u);
    setGraphicObject(buffer, 30, nullptr);
}

}  // namespace
}  // namespace coreplayer
