// BitmapData.draw and drawWithQuality over a writer movie on a transparent stage drawn
// into a premultiplied memory canvas: a scene drawn into a clear transparent bitmap gives
// the bytes the stage gives for the same scene under the same transform (both paint over
// what the canvas holds), a bitmap source goes through the same fill as a
// Bitmap showing it, the stage's next frame is the one it would have been without the
// draw, and the arguments are checked before a pixel changes.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayObject.h"
#include "base/geom/FixedArithmetic.h"
#include "base/jobs/BackgroundThreadManager.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/SpinLock.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "render/gpu/context/IGPUCompositing.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/api/TransparentScreen.h"
#include "tests/render/MemoryCanvas.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;
using render::BitmapDataCore;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
using Zunder::kFixedOne;

// A red rectangle with a black outline and a translucent green lens turned over it.
std::vector<uint8_t> sceneMovie() {
    sw::Shape rectangle = sw::solidShape(1, sw::Rgba{255, 0, 0, 255}, 40, sw::Rgba{0, 0, 0, 255});
    rectangle.path.moveTo(0, 0).lineTo(500, 0).lineTo(500, 380).lineTo(0, 380).lineTo(0, 0);
    sw::Shape lens = sw::solidShape(2, sw::Rgba{0, 200, 0, 160}, 30, sw::Rgba{0, 0, 255, 255});
    lens.path.moveTo(-300, 0).curveTo(0, -300, 300, 0).curveTo(0, 300, -300, 0);
    sw::PlaceObject first;
    first.depth = 1;
    first.characterId = 1;
    first.matrix = sw::Matrix{kFixedOne, 0, 0, kFixedOne, 130, 170};
    sw::PlaceObject second;
    second.depth = 2;
    second.characterId = 2;
    second.matrix =
        sw::Matrix{kFixedOne * 13 / 16, kFixedOne / 2, -kFixedOne / 2, kFixedOne * 13 / 16, 700, 500};
    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, kWidth * 20, 0, kHeight * 20};
    movie.frames.push_back(sw::Frame{
        std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, rectangle, lens, first, second}});
    return sw::writeMovie(movie);
}

class BitmapDataDrawTest : public PlayerStageWorld<> {
protected:
    void beforeStage() override {
        loadRootMovie(*this, *player, sceneMovie());
        player->displayList.updateStageMatrix(Zunder::SRECT{0, kWidth * 20, 0, kHeight * 20},
                                              {0, kWidth, 0, kHeight}, 2, coreplayer::DisplayList::kExactFit);
        player->displayList.transparent = 1;
        player->displayList.setGPUCompositor(&screen);
    }
    void TearDown() override {
        player->displayList.setGPUCompositor(nullptr);
        PlayerStageWorld::TearDown();
    }
    coreplayer::SObject* movieRoot() { return movieRootOf(player->displayList); }
    Atom scene() {
        if (!m_scene) m_scene = keep(placedScriptObject(*this, *player, movieRoot(), "Sprite"));
        return m_scene;
    }
    // Every stored pixel of the next stage frame, the whole stage redrawn.
    std::vector<uint32_t> stageFrame() {
        player->displayList.invalidateAll();
        player->displayList.render();
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) pixels.push_back(screen.word(x, y));
        return pixels;
    }
    Atom newBitmapData(int32_t width, int32_t height, bool transparent, uint32_t fill) {
        return keep(
            construct(definition("BitmapData", "vantor.display"),
                      {number(width), number(height), transparent ? kTrueAtom : kFalseAtom, number(fill)}));
    }
    Atom newMatrix(double a, double b, double c, double d, double tx, double ty) {
        return keep(construct(definition("Matrix", "vantor.geom"),
                              {number(a), number(b), number(c), number(d), number(tx), number(ty)}));
    }
    Atom newColorTransform(double redMultiplier, double alphaMultiplier, double redOffset,
                           double blueOffset) {
        return keep(construct(definition("ColorTransform", "vantor.geom"),
                              {number(redMultiplier), number(1), number(1), number(alphaMultiplier),
                               number(redOffset), number(0), number(blueOffset), number(0)}));
    }
    Atom newRectangle(double x, double y, double width, double height) {
        return keep(construct(definition("Rectangle", "vantor.geom"),
                              {number(x), number(y), number(width), number(height)}));
    }
    static BitmapDataCore& coreOf(Atom bitmapData) {
        return *static_cast<BitmapDataObject*>(atomObject(bitmapData))->sharedCore();
    }
    static std::vector<uint32_t> pixelsOf(Atom bitmapData) {
        BitmapDataCore& core = coreOf(bitmapData);
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < core.getHeight(); ++y)
            for (int32_t x = 0; x < core.getWidth(); ++x) pixels.push_back(core.getPixel32(x, y));
        return pixels;
    }
    // A transparent bitmap whose pixels differ in every channel, clear ones among them.
    Atom patternBitmap(int32_t width, int32_t height) {
        const Atom bitmap = newBitmapData(width, height, true, 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t alpha = (x + y) % 5 == 0      ? 0
                                       : (x * 7 + y * 3) % 2 ? 255
                                                             : uint32_t(60 + 9 * x);
                const uint32_t colour = alpha << 24 | uint32_t(31 * x + 3 * y) % 256 << 16 |
                                        uint32_t(17 * y + 40) % 256 << 8 | uint32_t(5 * x * y) % 256;
                call(bitmap, "setPixel32", {number(x), number(y), number(colour)});
            }
        return bitmap;
    }

    TransparentScreen screen{kWidth, kHeight};

private:
    Atom m_scene = 0;
};

// The scene drawn into a clear bitmap under a matrix, colour transform and clip gives,
// inside the clip, the bytes of the stage showing the scene under the same transform;
// outside the clip the bitmap stays clear.
TEST_F(BitmapDataDrawTest, TheSceneDrawnIntoABitmapIsTheStageRenderOfIt) {
    struct Case {
        const char* what;
        std::function<Atom()> matrix;
        std::function<Atom()> colorTransform;
        Zunder::SRECT clip;  // pixels
    };
    const Zunder::SRECT whole{0, kWidth, 0, kHeight};
    const Case cases[] = {
        {"the identity", [] { return kNullObjectAtom; }, [] { return kNullObjectAtom; }, whole},
        {"scaled and moved, clipped", [&] { return newMatrix(0.75, 0, 0, 1.25, 9, -4); },
         [] { return kNullObjectAtom; }, Zunder::SRECT{5, 50, 3, 40}},
        {"turned", [&] { return newMatrix(0.8, 0.6, -0.6, 0.8, 30, 0); }, [] { return kNullObjectAtom; },
         whole},
        {"tinted and faded", [] { return kNullObjectAtom; },
         [&] { return newColorTransform(0.5, 0.5, 40, 90); }, Zunder::SRECT{0, 40, 10, 48}},
    };
    const Atom transform = get(scene(), "transform");
    const Atom identity = newMatrix(1, 0, 0, 1, 0, 0);
    const Atom neutral = newColorTransform(1, 1, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Atom bitmap = newBitmapData(kWidth, kHeight, true, 0);
        const Zunder::SRECT& clip = c.clip;
        call(bitmap, "draw",
             {scene(), c.matrix(), c.colorTransform(), kNullObjectAtom,
              newRectangle(clip.xmin, clip.ymin, clip.xmax - clip.xmin, clip.ymax - clip.ymin)});
        const std::vector<uint32_t> drawn = storedPixelsOf(bitmap);

        const Atom matrix = c.matrix(), colours = c.colorTransform();
        set(transform, "matrix", matrix == kNullObjectAtom ? identity : matrix);
        set(transform, "colorTransform", colours == kNullObjectAtom ? neutral : colours);
        const std::vector<uint32_t> staged = stageFrame();
        set(transform, "matrix", identity);
        set(transform, "colorTransform", neutral);

        int32_t differing = 0, outsideWritten = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const size_t at = size_t(y) * kWidth + x;
                const bool inside = x >= clip.xmin && x < clip.xmax && y >= clip.ymin && y < clip.ymax;
                if (inside && drawn[at] != staged[at]) ++differing;
                if (!inside && drawn[at] != 0) ++outsideWritten;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(outsideWritten, 0);
        EXPECT_NE(drawn, std::vector<uint32_t>(drawn.size(), 0)) << "something was drawn";
    }
}

// drawWithQuality draws at the scale its quality names: "low" is the stage drawn
// without anti-aliasing, "16x16" the stage at sixteen sub-pixels a side.
TEST_F(BitmapDataDrawTest, AQualityDrawsAtItsOwnAntiAliasingScale) {
    struct Case {
        const char* quality;
        int32_t stageShift;
    };
    for (const Case c : {Case{"low", 0}, Case{"medium", 1}, Case{"16x16", 4}}) {
        SCOPED_TRACE(c.quality);
        const Atom bitmap = newBitmapData(kWidth, kHeight, true, 0);
        call(bitmap, "drawWithQuality",
             {scene(), kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, kNullObjectAtom, kFalseAtom,
              text(c.quality)});
        player->displayList.updateStageMatrix(Zunder::SRECT{0, kWidth * 20, 0, kHeight * 20},
                                              {0, kWidth, 0, kHeight}, c.stageShift,
                                              coreplayer::DisplayList::kExactFit);
        EXPECT_EQ(storedPixelsOf(bitmap), stageFrame());
    }
}

// The stage's frame after a draw is the frame before it, and the draw marks nothing of
// the stage dirty; drawing twice gives the same pixels.
TEST_F(BitmapDataDrawTest, ADrawLeavesTheStagesNextFrameAsItWas) {
    const std::vector<uint32_t> before = stageFrame();
    const Zunder::SPOINT insideRectangle{200, 220};
    coreplayer::SObject* hitBefore = player->displayList.hitTestPoint(insideRectangle, false);
    const Atom first = newBitmapData(kWidth / 2, kHeight / 2, true, 0);
    const Atom second = newBitmapData(kWidth / 2, kHeight / 2, true, 0);
    const Atom matrix = newMatrix(0.4, 0.1, -0.2, 0.6, 3, 2);
    const Atom tint = newColorTransform(0.2, 0.8, 10, 200);
    call(first, "draw", {scene(), matrix, tint, text("multiply")});
    EXPECT_EQ(player->displayList.stageSurface->dirtyCount, 0);
    call(second, "draw", {scene(), matrix, tint, text("multiply")});
    EXPECT_EQ(pixelsOf(first), pixelsOf(second));
    EXPECT_NE(pixelsOf(first), std::vector<uint32_t>(size_t(kWidth / 2 * kHeight / 2), 0));
    EXPECT_EQ(stageFrame(), before);
    ASSERT_NE(hitBefore, nullptr);
    EXPECT_EQ(player->displayList.hitTestPoint(insideRectangle, false), hitBefore);
}

// A bitmap source is drawn as a Bitmap showing it is: the same pixels under a matrix,
// colour transform and smoothing; an opaque one at the identity is copied exactly, and
// a bitmap drawn into itself reads its pixels as they were before the draw.
TEST_F(BitmapDataDrawTest, ABitmapSourceIsDrawnAsABitmapShowingIt) {
    const Atom source = patternBitmap(20, 14);
    const Atom shown = keep(construct(definition("Bitmap", "vantor.display"), {source}));
    const Atom matrix = newMatrix(1.5, 0.25, -0.5, 1.75, 7, 3);
    const Atom tint = newColorTransform(0.5, 0.75, 30, -20);
    for (bool smoothing : {false, true}) {
        SCOPED_TRACE(smoothing ? "smoothed" : "not smoothed");
        set(shown, "smoothing", smoothing ? kTrueAtom : kFalseAtom);
        const Atom fromBitmapData = newBitmapData(40, 36, true, 0x80204060);
        const Atom fromBitmap = newBitmapData(40, 36, true, 0x80204060);
        const Atom smooth = smoothing ? kTrueAtom : kFalseAtom;
        call(fromBitmapData, "draw", {source, matrix, tint, kNullObjectAtom, kNullObjectAtom, smooth});
        call(fromBitmap, "draw", {shown, matrix, tint, kNullObjectAtom, kNullObjectAtom, smooth});
        EXPECT_EQ(pixelsOf(fromBitmapData), pixelsOf(fromBitmap));
        EXPECT_NE(pixelsOf(fromBitmapData), pixelsOf(newBitmapData(40, 36, true, 0x80204060)));
    }

    const Atom opaque = newBitmapData(20, 14, false, 0);
    call(opaque, "copyPixels",
         {source, newRectangle(0, 0, 20, 14), keep(construct(definition("Point", "vantor.geom")))});
    const Atom copy = newBitmapData(20, 14, true, 0x12345678);
    call(copy, "draw", {opaque});
    EXPECT_EQ(pixelsOf(copy), pixelsOf(opaque));

    const Atom self = patternBitmap(20, 14);
    const Atom snapshot = keep(call(self, "clone"));
    const Atom expected = keep(call(self, "clone"));
    const Atom moved = newMatrix(1, 0, 0, 1, 3, 2);
    call(expected, "draw", {snapshot, moved});
    call(self, "draw", {self, moved});
    EXPECT_EQ(pixelsOf(self), pixelsOf(expected));
}

// Every refusal comes before a pixel changes: a disposed bitmap on either side is 2015,
// a source that is neither a bitmap nor a display object 2005, an unknown blend mode
// 2008, an unknown quality 2004, and content of another domain 2047.
TEST_F(BitmapDataDrawTest, EveryRefusalComesBeforeAPixelChanges) {
    const Atom bitmap = newBitmapData(8, 8, true, 0xFF00FF00);
    const Atom disposed = newBitmapData(4, 4, true, 0);
    call(disposed, "dispose");
    const Atom sprite = keep(construct(definition("Sprite", "vantor.display")));
    const RemoteSandboxes sandboxes = twoRemoteSandboxes(player.get());
    const Atom foreign = keep(construct(definition("Shape", "vantor.display")));
    static_cast<DisplayObject*>(atomObject(foreign))->setSecurityContext(sandboxes.owner);
    call(sprite, "addChild", {foreign});
    const Atom none = kNullObjectAtom;
    struct Case {
        const char* what;
        std::function<void()> body;
        int classId;
        int32_t errorId;
    };
    const Case cases[] = {
        {"into a disposed bitmap", [&] { call(disposed, "draw", {scene()}); }, Toplevel::kArgumentErrorClass,
         2015},
        {"from a disposed bitmap", [&] { call(bitmap, "draw", {disposed}); }, Toplevel::kArgumentErrorClass,
         2015},
        {"with quality after dispose",
         [&] {
             call(disposed, "drawWithQuality", {bitmap, none, none, none, none, kFalseAtom, text("high")});
         },
         Toplevel::kArgumentErrorClass, 2015},
        {"from null", [&] { call(bitmap, "draw", {none}); }, Toplevel::kArgumentErrorClass, 2005},
        {"with blend mode sideways",
         [&] {
             call(bitmap, "draw", {scene(), none, none, text("sideways")});
         },
         Toplevel::kArgumentErrorClass, 2008},
        {"with quality 3x3",
         [&] {
             call(bitmap, "drawWithQuality", {scene(), none, none, none, none, kFalseAtom, text("3x3")});
         },
         Toplevel::kArgumentErrorClass, 2004},
        {"another domain's child",
         [&] {
             asContentOf(*this, player.get(), 16, sandboxes.caller, [&] { call(bitmap, "draw", {sprite}); });
         },
         coreplayer::PlayerToplevel::kSecurityErrorClass, 2047},
    };
    const std::vector<uint32_t> before = pixelsOf(bitmap);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, c.classId) << error.message;
        EXPECT_EQ(error.errorId, c.errorId) << error.message;
    }
    EXPECT_EQ(pixelsOf(bitmap), before) << "no refused draw wrote a pixel";
    asContentOf(*this, player.get(), 16, sandboxes.owner, [&] { call(bitmap, "draw", {sprite}); });
}

// The pool of a banded run: the player's rasterizer and its bitmaps share rows with its
// workers when the player is given it, and run alone when it is taken away again.
class BitmapDataBandedDrawTest : public BitmapDataDrawTest {
protected:
    uint64_t jobsRunByPool() const {
        uint64_t jobs = 0;
        for (int32_t i = 0; i < Zunder::BackgroundThreadManager::kMaxWorkers; ++i)
            if (const Zunder::BackgroundThread* worker = pool.worker(i)) jobs += worker->jobsRun();
        return jobs;
    }
    // The stored pixels `paint` leaves in a new clear bitmap, with the pool's workers or
    // without; `bandsOnWorkers` gets the bands the workers ran.
    std::vector<uint32_t> paintedWith(bool banded, const std::function<void(Atom)>& paint,
                                      uint64_t& bandsOnWorkers) {
        player->useBackgroundThreads(banded ? &pool : nullptr);
        const Atom bitmap = newBitmapData(kBandedWidth, kBandedHeight, true, 0);
        const uint64_t before = jobsRunByPool();
        paint(bitmap);
        bandsOnWorkers = jobsRunByPool() - before;
        player->useBackgroundThreads(nullptr);
        return storedPixelsOf(bitmap);
    }

    static constexpr int32_t kBandedWidth = 230, kBandedHeight = 190;
    // The pool has the workers of a machine of as many processors as it may use, however
    // few the test run may use; the system's count comes back once the pool is gone.
    struct PoolProcessors {
        PoolProcessors() { Zunder::setPlatformProcessorCount(Zunder::BackgroundThreadManager::kMaxWorkers); }
        ~PoolProcessors() { Zunder::setPlatformProcessorCount(0); }
    } processors;
    Zunder::SpinLock acquisition;
    Zunder::BackgroundThreadManager pool{acquisition};
};

// A draw of the scene (shapes under a turned matrix, a colour transform and a blend
// mode, and a bitmap under a smoothed matrix) and perlinNoise give the same bytes cut
// into bands for the workers as on the calling thread alone, and the workers did run
// bands of them.
TEST_F(BitmapDataBandedDrawTest, BandsOnTheWorkersGiveTheBytesOfTheCallerAlone) {
    if (pool.disabled()) GTEST_SKIP() << "no background workers on a single processor";
    struct Case {
        const char* what;
        std::function<void(Atom)> paint;
    };
    const Atom source = patternBitmap(20, 14);
    const Case cases[] = {
        {"the scene",
         [&](Atom bitmap) {
             call(bitmap, "draw",
                  {scene(), newMatrix(2.9, 1.2, -1.1, 3.1, 60, -20), newColorTransform(0.75, 0.8, 20, 40),
                   text("multiply")});
         }},
        {"the scene at 16x16",
         [&](Atom bitmap) {
             call(bitmap, "drawWithQuality",
                  {scene(), newMatrix(3.3, 0, 0, 3.6, 5, 9), kNullObjectAtom, kNullObjectAtom,
                   kNullObjectAtom, kFalseAtom, text("16x16")});
         }},
        {"a bitmap, smoothed",
         [&](Atom bitmap) {
             call(bitmap, "draw",
                  {source, newMatrix(9.5, 2, -3, 11, 30, 4), kNullObjectAtom, kNullObjectAtom,
                   kNullObjectAtom, kTrueAtom});
         }},
        {"perlinNoise",
         [&](Atom bitmap) {
             call(bitmap, "perlinNoise",
                  {number(41), number(23.5), number(3), number(9), kTrueAtom, kTrueAtom, number(15),
                   kFalseAtom});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t bands = 0;
        const std::vector<uint32_t> alone = paintedWith(false, c.paint, bands);
        EXPECT_EQ(bands, 0u);
        EXPECT_NE(alone, std::vector<uint32_t>(alone.size(), 0)) << "something was painted";
        const std::vector<uint32_t> banded = paintedWith(true, c.paint, bands);
        EXPECT_GT(bands, 1u) << "more than one band ran on a worker";
        EXPECT_EQ(banded, alone);
    }
}

}  // namespace
}  // namespace Quenvar
