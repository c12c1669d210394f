// The text engine glue: its start with the built-in fallbacks, a line shaped through it
// with a fallback face, the memory listener's purge (skipped while text is laid out),
// shutdown giving back every block, one glue per process globals, the script error ids
// of library codes, and the process-wide lock with two threads shaping at once.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GCHeap.h"
#include "player/globals/CoreGlobals.h"
#include "tests/display/LayoutTestSupport.h"
#include "text/layout/BreakPreparation.h"
#include "text/layout/LineJustifier.h"
#include "text/layout/ShapingDriver.h"
#include "text/layout/TextAnalysis.h"
#include "text/layout/TextEngineGlue.h"
#include "text/layout/fonts/FontStream.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

struct TextGlueHeap {
    TextGlueHeap() {
        if (owned) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    }
    ~TextGlueHeap() {
        if (owned) Zunder::GCHeap::destroy();
    }
    const bool owned = !Zunder::GCHeap::instance();
};

size_t textGlueFixedBytes() {
    size_t asked = 0, allocated = 0;
    Zunder::FixedMalloc::instance()->getUsage(asked, allocated);
    return allocated;
}

SfntFont* textGlueDeviceFace(TextEngineGlue* glue, TextEngineError* error, const std::u16string& name) {
    return glue->deviceFace(
        error, DeviceFontKey{reinterpret_cast<const uint16_t*>(name.data()), uint32_t(name.size()), 0, 0});
}

struct TextGlueShaped {
    std::vector<const void*> faces;
    std::vector<uint32_t> glyphs;
    std::vector<bool> fallback;
    TextEngineError error = 0;
};

// Shapes `text` with `face` as every element's font and the glue's fallback faces, the
// way a text line is laid out: all under the text engine lock.
TextGlueShaped textGlueShape(TextEngineGlue* glue, SfntFont* face, const std::u16string& text) {
    TextGlueShaped shaped;
    TextEngineLockScope lock;
    FontAllocator* memory = glue->allocator();
    GlyphBuffer* buffer = textGlyphBuffer(memory, &shaped.error, text);
    if (!buffer) return shaped;
    analyzeText(buffer, 0, buffer->count);
    LineJustifier* justifier = createSpaceJustifier(memory, &shaped.error, "en");
    prepareBreaks(buffer, 0, buffer->count, justifier);
    for (int32_t i = 0; i < buffer->count; ++i) {
        buffer->records[i].face = face;
        buffer->records[i].fontSize = int32_t(unitsPerEm(face));
    }
    const FallbackStyle regular;
    RegistryFallbackFaces candidates;
    FallbackFaces fallback = glue->fallbackFaces(&candidates, &regular, &buffer->error);
    shapeGlyphBuffer(buffer, 0, buffer->count, &fallback, 0);
    releaseRegistryFallbackFaces(&candidates);
    setFirstError(&shaped.error, buffer->error);
    for (int32_t i = 0; i < buffer->count; ++i) {
        shaped.faces.push_back(buffer->records[i].face);
        shaped.glyphs.push_back(buffer->records[i].code);
        shaped.fallback.push_back((buffer->records[i].flags & kFlagFallbackFace) != 0);
    }
    destroyGlyphBuffer(buffer);
    destroyJustifier(justifier);
    return shaped;
}

// Whether any table stream of the glue's device faces that no window holds still has
// its table's bytes (a purge drops them; they reload on the next read).
bool textGlueHoldsTables(TextEngineGlue* glue) {
    for (DeviceFaceNode* node = glue->deviceFaces()->devices; node; node = node->next)
        for (const FontStream* stream : node->face->streams)
            if (stream && !stream->lockedWindows && stream->data) return true;
    return false;
}

TEST(TextEngineGlueTest, StartsShapesWithFallbacksPurgesAndGivesEverythingBack) {
    TextGlueHeap heap;
    const size_t before = textGlueFixedBytes();
    TextEngineError error = 0;
    TextEngineGlue* glue = TextEngineGlue::start(Zunder::GCHeap::instance(), &error);
    ASSERT_NE(glue, nullptr);
    ASSERT_EQ(error, 0u);
    ASSERT_NE(glue->deviceFaces(), nullptr);
    ASSERT_NE(glue->fallbackRegistry(), nullptr);
    EXPECT_EQ(glue->fallbackRegistry()->error, 0u) << "the built-in lists are all registered";
    EXPECT_GT(textGlueFixedBytes(), before) << "the glue's objects come from the fixed-size allocator";
    for (uint32_t option = 0; option < 4; ++option)
        EXPECT_EQ(glue->allocator()->option(glue->allocator(), option), 1u) << option;
    EXPECT_EQ(glue->allocator()->option(glue->allocator(), 4), 0u);

    SfntFont* arial = nullptr;
    SfntFont* unicode = nullptr;
    {
        TextEngineLockScope lock;
        arial = textGlueDeviceFace(glue, &error, u"Arial");
        unicode = textGlueDeviceFace(glue, &error, u"Arial Unicode MS");
    }
    ASSERT_TRUE(arial && unicode);
    const TextGlueShaped shaped = textGlueShape(glue, arial, u"a\u0628b");
    ASSERT_EQ(shaped.error, 0u);
    ASSERT_EQ(shaped.faces.size(), 3u);
    EXPECT_EQ(shaped.faces[0], arial);
    EXPECT_EQ(shaped.faces[1], unicode) << "Arabic the element's face lacks comes from a fallback face";
    EXPECT_TRUE(shaped.fallback[1]);
    EXPECT_FALSE(shaped.fallback[0]);
    EXPECT_NE(shaped.glyphs[1], 0u);
    ASSERT_TRUE(textGlueHoldsTables(glue));

    {
        // Text being laid out elsewhere: the listener does not wait and does not purge.
        TextEngineLockScope busy;
        glue->memoryStatusChange(Zunder::MemoryStatus::kFreeMemoryRequest,
                                 Zunder::MemoryStatus::kFreeMemoryRequest);
        EXPECT_TRUE(textGlueHoldsTables(glue));
    }
    glue->memoryStatusChange(Zunder::MemoryStatus::kNormal, Zunder::MemoryStatus::kSoftLimit);
    EXPECT_TRUE(textGlueHoldsTables(glue)) << "only a free-memory request purges";
    glue->memoryStatusChange(Zunder::MemoryStatus::kFreeMemoryRequest,
                             Zunder::MemoryStatus::kFreeMemoryRequest);
    EXPECT_FALSE(textGlueHoldsTables(glue));
    EXPECT_FALSE(TextEngineLockScope::isHeld());

    const TextGlueShaped again = textGlueShape(glue, arial, u"a\u0628b");
    EXPECT_EQ(again.glyphs, shaped.glyphs) << "purged faces reload their tables";

    delete glue;
    EXPECT_EQ(textGlueFixedBytes(), before) << "shutdown leaves no block behind";
}

TEST(TextEngineGlueTest, WithoutTheEngineHeapNothingStarts) {
    if (Zunder::GCHeap::instance()) GTEST_SKIP() << "another test keeps the heap alive";
    TextEngineError error = 0;
    EXPECT_EQ(TextEngineGlue::start(nullptr, &error), nullptr);
    EXPECT_EQ(error & 0xFF, uint32_t(kTextEngineNoMemory));
}

TEST(TextEngineGlueTest, PlayersOfOneProcessShareTheGlueUntilShutdown) {
    TextGlueHeap heap;
    const size_t before = textGlueFixedBytes();
    CoreGlobals process, otherProcess;
    EXPECT_EQ(process.getTextEngineGlue(), nullptr) << "no glue before the globals are set up";
    process.init();
    otherProcess.init();
    TextEngineGlue* first = process.getTextEngineGlue();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(process.getTextEngineGlue(), first) << "every player and worker of the process uses one glue";
    TextEngineGlue* other = otherProcess.getTextEngineGlue();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    process.shutdown();
    EXPECT_EQ(process.textEngineGlue.load(), nullptr);
    otherProcess.shutdown();
    EXPECT_EQ(textGlueFixedBytes(), before);
}

TEST(TextEngineGlueTest, LibraryCodesBecomeScriptErrorIds) {
    struct Row {
        TextEngineError code;
        bool insertion;
        int32_t id;
    } rows[] = {
        {0, false, 0},
        {0, true, 0},
        {fontErrorCode(4, kTextModuleGlyphBuffer, kTextEngineNoMemory), false, 1000},
        {0x101, true, 1000},
        {fontErrorCode(2, kTextModuleGlyphBuffer, kTextEngineBadInput), true, 2192},
        {fontErrorCode(2, kTextModuleRenderList, kTextEngineBadInput), false, 2161},
        {fontErrorCode(1, kTextModuleDeviceFontCache, kTextEngineUnsupportedOutline), false, 2161},
        {fontErrorCode(1, kTextModuleDeviceFontSource, kTextEngineNoDeviceFont), true, 2161},
        {0x12345600, false, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(textEngineScriptErrorId(row.code, row.insertion), row.id) << std::hex << row.code;
}

TEST(TextEngineGlueTest, TheLockLetsOneThreadShapeAtATime) {
    TextGlueHeap heap;
    TextEngineError error = 0;
    TextEngineGlue* glue = TextEngineGlue::start(Zunder::GCHeap::instance(), &error);
    ASSERT_NE(glue, nullptr);
    SfntFont* arial = nullptr;
    {
        TextEngineLockScope lock;
        arial = textGlueDeviceFace(glue, &error, u"Arial");
    }
    ASSERT_NE(arial, nullptr);
    const std::u16string text = u"Shape \u0645\u0631\u062D\u0628\u0627 \u4E2D\u6587 text";
    const TextGlueShaped alone = textGlueShape(glue, arial, text);
    ASSERT_EQ(alone.error, 0u);

    {
        TextEngineLockScope held;
        bool triedWhileHeld = true;
        std::thread other(
            [&] { triedWhileHeld = TextEngineLockScope(TextEngineLockScope::kTryOnly).held(); });
        other.join();
        EXPECT_FALSE(triedWhileHeld) << "the try-only form never takes a held lock";
    }

    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<TextGlueShaped> results(2);
    auto work = [&](int index) {
        for (int round = 0; round < 20; ++round) {
            results[index] = textGlueShape(glue, arial, text);
            TextEngineLockScope lock;
            if (inside.fetch_add(1) != 0) overlapped = true;
            glue->purge();
            inside.fetch_sub(1);
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped.load());
    for (const TextGlueShaped& result : results) {
        EXPECT_EQ(result.error, 0u);
        EXPECT_EQ(result.glyphs, alone.glyphs);
        EXPECT_EQ(result.faces, alone.faces);
    }
    delete glue;
}

}  // namespace
}  // namespace coreplayer
