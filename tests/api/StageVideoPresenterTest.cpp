// Where a stage video's plane comes from: the display context's own plane, unless the
// player presents stage video in software; a software presenter where the context
// offers none or under that setting, which then marks its pictures.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace Quenvar
