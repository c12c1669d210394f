// Where a stage video's plane comes from: the display context's own plane, unless the
// player presents stage video in software; a software presenter where the context
// offers none or under that setting, which then marks its pictures. The presenter's
// front picture is what the memory display context composes under the stage.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "api/media/StageVideoObject.h"
#include "media/video/VideoPresenter.h"
#include "player/globals/CoreGlobals.h"
#include "tests/api/StageVideoWorld.h"

namespace Quenvar {
namespace {

class StageVideoPresenterTest : public StageVideoWorld<> {
protected:
    // The player's settings are its process's; the player goes at TearDown, before them.
    void beforeStage() override {
        StageVideoWorld<>::beforeStage();
        player->attachGlobals(globals);
    }
    coreplayer::CoreGlobals globals;
    render::VideoPlane* firstPlane() {
        return static_cast<StageVideoObject*>(atomObject(firstStageVideo()))->plane();
    }
    // A picture of the viewport's size, each pixel naming its place, shown by the stage
    // video in the viewport; then a frame is drawn and presented.
    void presentPicture() {
        const Atom video = firstStageVideo();
        set(video, "viewPort", rectangle(kLeft, kTop, kViewWidth, kViewHeight));
        picture.clear();
        for (int32_t y = 0; y < kViewHeight; ++y)
            for (int32_t x = 0; x < kViewWidth; ++x)
                picture.push_back(0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x40);
        static_cast<StageVideoObject*>(atomObject(video))
            ->showCameraPicture(picture.data(), kViewWidth, kViewHeight);
        view->render();
    }
    static constexpr int32_t kLeft = 8, kTop = 12, kViewWidth = 24, kViewHeight = 16;
    static constexpr uint32_t kMarkPixel = 0xFF0000FFu;
    std::vector<uint32_t> picture;
};

TEST_F(StageVideoPresenterTest, TheDisplayContextsOwnPlaneIsTakenWhenItOffersOne) {
    render::VideoPlane* plane = firstPlane();
    EXPECT_NE(dynamic_cast<render::MemoryVideoPlane*>(plane), nullptr);
    EXPECT_EQ(dynamic_cast<coreplayer::VideoPresenter*>(plane), nullptr);
}

TEST_F(StageVideoPresenterTest, AContextWithoutPlanesGetsASoftwarePresenterThatDoesNotMark) {
    host.offersPlanes = false;
    auto* presenter = dynamic_cast<coreplayer::VideoPresenter*>(firstPlane());
    ASSERT_NE(presenter, nullptr);
    EXPECT_FALSE(presenter->softwarePresentation());
    EXPECT_EQ(presenter->threads(), player->backgroundThreads());
}

TEST_F(StageVideoPresenterTest, SoftwarePresentationTakesThePresenterEvenWhereTheContextOffersAPlane) {
    globals.softwareVideoPresentation = true;
    auto* presenter = dynamic_cast<coreplayer::VideoPresenter*>(firstPlane());
    ASSERT_NE(presenter, nullptr);
    EXPECT_TRUE(presenter->softwarePresentation());
}

TEST_F(StageVideoPresenterTest, ThePresentersFrontPictureIsComposedUnderTheStageInTheViewport) {
    host.offersPlanes = false;
    ASSERT_NE(dynamic_cast<coreplayer::VideoPresenter*>(firstPlane()), nullptr);
    presentPicture();
    ASSERT_NE(display(), nullptr);
    ASSERT_GT(display()->presents, 0);
    for (int32_t y = 0; y < kViewHeight; ++y)
        for (int32_t x = 0; x < kViewWidth; ++x)
            ASSERT_EQ(display()->presentedAt(kLeft + x, kTop + y), picture[size_t(y * kViewWidth + x)])
                << x << "," << y;
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{kLeft - 1, kTop}, std::pair{kLeft + kViewWidth, kTop},
          std::pair{kLeft, kTop + kViewHeight}, std::pair{63, 47}})
        EXPECT_EQ(display()->presentedAt(x, y), 0u) << "outside the viewport at " << x << "," << y;
}

TEST_F(StageVideoPresenterTest, UnderSoftwarePresentationTheComposedPictureShowsTheBlueMarks) {
    globals.softwareVideoPresentation = true;
    ASSERT_NE(dynamic_cast<coreplayer::VideoPresenter*>(firstPlane()), nullptr);
    presentPicture();
    ASSERT_NE(display(), nullptr);
    struct Case {
        int32_t x, y;
        bool marked;
    };
    for (const Case& c : {Case{1, 1, true}, Case{4, 4, true}, Case{kViewWidth - 6, 1, true},
                          Case{kViewWidth - 3, 4, true}, Case{0, 0, false}, Case{5, 1, false},
                          Case{1, 5, false}, Case{kViewWidth - 2, 1, false}, Case{10, 10, false}}) {
        const uint32_t expected = c.marked ? kMarkPixel : picture[size_t(c.y * kViewWidth + c.x)];
        EXPECT_EQ(display()->presentedAt(kLeft + c.x, kTop + c.y), expected) << c.x << "," << c.y;
    }
}

}  // namespace
}  // namespace Quenvar
