// An opaque stage leaves holes in its background where something lies under it: the
// layer of its Stage3D while a configured context shows there, and the landing
// rectangle of a stage video plane with a picture. The stage view draws into a memory
// display context one pixel per stage pixel; its present composes the video planes
// under the stage. What the display list draws still covers a hole, and a hole that
// moves or closes is painted over again, even in a frame where nothing else changed.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "api/display3D/Stage3DObject.h"
#include "api/media/StageVideoObject.h"
#include "display/list/DisplayList.h"
#include "render/gpu/video/MemoryVideoPlane.h"
#include "tests/api/Stage3DWorld.h"
#include "tests/api/StageVideoWorld.h"

namespace Quenvar {
namespace {

constexpr uint32_t kBackground = 0x336699;
constexpr uint32_t kOpaqueBackground = 0xFF000000u | kBackground;
constexpr uint32_t kTransparent = 0;
constexpr uint32_t kSquareColour = 0xFFFF0000u;
constexpr uint32_t kPictureColour = 0xFF00FF00u;

// A platform player whose host may composite the stage itself.
class HoleHostPlayer final : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    bool hostDrawsTransparent() override { return hostComposites; }
    bool hostComposites = false;
};

class StageBackgroundHolesTest : public StageVideoWorld<HoleHostPlayer> {
protected:
    void beforeStage() override {
        StageVideoWorld<HoleHostPlayer>::beforeStage();
        auto owned = std::make_unique<Stage3DPlatform>();
        platform = owned.get();
        player->setComponentFactory(std::move(owned));
        player->displayList.transparent = 0;
        player->displayList.setBackgroundColor(kBackground, -1);
    }
    Atom stage3D() { return get(get(stage, "stage3Ds"), "0"); }
    // A context of the stage's Stage3D whose back buffer is `width` x `height`.
    Atom configuredContext(int32_t width, int32_t height) {
        const Atom target = stage3D();
        call(target, "addEventListener", {text("context3DCreate"), listeners->listener("describer")});
        call(target, "requestContext3D", {text("auto"), text("baseline")});
        static_cast<Stage3DObject*>(atomObject(target))->createPendingContext(view);
        const Atom context = get(target, "context3D");
        EXPECT_TRUE(isObjectAtom(context));
        call(context, "configureBackBuffer", {intToAtom(width), intToAtom(height), intToAtom(0), kTrueAtom});
        return context;
    }
    void drawSquare(int32_t x, int32_t y, int32_t side) {
        const Atom shape = keep(construct(definition("Shape", "vantor.display")));
        const Atom graphics = get(shape, "graphics");
        call(graphics, "beginFill", {intToAtom(int32_t(kSquareColour & 0xFFFFFF))});
        call(graphics, "drawRect", {intToAtom(x), intToAtom(y), intToAtom(side), intToAtom(side)});
        call(stage, "addChild", {shape});
    }
    // The frame the view puts on screen after a render.
    uint32_t shownAt(int32_t x, int32_t y) const { return display()->presentedAt(x, y); }
    // Whether the frame shows `inside` exactly within the rectangle and the background
    // everywhere else.
    ::testing::AssertionResult showsOnly(const Zunder::SRECT& area, uint32_t inside) const {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool in = x >= area.xmin && x < area.xmax && y >= area.ymin && y < area.ymax;
                const uint32_t expected = in ? inside : kOpaqueBackground;
                if (shownAt(x, y) != expected)
                    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") shows " << std::hex
                                                         << shownAt(x, y) << ", not " << expected;
            }
        return ::testing::AssertionSuccess();
    }

    Stage3DPlatform* platform = nullptr;
};

TEST_F(StageBackgroundHolesTest, AnOpaqueStageWithoutLayersPaintsItsWholeBackground) {
    view->render();
    ASSERT_NE(display(), nullptr);
    EXPECT_TRUE(showsOnly(Zunder::SRECT{0, 0, 0, 0}, kTransparent));
    EXPECT_EQ(player->displayList.backgroundHoleCount, 0);
}

TEST_F(StageBackgroundHolesTest, TheStage3DLayerIsLeftTransparentWhileTheTreeStillCoversIt) {
    const Atom target = stage3D();
    set(target, "x", number(8));
    set(target, "y", number(4));
    configuredContext(32, 32);
    drawSquare(36, 30, 4);
    view->render();
    ASSERT_NE(display(), nullptr);
    EXPECT_EQ(shownAt(8, 4), kTransparent);
    EXPECT_EQ(shownAt(38, 32), kSquareColour) << "the square over the layer's corner is drawn";
    EXPECT_EQ(shownAt(35, 35), kTransparent);
    EXPECT_EQ(shownAt(7, 4), kOpaqueBackground);
    EXPECT_EQ(shownAt(8, 3), kOpaqueBackground);
    EXPECT_EQ(shownAt(40, 10), kOpaqueBackground);
    EXPECT_EQ(shownAt(10, 36), kOpaqueBackground);
}

// Each change of the layer is seen at the next frame, with nothing else dirty.
TEST_F(StageBackgroundHolesTest, AHoleFollowsTheLayerAndClosesWithIt) {
    const Atom target = stage3D();
    const Atom context = configuredContext(32, 32);
    view->render();
    ASSERT_NE(display(), nullptr);
    EXPECT_TRUE(showsOnly(Zunder::SRECT{0, 32, 0, 32}, kTransparent));

    set(target, "x", number(20));
    set(target, "y", number(10));
    view->render();
    EXPECT_TRUE(showsOnly(Zunder::SRECT{20, 52, 10, 42}, kTransparent)) << "moved";

    call(context, "configureBackBuffer", {intToAtom(40), intToAtom(32), intToAtom(0), kTrueAtom});
    view->render();
    EXPECT_TRUE(showsOnly(Zunder::SRECT{20, 60, 10, 42}, kTransparent)) << "a wider back buffer";

    set(target, "x", number(48));
    set(target, "y", number(-20));
    view->render();
    EXPECT_TRUE(showsOnly(Zunder::SRECT{48, 64, 0, 12}, kTransparent)) << "partly off the stage";

    set(target, "x", number(20));
    set(target, "y", number(10));
    set(target, "visible", kFalseAtom);
    view->render();
    EXPECT_TRUE(showsOnly(Zunder::SRECT{0, 0, 0, 0}, kTransparent)) << "hidden";

    set(target, "visible", kTrueAtom);
    view->render();
    EXPECT_TRUE(showsOnly(Zunder::SRECT{20, 60, 10, 42}, kTransparent)) << "shown again";

    call(context, "dispose");
    view->render();
    EXPECT_TRUE(showsOnly(Zunder::SRECT{0, 0, 0, 0}, kTransparent)) << "disposed";
}

TEST_F(StageBackgroundHolesTest, AStageVideoPictureShowsThroughAnOpaqueStageInItsViewport) {
    const Atom video = firstStageVideo();
    set(video, "viewPort", rectangle(16, 8, 24, 20));
    auto* plane =
        dynamic_cast<render::MemoryVideoPlane*>(static_cast<StageVideoObject*>(atomObject(video))->plane());
    ASSERT_NE(plane, nullptr);
    const std::vector<uint32_t> picture(size_t(12 * 10), kPictureColour);
    plane->takePicture(picture.data(), 12, 10);
    view->render();
    view->render();
    ASSERT_NE(display(), nullptr);
    EXPECT_TRUE(showsOnly(Zunder::SRECT{16, 40, 8, 28}, kPictureColour));
}

// The Stage3D layer's hole in device pixels: its corner goes through the stage matrix
// and its size is the back buffer's; full screen with a source rectangle, the layer lies
// on the screen (the view's pixels over the contents scale) and is mapped back through
// the source's letterboxed fit into it, edges rounded outwards.
TEST_F(StageBackgroundHolesTest, TheStage3DHoleFollowsTheStageLayoutAndTheFullScreenSource) {
    struct Case {
        const char* what;
        Zunder::SRECT movie;  // pixels
        uint32_t scaleMode;
        bool fullScreen;
        Zunder::SRECT source;  // empty: no full-screen source rectangle
        float contentsScale;
        Zunder::SRECT hole;
    };
    constexpr uint32_t fit = coreplayer::DisplayList::kExactFit, all = coreplayer::DisplayList::kShowAll,
                       unscaled = coreplayer::DisplayList::kNoScale;
    constexpr int32_t E = Zunder::SRECT::kEmpty;
    const Zunder::SRECT none{E, E, E, E}, whole{0, 64, 0, 48};
    // clang-format off
    const Case cases[] = {
        {"one stage pixel a device pixel",         whole,          fit,      false, none,           1, {8, 40, 4, 36}},
        {"half size shown whole: corner scales",   {0, 32, 0, 24}, all,      false, none,           1, {16, 48, 8, 40}},
        {"a narrow stage shown whole is centred",  {0, 32, 0, 48}, all,      false, none,           1, {24, 56, 4, 36}},
        {"unscaled, centred",                      {0, 32, 0, 24}, unscaled, false, none,           1, {24, 56, 16, 48}},
        {"full screen without a source",           whole,          fit,      true,  none,           1, {8, 40, 4, 36}},
        {"a source of the screen's shape",         whole,          fit,      true,  {0, 32, 0, 24}, 1, {4, 20, 2, 18}},
        {"a square source, bars left and right",   whole,          fit,      true,  {0, 32, 0, 32}, 1, {0, 22, 2, 24}},
        {"a wide source, bars above and below",    whole,          fit,      true,  {0, 64, 0, 16}, 1, {8, 40, -12, 20}},
        {"two pixels a point: half the screen",    whole,          fit,      true,  {0, 32, 0, 24}, 2, {8, 40, 4, 36}},
        {"a source but not full screen",           whole,          fit,      false, {0, 32, 0, 24}, 1, {8, 40, 4, 36}},
    };
    // clang-format on
    const Atom target = stage3D();
    set(target, "x", number(8));
    set(target, "y", number(4));
    configuredContext(32, 32);
    for (const Case& c : cases) {
        host.fullScreen = c.fullScreen;
        player->fullScreenSourceRect = c.source;
        player->displayList.scaleFactors.set(0, c.contentsScale);
        player->displayList.updateStageMatrix(
            Zunder::SRECT{c.movie.xmin * 20, c.movie.xmax * 20, c.movie.ymin * 20, c.movie.ymax * 20},
            {0, kWidth, 0, kHeight}, 2, c.scaleMode);
        view->render();
        ASSERT_EQ(player->displayList.backgroundHoleCount, 1) << c.what;
        const Zunder::SRECT& hole = player->displayList.backgroundHoles[0];
        EXPECT_EQ((std::vector<int32_t>{hole.xmin, hole.xmax, hole.ymin, hole.ymax}),
                  (std::vector<int32_t>{c.hole.xmin, c.hole.xmax, c.hole.ymin, c.hole.ymax}))
            << c.what;
    }
}

// With the hole flag the whole background is cleared, holes or not: only while the host
// composites the stage, the render mode is "transparent" and the view is not full
// screen. Otherwise the background is painted around the holes.
TEST_F(StageBackgroundHolesTest, TheHoleFlagClearsTheWholeBackgroundOnlyForAHostCompositedTransparentStage) {
    struct Case {
        const char* what;
        uint32_t renderMode;
        bool hostComposites;
        bool fullScreen;
        bool wholeCleared;
    };
    const Case cases[] = {
        {"a transparent render mode the host composites", coreplayer::CorePlayer::kRenderTransparent, true,
         false, true},
        {"the host does not composite", coreplayer::CorePlayer::kRenderTransparent, false, false, false},
        {"another render mode", coreplayer::CorePlayer::kRenderDirect, true, false, false},
        {"full screen", coreplayer::CorePlayer::kRenderTransparent, true, true, false},
    };
    configuredContext(32, 32);
    for (const Case& c : cases) {
        player->setRenderMode(c.renderMode);
        player->renderModeKnown = true;
        player->hostComposites = c.hostComposites;
        host.fullScreen = c.fullScreen;
        player->displayList.invalidateAll();
        view->render();
        ASSERT_NE(display(), nullptr);
        EXPECT_EQ(shownAt(10, 10), kTransparent) << c.what << ": the layer";
        EXPECT_EQ(shownAt(50, 40), c.wholeCleared ? kTransparent : kOpaqueBackground) << c.what;
    }
}

}  // namespace
}  // namespace Quenvar
