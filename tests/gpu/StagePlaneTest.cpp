// Stage planes without GL: where a plane lands and which area of its frame shows under
// zoom, pan, insets, clipping, flipping and the full-screen fit, when a recomputation
// tells the plane, and the ring of frame buffers a buffered plane hands to a decoder.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/video/BufferedVideoPlane.h"

namespace {

using render::BufferedVideoPlane;
using render::VideoFrameBuffer;
using render::VideoPlane;
using Zunder::SRECT;

// Stands in for the window: the fields at the end are the whole state, and a test may change them
// between two computations on one plane. The expected rectangles of the tests below count on the
// 200 x 100 default size.
class PlaneTestView final : public render::DisplayContextView {
public:
    render::GLContext* createGLContext() override { return nullptr; }
    int32_t pixelFormat() override { return 0; }
    bool backgroundColor(uint32_t*) override { return false; }
    bool isFullScreen() override { return fullScreen; }
    void viewPixelSize(int32_t* w, int32_t* h) override {
        *w = width;
        *h = height;
    }
    int32_t antialiasScale() override { return 1; }
    // False means there is no rasterized stage, and then the caller's rectangle is left as it was.
    bool fullScreenSourceRect(SRECT* rect) override {
        if (!hasStage) return false;
        *rect = stage;
        return true;
    }
    Zunder::Telemetry* telemetry() override { return nullptr; }
    bool gpuOutOfMemoryHandled() override { return false; }
    void runGpuOutOfMemoryHandler() override {}

    int32_t width = 200;
    int32_t height = 100;
    bool fullScreen = false;
    bool hasStage = false;
    SRECT stage;
};

// A buffer that is only a size, with no pixels behind it. A refused resize leaves the old width
// and height in place.
class PlaneTestBuffer final : public VideoFrameBuffer {
public:
    PlaneTestBuffer(int32_t w, int32_t h, bool resizable) : w(w), h(h), resizable(resizable) {}
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
    bool resize(int32_t newWidth, int32_t newHeight) override {
        if (!resizable) return false;
        w = newWidth;
        h = newHeight;
        return true;
    }
    int32_t w, h;
    bool resizable;
};

// Counts what the base class asks of it. It owns the buffers while the base works with raw
// pointers, so a pointer from a slot is good only until destroyBuffer runs for that slot.
class PlaneTestPlane final : public BufferedVideoPlane {
public:
    explicit PlaneTestPlane(PlaneTestView* view) : BufferedVideoPlane(view) {}
    uint32_t getPlaneFlags(const SRECT*, const SRECT*, bool) override { return flags; }
    void onRectsChanged() override { ++changes; }

    uint32_t flags = 0;
    int changes = 0;
    int created = 0;
    int destroyed = 0;
    // Read only when a buffer is made; each buffer then keeps its own copy, so changing this later
    // does not touch the existing ones.
    bool resizableBuffers = true;
    std::unique_ptr<PlaneTestBuffer> owned[kMostBuffers];

protected:
    VideoFrameBuffer* createBuffer(int32_t index, int32_t w, int32_t h) override {
        ++created;
        owned[index] = std::make_unique<PlaneTestBuffer>(w, h, resizableBuffers);
        return owned[index].get();
    }
    void destroyBuffer(int32_t index) override {
        ++destroyed;
        owned[index].reset();
    }
};

// Edges are compared exactly. SRECT lists both x edges before the y edges, so {10, 170, 10, 90} is
// x 10..170 and y 10..90.
bool sameRect(const SRECT& a, const SRECT& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

std::string describe(const SRECT& r) {
    return "{" + std::to_string(r.xmin) + ", " + std::to_string(r.xmax) + ", " + std::to_string(r.ymin) +
           ", " + std::to_string(r.ymax) + "}";
}

// The viewport is 160 x 80 like the frame, so without zoom one frame pixel covers one view pixel.
// The view has to stay declared before the plane, which is built with its address and must be
// destroyed first.
struct PlaneRectWorld {
    PlaneRectWorld() : plane(&view) {
        plane.frameWidth = 160;
        plane.frameHeight = 80;
        plane.setViewport(SRECT{10, 170, 10, 90});
    }
    PlaneTestView view;
    PlaneTestPlane plane;
};

// A 160 x 80 frame shown over (10..170, 10..90) of a 200 x 100 view.
TEST(VideoPlaneRects, ZoomAndPanChooseThePartOfTheFrameThatShows) {
    struct Case {
        const char* name;
        double zoom[2], pan[2];
        SRECT source;
    };
    // Zoom 2 shows 160 / 2 = 80 columns, which leaves 40 on either side: 40..120. A pan of 1 uses
    // up that slack and shifts the area by 40 to 80..160. Zoom is held at 8, so 16 gives 160 / 8 =
    // 20 columns, 70..90.
    const Case cases[] = {
        {"no zoom shows the whole frame", {1, 1}, {0, 0}, {0, 160, 0, 80}},
        {"a zoom below 1 shows the whole frame", {0.5, 0.5}, {0, 0}, {0, 160, 0, 80}},
        {"a zoom of 2 shows the middle half", {2, 2}, {0, 0}, {40, 120, 20, 60}},
        {"a zoom of 16 stops at an eighth", {16, 16}, {0, 0}, {70, 90, 35, 45}},
        {"a pan of 1 moves to the right and bottom edges", {2, 2}, {1, 1}, {80, 160, 40, 80}},
        {"a pan of (2, -3) acts as (1, -1)", {2, 2}, {2, -3}, {80, 160, 0, 40}},
        {"without zoom a pan moves nothing", {1, 1}, {1, -1}, {0, 160, 0, 80}},
    };
    for (const Case& c : cases) {
        // A new world for each case, so no zoom or pan carries over from the one before.
        PlaneRectWorld world;
        world.plane.setZoomPan(c.zoom, c.pan);
        SRECT dest, source;
        ASSERT_TRUE(world.plane.computeRects(&dest, &source, true)) << c.name;
        EXPECT_TRUE(sameRect(source, c.source)) << c.name << ": " << describe(source);
        EXPECT_TRUE(sameRect(dest, SRECT{10, 170, 10, 90})) << c.name << ": " << describe(dest);
    }
}

TEST(VideoPlaneRects, InsetsLeaveMarginsOfTheFrameOut) {
    PlaneRectWorld world;
    // The order is left, top, right, bottom: 160 - 24 = 136 and 80 - 12 = 68 are the far edges.
    // Zoom 2 then halves the 128 x 64 that remain around their own centre (72, 36), not around the
    // frame's.
    world.plane.setInsets(8, 4, 24, 12);
    const double zoom[2] = {2, 2}, pan[2] = {0, 0};
    world.plane.setZoomPan(zoom, pan);
    SRECT dest, source;
    ASSERT_TRUE(world.plane.computeRects(&dest, &source, true));
    // Usable region 8..136 x 4..68, its middle half.
    EXPECT_TRUE(sameRect(source, SRECT{40, 104, 20, 52})) << describe(source);
}

TEST(VideoPlaneRects, AViewportOffTheViewOrAFrameWithoutAreaShowsNothing) {
    PlaneRectWorld world;
    // The view covers x 0..200 with the right edge exclusive, so a viewport starting at 200
    // overlaps it by no column.
    world.plane.setViewport(SRECT{200, 260, 0, 50});
    SRECT dest, source;
    EXPECT_FALSE(world.plane.computeRects(&dest, &source, true)) << "touching the right edge only";
    // Each value is put back before the next is spoiled, so every refusal has a single cause.
    world.plane.setViewport(SRECT{10, 170, 10, 90});
    world.plane.frameWidth = 0;
    EXPECT_FALSE(world.plane.computeRects(&dest, &source, true));
    world.plane.frameWidth = 160;
    // The change count doubles as the off switch: this one value disables the plane, though its
    // viewport and frame are good again.
    world.plane.changeCount = VideoPlane::kDisabled;
    EXPECT_FALSE(world.plane.computeRects(&dest, &source, true)) << "a disabled plane";
}

TEST(VideoPlaneRects, ClippingToTheVisibleAreaTrimsTheSourceInProportion) {
    PlaneRectWorld world;
    world.plane.flags = VideoPlane::kClipToVisibleArea;
    world.plane.setViewport(SRECT{-40, 120, 20, 180});  // 160 x 160 for a 160 x 80 frame
    SRECT dest, source;
    ASSERT_TRUE(world.plane.computeRects(&dest, &source, true));
    EXPECT_TRUE(sameRect(dest, SRECT{0, 120, 20, 100})) << describe(dest);
    // A quarter cut on the left, 80 of 160 rows at the bottom (half the frame's rows).
    EXPECT_TRUE(sameRect(source, SRECT{40, 160, 0, 40})) << describe(source);

    // Flipping mirrors the viewport in the view's height before the clip: rows 20..180 become 100
    // - 180 = -80 to 100 - 20 = 80, and the clip leaves 0..80.
    world.plane.flags = VideoPlane::kClipToVisibleArea | VideoPlane::kFlipVertically;
    ASSERT_TRUE(world.plane.computeRects(&dest, &source, true));
    EXPECT_TRUE(sameRect(dest, SRECT{0, 120, 0, 80})) << "flipped in the 100 rows: " << describe(dest);
}

TEST(VideoPlaneRects, FullScreenOverARasterizedStageTheViewportLandsInTheFittedStage) {
    PlaneRectWorld world;
    world.view.fullScreen = true;
    world.view.hasStage = true;
    world.view.stage = SRECT{0, 100, 0, 100};  // a square stage in a 200 x 100 view: 50 px bars
    SRECT fitted;
    ASSERT_TRUE(world.plane.fitFrame(SRECT{0, 200, 0, 100}, &fitted));
    EXPECT_TRUE(sameRect(fitted, SRECT{50, 150, 0, 100})) << describe(fitted);
    // The stage fits at scale 1, since its height already fills the view, and the spare 100
    // columns split into 50 on each side. The viewport therefore only moves right by 50: 10..60
    // becomes 60..110.
    world.plane.setViewport(SRECT{10, 60, 20, 40});
    SRECT dest, source;
    ASSERT_TRUE(world.plane.computeRects(&dest, &source, true));
    EXPECT_TRUE(sameRect(dest, SRECT{60, 110, 20, 40})) << describe(dest);
    world.plane.flags = VideoPlane::kViewportInViewPixels;
    ASSERT_TRUE(world.plane.computeRects(&dest, &source, true));
    EXPECT_TRUE(sameRect(dest, SRECT{10, 60, 20, 40})) << "already in view pixels: " << describe(dest);

    // The stage is still set here, so it is leaving full screen alone that makes the fit fail.
    world.view.fullScreen = false;
    EXPECT_FALSE(world.plane.fitFrame(SRECT{0, 200, 0, 100}, &fitted));
}

TEST(VideoPlaneRects, AnUpdateTellsThePlaneOnlyWhenSomethingChanged) {
    PlaneRectWorld world;
    // The first argument forces a notification. The result says whether the plane shows, not
    // whether anything changed: the second call also returns true while the count stays at 1.
    EXPECT_TRUE(world.plane.update(false, true));
    EXPECT_EQ(world.plane.changes, 1) << "the first computation is a change";
    EXPECT_TRUE(world.plane.lastResult);
    EXPECT_TRUE(world.plane.update(false, true));
    EXPECT_EQ(world.plane.changes, 1);
    ++world.plane.changeCount;
    world.plane.update(false, true);
    EXPECT_EQ(world.plane.changes, 2) << "a new change count";
    world.plane.update(true, true);
    EXPECT_EQ(world.plane.changes, 3) << "forced";
    // This viewport lies wholly right of the 200-pixel view. Going from shown to not shown counts
    // as a change too, hence the fourth notification.
    world.plane.setViewport(SRECT{300, 400, 0, 10});
    EXPECT_FALSE(world.plane.update(false, true));
    EXPECT_EQ(world.plane.changes, 4);
    EXPECT_FALSE(world.plane.lastResult);
}

TEST(VideoPlaneColour, ColourSpacesGiveTheirCodesAndConversions) {
    PlaneTestView view;
    PlaneTestPlane plane(&view);
    // Both start at values the plane is not expected to give, so the checks prove that they were
    // written.
    int32_t kind = -2;
    uint8_t full = 9;
    ASSERT_TRUE(plane.getColorSpace(&kind, &full));
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(full, 0) << "video range at construction";
    EXPECT_FLOAT_EQ(plane.blackLevel, 16.0f);
    // Rows are the shares of Y, V and U in R, G and B.
    EXPECT_NEAR(plane.colorMatrix[0], 1.164383f, 1e-6);
    EXPECT_NEAR(plane.colorMatrix[3], 1.596027f, 1e-6) << "V into red";
    EXPECT_NEAR(plane.colorMatrix[4], -0.812967f, 1e-6) << "V into green";
    EXPECT_NEAR(plane.colorMatrix[7], -0.391762f, 1e-6) << "U into green";
    EXPECT_NEAR(plane.colorMatrix[8], 2.01723f, 1e-6) << "U into blue";

    plane.setColorRange(1, true);
    plane.getColorSpace(&kind, &full);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(full, 1);
    EXPECT_FLOAT_EQ(plane.blackLevel, 0.0f);
    EXPECT_FLOAT_EQ(plane.colorMatrix[0], 1.0f);
    EXPECT_NEAR(plane.colorMatrix[3], 1.792741f, 1e-6);

    const float given[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Code {
        int32_t code, kind;
    };
    // Codes 0 to 3 and the same plus 16 share a kind, so 3 and 19 both give 3. One past either
    // group, 4 or 20, gives -1, as does a negative code.
    for (auto [code, expected] :
         {Code{0, 0}, {16, 0}, {3, 3}, {19, 3}, {18, 2}, {4, -1}, {20, -1}, {-1, -1}}) {
        plane.setColorSpace(given, code, 16);
        EXPECT_EQ(plane.colorSpaceKind, expected) << code;
    }
    EXPECT_FLOAT_EQ(plane.colorMatrix[8], 9.0f);
    plane.setColorSpace(nullptr, 0, 0);
    EXPECT_FLOAT_EQ(plane.colorMatrix[0], 0.0f) << "no matrix zeroes it";

    std::vector<int32_t> codes;
    int32_t code = 0;
    // The list has no separate count: the loop ends when colorSpaceAt returns false for an index
    // past the last entry.
    for (int32_t index = 0; VideoPlane::colorSpaceAt(index, &code); ++index) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 16, 1, 17, 2, 18, 3, 19}));
}

TEST(BufferedVideoPlaneRing, BuffersAreTakenAfterTheCurrentOneAndTheRingGrowsToTwentyFour) {
    PlaneTestView view;
    PlaneTestPlane plane(&view);
    std::vector<VideoFrameBuffer*> held;
    // Nothing is released in this loop, so every call has to add a buffer, and held[i] ends up
    // being the one in slot i.
    for (int32_t i = 0; i < BufferedVideoPlane::kMostBuffers; ++i) {
        VideoFrameBuffer* buffer = plane.acquireBuffer(32, 16);
        ASSERT_NE(buffer, nullptr) << i;
        held.push_back(buffer);
    }
    EXPECT_EQ(plane.bufferCount, 24);
    EXPECT_EQ(plane.acquireBuffer(32, 16), nullptr) << "a 25th buffer in use at once";
    EXPECT_EQ(plane.created, 24);

    EXPECT_TRUE(plane.selectBuffer(held[5]));
    EXPECT_EQ(plane.currentBuffer, 5);
    EXPECT_EQ(plane.framePending, 1);
    EXPECT_EQ(plane.frameWidth, 32) << "the frame takes the buffer's size";
    // Index -1 asks for the buffer after the current one, here slot 6 after 5. Other indices
    // outside the ring give null, as the end of this test checks.
    EXPECT_EQ(plane.bufferAt(-1), held[6]);
    // Slot 2 is released first, yet 9 comes back first: the search runs from slot 6 upwards and
    // reaches 2 only after wrapping past 23.
    plane.releaseBuffer(held[2]);
    plane.releaseBuffer(held[9]);
    EXPECT_EQ(plane.acquireBuffer(32, 16), held[9]) << "the search starts after the current buffer";
    EXPECT_EQ(plane.acquireBuffer(32, 16), held[2]) << "and wraps";
    EXPECT_EQ(plane.created, 24) << "free buffers of the size are kept";

    // Membership goes by identity, not size: this buffer matches the ring's 32 x 16 but is not in
    // it, and the refused selection leaves the current buffer alone.
    PlaneTestBuffer stranger(32, 16, true);
    EXPECT_FALSE(plane.selectBuffer(&stranger));
    EXPECT_EQ(plane.currentBuffer, 5);
    EXPECT_EQ(plane.bufferAt(24), nullptr);
    EXPECT_EQ(plane.bufferAt(-2), nullptr);
}

TEST(BufferedVideoPlaneRing, ANewSizeResizesOrRemakesBuffersAndUnusedOnesGo) {
    PlaneTestView view;
    PlaneTestPlane plane(&view);
    VideoFrameBuffer* first = plane.acquireBuffer(32, 16);
    VideoFrameBuffer* second = plane.acquireBuffer(32, 16);
    plane.releaseBuffer(first);
    // The second buffer is still in use, so the free first one is resized in place and keeps its
    // address.
    EXPECT_EQ(plane.acquireBuffer(64, 32), first) << "a resizable buffer takes the size";
    EXPECT_EQ(first->width(), 64);

    // The two existing buffers were made resizable and stay so, which is why the resize below
    // destroys nothing.
    plane.resizableBuffers = false;
    plane.releaseBuffer(second);
    plane.releaseBuffer(first);
    plane.resize(20, 10);
    EXPECT_EQ(plane.currentBuffer, -1);
    EXPECT_EQ(plane.frameWidth, 20);
    EXPECT_EQ(plane.bufferAt(0)->width(), 20);
    EXPECT_EQ(plane.bufferAt(1)->height(), 10);
    EXPECT_EQ(plane.destroyed, 0) << "the old buffers resized";

    // The flag has to be cleared on the buffers themselves. The resize that follows replaces both
    // objects, so first and second dangle from then on and must not be used again.
    plane.owned[0]->resizable = false;
    plane.owned[1]->resizable = false;
    plane.resize(40, 10);
    EXPECT_EQ(plane.destroyed, 2) << "buffers that cannot resize are made again";
    EXPECT_EQ(plane.bufferAt(0)->width(), 40);

    // With no current buffer the search starts at slot 0. Slot 1 stays free and is the only one
    // dropped, taking the count from 2 to 3.
    VideoFrameBuffer* kept = plane.acquireBuffer(40, 10);
    plane.releaseUnusedBuffers();
    EXPECT_EQ(plane.destroyed, 3);
    EXPECT_EQ(plane.bufferAt(0), kept) << "the one in use stays";
    EXPECT_EQ(plane.bufferAt(1), nullptr);
}

}  // namespace
