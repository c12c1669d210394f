// What a stage view keeps about its display context besides the pixels: the telemetry
// spans of its creation and resizes, the surface's bytes in the player's bitmap cache,
// GPU rendering suspended while the list draws, the rebuild request of an antialiasing
// change, where a stage video's viewport lands on the device, which side makes a video
// decoder, and when the mouse lock holds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geom/MATRIX.h"
#include "base/memory/GC.h"
#include "base/telemetry/TelemetrySpan.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "player/globals/CoreGlobals.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/FixedSizeCacheItem.h"
#include "render/gpu/context/DisplayContext.h"
#include "tests/player/TestPlayer.h"
#include "tests/render/MemoryCanvas.h"

namespace {

using coreplayer::View;
using render::Canvas;
using Zunder::SRECT;

// A display context over a memory canvas that a resize replaces.
class MemoryContext final : public render::DisplayContext {
public:
    MemoryContext(int32_t width, int32_t height) : DisplayContext(nullptr) { makeCanvas(width, height); }
    Canvas* getCanvas() override { return canvas.get(); }
    uint32_t getRenderKind() override { return render::kSoftwareCompositing; }
    // Replaces the canvas, so a pointer from an earlier getCanvas() is no longer valid. The resize
    // count tells the tests a resized context from a newly made one.
    bool resize(int32_t width, int32_t height, int32_t, int32_t) override {
        ++resizes;
        makeCanvas(width, height);
        return true;
    }
    void updateRegion(int32_t, int32_t, int32_t, int32_t) override {}
    void present(uint32_t) override {}
    render::VideoDecoder* createVideoDecoder(int32_t, uint32_t) override {
        // Counted even when the answer is null, so a test can tell a context that was asked in
        // vain from one that was not asked.
        ++decodersAsked;
        return decoder;
    }
    void makeCanvas(int32_t width, int32_t height) {
        canvas = std::make_unique<render::MemoryCanvas>(&factory, width, height, Canvas::kOpaque32);
    }

    // Declared before the canvas, which is given its address, so that the canvas is destroyed
    // first.
    render::TestCanvasFactory factory;
    std::unique_ptr<render::MemoryCanvas> canvas;
    int resizes = 0;
    int decodersAsked = 0;
    render::VideoDecoder* decoder = nullptr;
};

// Stands in for the window around the view: the tests set the content size, the full-screen state
// and the decoder answers, and read back what the view asked for.
class StateClient final : public coreplayer::ViewClient {
public:
    StateClient(View* view, coreplayer::CorePlayer* player) : ViewClient(view), player(player) {}
    void getContentRect(SRECT* rect) override { *rect = content; }
    bool isFullScreen() override { return fullScreen; }
    render::DisplayContext* createDisplayContext(bool hardware, uint32_t, const SRECT& rect, int32_t,
                                                 int32_t) override {
        // Offers no hardware context, so each display in these tests is drawn in software.
        if (hardware) return nullptr;
        made = new MemoryContext(rect.xmax - rect.xmin, rect.ymax - rect.ymin);
        // Copied at creation, so contextDecoder must be set before the display is made. Changing
        // it later does not reach a living context.
        made->decoder = contextDecoder;
        return made;
    }
    // Serves as a probe: the view asks this while it draws, which is the moment when GPU rendering
    // has to be suspended.
    bool canDraw() override {
        suspendedWhileDrawing.push_back(player->isGPURenderingSuspended());
        return true;
    }
    render::VideoDecoder* createVideoDecoder(int32_t, uint32_t) override {
        ++decodersAsked;
        return decoder;
    }

    coreplayer::CorePlayer* player;
    // SRECT lists xmin, xmax, ymin, ymax, so this is 200 wide and 150 high.
    SRECT content{0, 200, 0, 150};
    bool fullScreen = false;
    // Not owned by the client. The view disposes of the context, after which this pointer is
    // stale.
    MemoryContext* made = nullptr;
    std::vector<bool> suspendedWhileDrawing;
    int decodersAsked = 0;
    render::VideoDecoder* decoder = nullptr;
    render::VideoDecoder* contextDecoder = nullptr;
};

class RecordingTelemetry final : public Zunder::Telemetry {
public:
    uint64_t spanStartTime() override { return 0; }
    void recordSpan(const char* name, uint64_t, uint8_t, int64_t) override {
        // Keeps only the names that begin with .rend, so spans from other parts of the player do
        // not disturb the exact lists the tests expect.
        if (std::string(name).starts_with(".rend")) names.push_back(name);
    }
    std::vector<std::string> names;
};

// A player with one view on its display list and a StateClient as the view's client. No display
// context exists until a test calls createDisplay(), so each test can set the client up first.
class ViewDisplayState : public ::testing::Test {
protected:
    void SetUp() override {
        player.attachGlobals(globals);
        view = View::create(&player, &player.displayList);
        // The link is needed in both directions: the view was made with the list, and the list is
        // now given its view.
        player.displayList.view = view;
        view->setClient(std::make_unique<StateClient>(view, &player));
    }
    StateClient& client() const { return static_cast<StateClient&>(*view->getClient()); }
    // The cast holds because StateClient makes nothing but MemoryContext. The result is null while
    // the view has no context.
    MemoryContext* context() const { return static_cast<MemoryContext*>(view->displayContext); }
    const render::BitmapCache& cache() const { return player.bitmapCache; }
    static constexpr uint32_t kDisplay = render::FixedSizeCacheItem::kDisplaySurfaceCategory;

    coreplayer::CoreGlobals globals;
    // Declared before the player, which is built on it, so that it outlives the player.
    Zunder::VirtualClock clock;
    playertest::TestPlayer player{clock};
    View* view = nullptr;
};

TEST_F(ViewDisplayState, TheContextsCreationItsModeAndItsResizeAreTelemetrySpans) {
    RecordingTelemetry telemetry;
    telemetry.enabled = true;
    player.heap()->telemetry = &telemetry;
    ASSERT_TRUE(view->createDisplay(false));
    EXPECT_EQ(telemetry.names, (std::vector<std::string>{".rend.display.mode", ".rend.display.create"}));
    telemetry.names.clear();
    ASSERT_TRUE(view->createDisplay(false));
    EXPECT_TRUE(telemetry.names.empty()) << "a context of the right size is neither made nor resized";
    // The context is compared with the content size at the next createDisplay(). A changed size
    // resizes the existing context, so a resize span is expected and no second creation.
    client().content = {0, 320, 0, 240};
    ASSERT_TRUE(view->createDisplay(false));
    EXPECT_EQ(telemetry.names, std::vector<std::string>{".rend.display.resize"});
    // The telemetry object is local to this test while the player lives until the fixture is torn
    // down, so it has to be detached here.
    player.heap()->telemetry = nullptr;
}

// One display entry, of the surface's bytes, follows the context through a resize and
// goes with it.
TEST_F(ViewDisplayState, TheSurfaceIsTheBitmapCachesDisplayEntryWhileTheContextLives) {
    ASSERT_TRUE(view->createDisplay(false));
    EXPECT_EQ(cache().counts[kDisplay], 1u);
    EXPECT_EQ(cache().bytes[kDisplay], uint32_t(context()->canvas->getByteSize()));
    // Four bytes a pixel: 200 x 150 x 4 = 120000. The check above ties the entry to the canvas,
    // this one to a number worked out apart from it.
    EXPECT_EQ(cache().bytes[kDisplay], 200u * 150u * 4u);
    ASSERT_TRUE(view->createDisplay(false));
    EXPECT_EQ(cache().counts[kDisplay], 1u) << "a surface already seen is not added again";
    client().content = {0, 320, 0, 240};
    ASSERT_TRUE(view->createDisplay(false));
    EXPECT_EQ(context()->resizes, 1);
    EXPECT_EQ(cache().counts[kDisplay], 1u);
    // The entry has to be updated in place: 320 x 240 x 4 = 307200 bytes under a count that is
    // still 1, not the sum of both sizes.
    EXPECT_EQ(cache().bytes[kDisplay], 320u * 240u * 4u);
    view->releaseDisplayContext();
    EXPECT_EQ(cache().counts[kDisplay], 0u);
    EXPECT_EQ(cache().bytes[kDisplay], 0u);
    // Category 0 is empty as well, so the entry has not just been moved there.
    EXPECT_EQ(cache().counts[0], 0u);
}

// The player's teardown may sweep an item after its cache has gone: the cache lets go of
// its items first.
TEST(BitmapCacheTeardown, AnItemThatOutlivesItsCacheLeavesNothingToUnlink) {
    auto cache = std::make_unique<render::BitmapCache>();
    // Two items, so the cache must go through its whole list and not just release the first one.
    auto first = std::make_unique<render::FixedSizeCacheItem>(cache.get(), 11, 64);
    auto second = std::make_unique<render::FixedSizeCacheItem>(cache.get(), 14, 32);
    first->addToCache();
    second->addToCache();
    // Destroyed while both items are still linked, which is the order a teardown may produce.
    cache.reset();
    for (render::FixedSizeCacheItem* item : {first.get(), second.get()}) {
        EXPECT_EQ(item->cache, nullptr);
        EXPECT_FALSE(item->isLinked());
    }
    // Destroying the items is part of the test: one that still pointed to the cache would now try
    // to unlink itself from freed memory.
    first.reset();
    second.reset();
}

// A suspension is a count and not a flag, so drawing may raise it for itself but must leave it at
// the value it found.
TEST_F(ViewDisplayState, TheListDrawsWithGPURenderingSuspendedUnlessItAlreadyWas) {
    struct Case {
        int32_t countBefore;
    };
    for (const Case& c : {Case{0}, Case{1}, Case{2}}) {
        // Set directly and not through the setter, so that each case starts from an exact count.
        player.gpuSuspendCount = c.countBefore;
        client().suspendedWhileDrawing.clear();
        ASSERT_TRUE(view->createDisplay(true)) << c.countBefore;
        // One entry means that the client was asked once for this display, and true that rendering
        // was suspended at that moment.
        EXPECT_EQ(client().suspendedWhileDrawing, std::vector<bool>{true}) << c.countBefore;
        EXPECT_EQ(player.gpuSuspendCount, c.countBefore) << "the suspension ends with the drawing";
    }
    player.gpuSuspendCount = 0;
    // Going by the counts, true lowers the count and false raises it, whatever the setter's name
    // suggests. From 0 a true leaves 0; two calls with false make 2, and the last true brings it
    // to 1.
    player.setGPURenderingSuspended(true);
    EXPECT_EQ(player.gpuSuspendCount, 0) << "a resume never goes below 0";
    player.setGPURenderingSuspended(false);
    player.setGPURenderingSuspended(false);
    player.setGPURenderingSuspended(true);
    EXPECT_EQ(player.gpuSuspendCount, 1);
}

TEST_F(ViewDisplayState, MarkingTheContextDirtyMakesTheNextDisplayRebuildIt) {
    view->markDisplayContextDirty();
    EXPECT_EQ(view->displayContext, nullptr) << "without a context nothing is marked or made";
    ASSERT_TRUE(view->createDisplay(false));
    // Marking only records the request in the two flags. The next createDisplay() carries it out
    // through resize() and clears both, so the display after that leaves the context alone.
    view->markDisplayContextDirty();
    EXPECT_TRUE(context()->resizePending);
    EXPECT_TRUE(context()->recreatePending);
    ASSERT_TRUE(view->createDisplay(false));
    EXPECT_EQ(context()->resizes, 1) << "rebuilt at the same size";
    EXPECT_FALSE(context()->resizePending);
    EXPECT_FALSE(context()->recreatePending);
    ASSERT_TRUE(view->createDisplay(false));
    EXPECT_EQ(context()->resizes, 1);
}

TEST_F(ViewDisplayState, AViewportLandsOnWholeDevicePixelsThroughTheStageMatrixWhenAsked) {
    coreplayer::DisplayList& list = player.displayList;
    // The stage matrix maps twips to antialiasing units, and four of these units make one device
    // pixel.
    list.stageSurface->antialiasScale = 4;
    // Two device pixels per stage pixel (1/10 pixel a twip) and 10 pixels across, in AA
    // units; in both of the matrix's forms, and mirrored.
    Zunder::MATRIX floatScale;
    floatScale.setFloatIdentity();
    // A stage pixel is 20 twips, so 20 x 0.4 = 8 units, or 2 device pixels. An x of 10 becomes 200
    // twips, 200 x 0.4 + 40 = 120 units, and 120 / 4 = 30 on the device.
    floatScale._fp.a = floatScale._fp.d = 0.4f;
    floatScale.tx = floatScale.ty = 40;
    Zunder::MATRIX fixedScale;
    fixedScale.setFixedIdentity();
    // 0.4 in 16.16 fixed point is 26214.4, which integer division cuts to 26214. Adding 1 puts the
    // scale slightly above 0.4, so that products do not fall just short of a whole pixel.
    fixedScale._fixed.a = fixedScale._fixed.d = 0x10000 * 4 / 10 + 1;
    fixedScale.tx = fixedScale.ty = 40;
    Zunder::MATRIX mirrored = floatScale;
    // With x negated, 10 maps to (-80 + 40) / 4 = -10 and 30 to (-240 + 40) / 4 = -50. The edges
    // come out in reverse order and must be swapped to give -50 to -10.
    mirrored._fp.a = -0.4f;
    const double nan = std::nan("");
    struct Case {
        const char* name;
        View::StageViewport viewport;
        const Zunder::MATRIX* stage;  // null: the viewport is in device pixels
        SRECT expected;               // xmin, xmax, ymin, ymax; all kEmpty for empty
    };
    const SRECT empty{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    // A viewport lists left, top, right, bottom, unlike the expected rectangle. Emptiness is
    // judged before rounding: 0.5 to 1.4 has a width and gives 1 to 1, which is not the empty
    // mark, whereas 10 to 10 is empty. An edge that lands on kEmpty itself makes the whole result
    // empty, since the rectangle could not be told from an empty one.
    const Case cases[] = {
        {"device pixels", {10, 20, 30, 50}, nullptr, {10, 30, 20, 50}},
        {"nearest pixel, halves away from 0", {0.5, -0.5, 1.4, 2.6}, nullptr, {1, 1, -1, 3}},
        {"zero width", {10, 20, 10, 50}, nullptr, empty},
        {"negative height", {10, 50, 30, 20}, nullptr, empty},
        {"NaN edge", {10, 20, nan, 50}, nullptr, empty},
        {"beyond 32 bits saturates", {0, 0, 1e300, 10}, nullptr, {0, INT32_MAX, 0, 10}},
        {"an edge on the empty mark", {0, 0, double(SRECT::kEmpty), 10}, nullptr, empty},
        {"float stage matrix", {10, 20, 30, 50}, &floatScale, {30, 70, 50, 110}},
        {"fixed stage matrix", {10, 20, 30, 50}, &fixedScale, {30, 70, 50, 110}},
        {"mirrored: the bounding box", {10, 20, 30, 50}, &mirrored, {-50, -10, 50, 110}},
        {"empty before mapping", {10, 20, 10, 50}, &floatScale, empty},
    };
    for (const Case& c : cases) {
        // Cases in device pixels leave the previous matrix in place, because the false flag below
        // keeps it from being used.
        if (c.stage) list.stageMatrix = *c.stage;
        const SRECT device = view->viewportToDevice(c.viewport, c.stage != nullptr);
        EXPECT_EQ(device.xmin, c.expected.xmin) << c.name;
        EXPECT_EQ(device.xmax, c.expected.xmax) << c.name;
        EXPECT_EQ(device.ymin, c.expected.ymin) << c.name;
        EXPECT_EQ(device.ymax, c.expected.ymax) << c.name;
    }
}

TEST_F(ViewDisplayState, AVideoDecoderComesFromTheContextElseFromTheClientUnlessOnlyTheContextsIsWanted) {
    // Made-up addresses that are only compared and never followed, so no real decoder is needed to
    // tell the two sources apart.
    auto* contextsOwn = reinterpret_cast<render::VideoDecoder*>(uintptr_t(0x1000));
    auto* clientsOwn = reinterpret_cast<render::VideoDecoder*>(uintptr_t(0x2000));
    struct Case {
        const char* name;
        bool withContext;
        render::VideoDecoder* contextAnswer;
        bool planesDisabled;
        uint32_t flags;
        render::VideoDecoder* expected;
        int contextAsked, clientAsked;
    };
    // Flag bit 0 asks for the context's decoder only and so rules out the client. Disabled planes
    // keep the context from being asked when the flags are exactly 1; with 3 it is still asked.
    const Case cases[] = {
        {"no context: the client's", false, nullptr, false, 0, clientsOwn, 0, 1},
        {"no context, context's only", false, nullptr, false, 1, nullptr, 0, 0},
        {"the context's wins", true, contextsOwn, false, 0, contextsOwn, 1, 0},
        {"the context has none", true, nullptr, false, 2, clientsOwn, 1, 1},
        {"the context has none, context's only", true, nullptr, false, 3, nullptr, 1, 0},
        {"planes disabled, context's only", true, contextsOwn, true, 1, nullptr, 0, 0},
        {"planes disabled, other flags", true, contextsOwn, true, 3, contextsOwn, 1, 0},
    };
    for (const Case& c : cases) {
        // Each case starts without a context, so a new one takes this case's contextAnswer and its
        // request count starts at 0.
        view->releaseDisplayContext();
        client().contextDecoder = c.contextAnswer;
        client().decoder = clientsOwn;
        client().decodersAsked = 0;
        globals.disableHWVideoPlanes = c.planesDisabled;
        if (c.withContext) {
            ASSERT_TRUE(view->createDisplay(false)) << c.name;
        }
        EXPECT_EQ(view->createVideoDecoder(7, c.flags), c.expected) << c.name;
        // The context is looked at only in cases that made one, since context() is null in the
        // others.
        EXPECT_EQ(c.withContext ? context()->decodersAsked : 0, c.contextAsked) << c.name;
        EXPECT_EQ(client().decodersAsked, c.clientAsked) << c.name;
    }
}

TEST_F(ViewDisplayState, TheMouseLockHoldsOnlyFullScreenOutsideAModalPeriod) {
    struct Case {
        bool fullScreen;
        int32_t modalDepth;
        bool requested;
        bool locked;
    };
    // The lock needs a request, full screen and a modal depth of 0 together. The first case grants
    // it and the next three each take away one condition.
    const Case cases[] = {
        {true, 0, true, true},   {false, 0, true, false},  {true, 1, true, false},
        {true, 0, false, false}, {false, 1, false, false},
    };
    // The same view serves all cases, so the lock granted by the first one must not survive into
    // the second, where the view is no longer full screen.
    for (const Case& c : cases) {
        client().fullScreen = c.fullScreen;
        player.modalDepth = c.modalDepth;
        view->setMouseLock(c.requested);
        EXPECT_EQ(view->getMouseLock(), c.locked)
            << c.fullScreen << " " << c.modalDepth << " " << c.requested;
    }
    // The last case left the depth at 1; the player is torn down outside any modal period.
    player.modalDepth = 0;
}

}  // namespace
