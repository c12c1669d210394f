// The stage video plane of the GL display contexts on Mesa, read back from the drawable:
// a 4:2:0 frame of the ring drawn through the plane's colour matrix over its landing
// rectangle, the sink's pictures drawn over it, a direct-mode present showing the
// plane where the stage is transparent, frame sources that prepare nothing or fail,
// and what a plane without a current frame, a restore or a destroyed plane leave.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/GLES2DirectDisplayContext.h"
#include "render/gpu/context/GLES2GPUDisplayContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/programs/QuadProgramCache.h"
#include "render/gpu/textures/GLDrawTargetTexture.h"
#include "render/gpu/textures/GLScreenTexture.h"
#include "render/gpu/video/GLStageVideoPlane.h"
#include "render/gpu/video/PlaneTexture.h"
#include "tests/gpu/ModeDisplayWorld.h"

namespace {

using render::GLStageVideoPlane;
using render::GLVideoFrameBuffer;
using render::VideoFrameSink;
using Zunder::SRECT;

// Wider and taller than the viewport, which leaves 8 columns free on each side and 4 rows above
// and below.
constexpr int32_t kPlaneStageWidth = 48;
constexpr int32_t kPlaneStageHeight = 24;
// Opaque blue as ARGB; it has to match the glClearColor in drawPlanes, because pixels beside the
// plane are compared with it exactly.
constexpr uint32_t kPlaneClear = 0xFF0000FF;
// The plane's viewport: 32 x 16 view pixels for a 16 x 8 frame.
constexpr SRECT kPlaneViewport{8, 40, 4, 20};
// Three different values, so mixing up the planes would change the colour.
constexpr uint8_t kLuma = 120, kU = 100, kV = 160;

// The base depends on the template parameter, so its members are not found by their bare names:
// the using lines bring in three of them, and other calls go through this->.
template <typename Display>
struct PlaneWorldOf : gputest::ModeDisplayWorld<Display> {
    using gputest::ModeDisplayWorld<Display>::display;
    using gputest::ModeDisplayWorld<Display>::width;
    using gputest::ModeDisplayWorld<Display>::height;
    PlaneWorldOf() : gputest::ModeDisplayWorld<Display>(kPlaneStageWidth, kPlaneStageHeight) {}

    // A stage video plane of the display context, set in its slot, whose current frame is
    // a 16 x 8 frame of one YUV colour.
    GLStageVideoPlane* makePlaneWithFrame() {
        // The factory returns the base type; release and the cast move ownership into plane
        // without a moment in which two pointers own it.
        std::unique_ptr<render::VideoPlane> made = display->createStageVideoPlane();
        plane.reset(static_cast<GLStageVideoPlane*>(made.release()));
        plane->setViewport(kPlaneViewport);
        // The buffer belongs to the plane's ring, so it is neither kept nor freed here. When there
        // is none, the caller gets null and asserts on it.
        auto* frame = static_cast<GLVideoFrameBuffer*>(plane->acquireBuffer(16, 8));
        if (!frame) return nullptr;
        // In 4:2:0 each chroma plane has half the width and half the height: 128 luma samples, but
        // 32 each of U and V.
        std::vector<uint8_t> y(16 * 8, kLuma), u(8 * 4, kU), v(8 * 4, kV);
        render::VideoFrameRows rows;
        rows.y = y.data();
        rows.u = u.data();
        rows.v = v.data();
        // The samples are written between lock and unlock, and the frame is made current only once
        // it is complete.
        frame->lockForWriting(0);
        frame->planes().writeYUV(rows, 0, 8, 16, 8);
        frame->unlock();
        plane->selectBuffer(frame);
        // The slot holds a plain pointer while plane keeps the ownership, so the plane must be
        // destroyed or taken out of the slot before the pointer goes stale.
        display->setPlane(plane.get(), 0);
        return plane.get();
    }
    // The drawable cleared blue, then the planes drawn.
    std::vector<uint32_t> drawPlanes(bool* drew = nullptr) {
        // Framebuffer 0 is the drawable itself, so the planes can be read back without a present.
        display->bindFramebuffer(0);
        display->setViewport(SRECT{0, width, 0, height}, 1.0f);
        this->gl().glClearColor(0, 0, 1, 1);
        this->gl().glClear(GL_COLOR_BUFFER_BIT);
        // Kept apart from the pixels, because a plane can count as drawn and still paint nothing.
        const bool drawn = display->drawPlanes();
        if (drew) *drew = drawn;
        return this->readDrawable();
    }
    uint32_t at(const std::vector<uint32_t>& shown, int32_t x, int32_t y) const {
        return shown[size_t(y * width + x)];
    }

    // A member of the derived struct, so it is destroyed before the display context in the base,
    // whose slot may still point at it.
    std::unique_ptr<GLStageVideoPlane> plane;
};

using PlaneWorld = PlaneWorldOf<render::GLES2DirectDisplayContext>;

class GLStageVideoPlaneOnMesa : public ::testing::Test {
protected:
    // A missing EGL context skips; a display context that fails on a working one is an error.
    void SetUp() override {
        if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
        ASSERT_TRUE(world.ready);
    }
    PlaneWorld world;
};

// The colour the two-plane program makes of the samples: luma less 16/256, chroma
// centred on 0.5, through BT.601's video-range conversion.
uint32_t planeExpectedRGB(uint8_t luma, uint8_t u, uint8_t v) {
    // For 120, 100, 160 this gives y = 0.4081, cb = -0.1078 and cr = 0.1275, which come out as red
    // 173, green 106 and blue 66.
    const double y = luma / 255.0 - 16.0 / 256.0, cb = u / 255.0 - 0.5, cr = v / 255.0 - 0.5;
    // Clamped before rounding, so a colour outside the RGB range stays within its byte and does
    // not spill into the next one.
    auto byte = [](double value) { return uint32_t(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    return byte(1.164383 * y + 1.596027 * cr) << 16 |
           byte(1.164383 * y - 0.812967 * cr - 0.391762 * cb) << 8 | byte(1.164383 * y + 2.01723 * cb);
}

// Compares the three colour bytes and ignores alpha. The differences are taken as int, since
// unsigned ones would wrap below zero.
bool planeNear(uint32_t shown, uint32_t rgb, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((shown >> shift) & 255) - int((rgb >> shift) & 255)) > tolerance) return false;
    return true;
}

// The maxima are left out: kPlaneViewport holds columns 8 to 39 and rows 4 to 19.
bool planeInside(const SRECT& rect, int32_t x, int32_t y) {
    return x >= rect.xmin && x < rect.xmax && y >= rect.ymin && y < rect.ymax;
}

TEST_F(GLStageVideoPlaneOnMesa, TheCurrentFrameFillsTheLandingRectangleInItsColours) {
    GLStageVideoPlane* plane = world.makePlaneWithFrame();
    ASSERT_NE(plane, nullptr);
    EXPECT_TRUE(world.display->hasVisiblePlanes());
    EXPECT_EQ(plane->frameWidth, 16) << "selecting the frame took its size";
    // Selecting the frame marks it as waiting, and the draw below takes the mark away.
    EXPECT_EQ(plane->framePending, 1);
    ASSERT_TRUE(plane->lastResult);
    bool drew = false;
    const std::vector<uint32_t> shown = world.drawPlanes(&drew);
    EXPECT_TRUE(drew);
    EXPECT_EQ(plane->framePending, 0) << "drawn";
    const uint32_t expected = planeExpectedRGB(kLuma, kU, kV);
    // Video pixels may be off by 2 per channel, as the shader rounds differently from the doubles
    // here; the border was only cleared and must match exactly.
    for (int32_t y = 0; y < kPlaneStageHeight; ++y)
        for (int32_t x = 0; x < kPlaneStageWidth; ++x) {
            const uint32_t pixel = world.at(shown, x, y);
            if (planeInside(kPlaneViewport, x, y))
                ASSERT_TRUE(planeNear(pixel, expected, 2)) << x << ", " << y << std::hex << ": " << pixel;
            else
                ASSERT_EQ(pixel, kPlaneClear) << x << ", " << y;
        }
    EXPECT_TRUE(world.display->noGLErrorPending());
}

TEST_F(GLStageVideoPlaneOnMesa, TheSinksPicturesAreDrawnOverTheFrameWhereItLanded) {
    GLStageVideoPlane* plane = world.makePlaneWithFrame();
    ASSERT_NE(plane, nullptr);
    VideoFrameSink& sink = plane->getFrameSink();
    sink.setSize(4, 4);
    size_t rowBytes = 0;
    // beginFrame sets rowBytes through the reference; 4 pixels of 4 bytes make 16.
    uint8_t* pixels = sink.beginFrame(SRECT{0, 4, 0, 4}, rowBytes);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(rowBytes, 16u);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            // Steps by the row size that the sink gave, not by one computed from the width.
            uint8_t* p = pixels + size_t(y) * rowBytes + size_t(x) * 4;
            // B, G, R, A: opaque (30, 200, 10) on the left half, transparent on the right.
            const bool opaque = x < 2;
            p[0] = opaque ? 10 : 0;
            p[1] = opaque ? 200 : 0;
            p[2] = opaque ? 30 : 0;
            p[3] = opaque ? 255 : 0;
        }
    // The destination counts view pixels from the plane's corner and is not enlarged with the
    // frame, which is shown at twice its size. The picture stays 4 pixels wide, and each half
    // covers 2 columns.
    const SRECT source{0, 4, 0, 4}, destination{2, 6, 2, 6};
    sink.commitFrame(1, &source, &destination);

    std::vector<uint32_t> shown = world.drawPlanes();
    const uint32_t video = planeExpectedRGB(kLuma, kU, kV);
    // The picture lands at the plane's top left (8, 4) plus (2, 2).
    const SRECT opaquePart{10, 12, 6, 10}, clearPart{12, 14, 6, 10};
    // Walks the viewport only; around the picture and under its transparent half the video must
    // show unchanged.
    for (int32_t y = 4; y < 20; ++y)
        for (int32_t x = 8; x < 40; ++x) {
            const uint32_t pixel = world.at(shown, x, y);
            if (planeInside(opaquePart, x, y))
                ASSERT_TRUE(planeNear(pixel, 0x1EC80A, 1)) << x << ", " << y << std::hex << ": " << pixel;
            else
                ASSERT_TRUE(planeNear(pixel, video, 2))
                    << x << ", " << y << (planeInside(clearPart, x, y) ? " (transparent picture)" : "");
        }
    // The draw made the texture, so there is a name for the restore below to forget.
    const GLuint texture = sink.currentSlot().texture;
    EXPECT_NE(texture, 0u);

    EXPECT_TRUE(plane->restore());
    EXPECT_EQ(sink.currentSlot().texture, 0u) << "a restore forgets names of the old context";
    EXPECT_TRUE(sink.currentSlot().textureStale);
    // No new picture was committed, so the colour has to come from pixels that the sink kept
    // through the restore.
    shown = world.drawPlanes();
    EXPECT_TRUE(planeNear(world.at(shown, 10, 6), 0x1EC80A, 1)) << "made again at the next draw";

    // Takes the committed rectangles away, after which the pixel that was covered shows the video
    // again.
    sink.clear();
    shown = world.drawPlanes();
    EXPECT_TRUE(planeNear(world.at(shown, 10, 6), video, 2))
        << "no committed rectangles draw nothing over it";
    EXPECT_TRUE(world.display->noGLErrorPending());
}

TEST_F(GLStageVideoPlaneOnMesa, ADirectModePresentShowsThePlaneWhereTheStageIsTransparent) {
    ASSERT_NE(world.makePlaneWithFrame(), nullptr);
    render::Canvas& canvas = *world.display->getCanvas();
    const SRECT whole{0, kPlaneStageWidth, 0, kPlaneStageHeight};
    ASSERT_TRUE(canvas.lock(&whole, 0));
    for (int32_t y = 0; y < kPlaneStageHeight; ++y)
        for (int32_t x = 0; x < kPlaneStageWidth; ++x) {
            // Opaque white on the left third, transparent elsewhere.
            uint8_t* p = canvas.getPixelAddress(x, y);
            ASSERT_NE(p, nullptr);
            // All four bytes are equal, so the byte order of the canvas does not matter: 255 is
            // opaque white and 0 is fully transparent.
            std::fill(p, p + 4, uint8_t(x < 16 ? 255 : 0));
        }
    // The canvas is unlocked before the present that shows its pixels.
    canvas.unlock(0);
    world.display->present(0);
    const std::vector<uint32_t> shown = world.readDrawable();
    const uint32_t video = planeExpectedRGB(kLuma, kU, kV);
    // Column 4 is left of the plane, 12 is in the plane but under the white third, and 20 is in
    // the plane where the stage is transparent. Alpha is masked out, as only the colour is of
    // interest.
    EXPECT_EQ(world.at(shown, 4, 10) & 0xFFFFFF, 0xFFFFFFu) << "the stage";
    EXPECT_EQ(world.at(shown, 12, 10) & 0xFFFFFF, 0xFFFFFFu) << "the stage over the plane";
    EXPECT_TRUE(planeNear(world.at(shown, 20, 10), video, 2)) << std::hex << world.at(shown, 20, 10);
    // The last column and row of the viewport, which shows that the plane reaches its far corner.
    EXPECT_TRUE(planeNear(world.at(shown, 39, 19), video, 2));
    EXPECT_FALSE(planeNear(world.at(shown, 44, 10), video, 8)) << "beside it";
}

TEST_F(GLStageVideoPlaneOnMesa, APlaneWithoutACurrentFrameOrWhoseFrameShowsNothingDrawsNothing) {
    GLStageVideoPlane* plane = world.makePlaneWithFrame();
    ASSERT_NE(plane, nullptr);
    plane->currentBuffer = 7;  // outside the ring of two
    EXPECT_EQ(plane->getTexture(), nullptr);
    EXPECT_EQ(plane->currentVideoWidth(), 0);
    // Starts as true, so the false must have been written by the draw.
    bool drew = true;
    std::vector<uint32_t> shown = world.drawPlanes(&drew);
    EXPECT_FALSE(drew);
    EXPECT_EQ(world.at(shown, 20, 10), kPlaneClear);

    // Back to a valid buffer, so the viewport alone keeps the next draw from showing anything.
    plane->currentBuffer = 0;
    // Columns 100 to 139 lie wholly to the right of a view 48 wide.
    plane->setViewport(SRECT{100, 140, 4, 20});
    EXPECT_FALSE(plane->update(false, true));
    shown = world.drawPlanes(&drew);
    EXPECT_FALSE(drew) << "the viewport is off the view";
    plane->visible = 0;
    EXPECT_FALSE(world.display->hasVisiblePlanes());

    // Destroyed while the display context lives, the plane has to empty its slot and lower the
    // count, or the next draw would follow a dangling pointer.
    world.plane.reset();
    EXPECT_EQ(world.display->stageVideoPlane(), nullptr) << "a destroyed plane leaves its slot";
    EXPECT_EQ(world.display->videoPlanesSet, 0u);
}

// In the GPU mode the planes are composed over each region the drawing context drew.
TEST(GLStageVideoPlaneGPUModeOnMesa, AComposedRegionDrawsThePlaneOverTheStage) {
    PlaneWorldOf<render::GLES2GPUDisplayContext> world;
    if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
    ASSERT_TRUE(world.ready);
    render::GLDrawContext* gpu = world.display->gpuRenderInterface();
    ASSERT_NE(gpu, nullptr);
    const SRECT whole{0, kPlaneStageWidth, 0, kPlaneStageHeight};
    // Opens the render that stays open until endRender, with the whole stage cleared to red.
    ASSERT_TRUE(gpu->beginRenderCleared(world.display->stageSurface(), &whole, 1, 0xFFFF0000));
    // Composing with an empty slot must pass without creating a plane or disturbing the open
    // render.
    world.display->composeRegion();
    EXPECT_EQ(world.display->stageVideoPlane(), nullptr);
    // The frame is uploaded in the middle of the render, so its GL calls fall between those of the
    // drawing context.
    ASSERT_NE(world.makePlaneWithFrame(), nullptr);
    world.display->composeRegion();
    // Drawn after the planes have used GL for themselves: the green arrives only if the drawing
    // context can carry on from the state they leave.
    gpu->fillRect(SRECT{0, 4, 0, 4}, 0xFF00FF00);
    gpu->endRender(world.display->stageSurface());
    world.display->present(0);
    const std::vector<uint32_t> shown = world.readDrawable();
    EXPECT_TRUE(planeNear(world.at(shown, 20, 10), planeExpectedRGB(kLuma, kU, kV), 2))
        << std::hex << world.at(shown, 20, 10);
    EXPECT_EQ(world.at(shown, 44, 10), 0xFFFF0000u) << "the stage's clear beside the plane";
    EXPECT_EQ(world.at(shown, 1, 1), 0xFF00FF00u) << "the drawing context draws on after the planes";
    EXPECT_TRUE(world.display->noGLErrorPending());
}

// A frame texture of the RGBA layout, drawn for a plane whose pictures a frame source
// makes at draw time.
class PlaneSourceTexture final : public render::PlaneTexture {
public:
    // Takes over the texture, which then lives as long as this wrapper.
    explicit PlaneSourceTexture(std::unique_ptr<render::GLVideoTexture> texture)
        : texture(std::move(texture)) {}
    // The next four methods pass straight through to the video texture, so the plane is drawn with
    // the program and the scale of the texture's own layout.
    int32_t quadProgramKind() override { return texture->quadProgramKind(); }
    const float* planeTexCoordScale() override { return texture->texCoordScale(); }
    bool bindPlanes(uint32_t unitBase) override { return texture->bind(unitBase, 0); }
    void unbindPlanes(uint32_t unitBase) override { texture->unbind(nullptr, unitBase); }
    // Keeps every rectangle it is told of, so a test can count the draws as well as see where they
    // landed.
    void planeDrawn(const SRECT& destRect) override { landed.push_back(destRect); }

    std::unique_ptr<render::GLVideoTexture> texture;
    std::vector<SRECT> landed;
};

class PlaneSource final : public render::PlaneFrameSource {
public:
    int32_t prepareFrame(const SRECT& dest, const SRECT& source, const float* matrix,
                         float lumaOffset) override {
        // Counts before answering, so calls that lead to no drawing are counted too.
        ++prepared;
        preparedDest = dest;
        preparedLuma = lumaOffset;
        return answer;
    }
    render::PlaneTexture* frameTexture() override { return texture; }

    int32_t answer = 1;
    int prepared = 0;
    SRECT preparedDest;
    // Starts at a value the test does not expect, so a call that never came is noticed.
    float preparedLuma = -1;
    render::PlaneTexture* texture = nullptr;
};

// The least a VideoPlane needs to be drawn: no flags, nothing to do when its rectangles change,
// and a source that supplies the frames.
class PlaneWithSource final : public render::VideoPlane {
public:
    using VideoPlane::VideoPlane;
    uint32_t getPlaneFlags(const SRECT*, const SRECT*, bool) override { return 0; }
    void onRectsChanged() override {}
    render::PlaneFrameSource* frameSource() override { return &source; }
    PlaneSource source;
};

TEST_F(GLStageVideoPlaneOnMesa, AFrameSourceThatPreparesNothingLeavesTheFrameUndrawn) {
    std::unique_ptr<render::GLVideoTexture> rgba =
        world.display->createVideoTexture(2, 2, render::GLES2DisplayContext::kVideoSurface);
    ASSERT_NE(rgba, nullptr);
    ASSERT_TRUE(rgba->setLayout(render::GLVideoTexture::kLayoutRGBA));
    // Four pixels of three bytes in rows of 6, all (200, 40, 10), so filtering cannot change the
    // colour when the texture is stretched.
    const uint8_t pixels[2 * 2 * 3] = {200, 40, 10, 200, 40, 10, 200, 40, 10, 200, 40, 10};
    rgba->writeRGB(pixels, 6, false);
    // rgba is empty from here on; the texture is reached through the wrapper.
    PlaneSourceTexture texture(std::move(rgba));
    PlaneWithSource plane(&world.view);
    // The source only borrows the wrapper, which is declared before the plane and so outlives it.
    plane.source.texture = &texture;
    plane.destRect = SRECT{4, 12, 2, 10};
    plane.sourceRect = SRECT{0, 2, 0, 2};
    // Set once, ahead of the loop. The second and third draws start with nothing pending and still
    // ask the source for a frame.
    plane.framePending = 1;
    world.display->setPlane(&plane, 0);
    plane.lastResult = true;

    struct Case {
        int32_t answer;
        bool drawn;
        bool painted;
    };
    // An answer of 0 counts as drawn but paints nothing, -1 makes the draw report failure, and 1
    // paints the frame. The sampled pixel (6, 4) lies inside the destination.
    for (auto [answer, drawn, painted] : {Case{0, true, false}, {-1, false, false}, {1, true, true}}) {
        plane.source.answer = answer;
        bool drew = false;
        const std::vector<uint32_t> shown = world.drawPlanes(&drew);
        EXPECT_EQ(drew, drawn) << answer;
        EXPECT_EQ(plane.framePending, 0) << answer;
        if (painted)
            EXPECT_TRUE(planeNear(world.at(shown, 6, 4), 0xC8280A, 1))
                << "an RGB frame in its own colours: " << std::hex << world.at(shown, 6, 4);
        else
            EXPECT_EQ(world.at(shown, 6, 4), kPlaneClear) << answer;
    }
    // The source was asked in all three rounds, whatever it answered.
    EXPECT_EQ(plane.source.prepared, 3);
    EXPECT_EQ(plane.source.preparedDest.xmin, 4);
    EXPECT_FLOAT_EQ(plane.source.preparedLuma, 16.0f) << "the plane's black level";
    // Only the round that painted reports a landing; the answers 0 and -1 leave no entry.
    ASSERT_EQ(texture.landed.size(), 1u) << "told where it landed once drawn";
    EXPECT_EQ(texture.landed[0].xmax, 12);
    // The plane is a local and the display context outlives it, so the slot is emptied before the
    // plane goes.
    world.display->setPlane(nullptr, 0);
}

}  // namespace
