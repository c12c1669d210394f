// The player object as it is built and emptied: level 0 from construction, the quality
// defaults, the movies waiting to be deleted, the render mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"

using namespace movietest;
using coreplayer::CorePlayer;
using playertest::TestPlayer;

namespace {

class PlayerObject : public ::testing::Test {
protected:
    Zunder::VirtualClock clock;
    TestPlayer player{clock};
};

}  // namespace

TEST_F(PlayerObject, LevelZeroIsMadeWithThePlayerAndShownByTheMainList) {
    ScriptPlayer* level0 = player.rootMovie;
    ASSERT_NE(level0, nullptr);
    EXPECT_EQ(level0->depth, 0);
    EXPECT_FALSE(level0->hasContent());
    EXPECT_EQ(level0->nextLevel, nullptr);
    EXPECT_EQ(player.displayList.rootMovie, level0);
    EXPECT_EQ(player.findLevel(0), level0);
    // Loading into level 0 fills the movie the constructor made.
    EXPECT_EQ(player.getOrCreateLevel(player.displayList, 0, false, false), level0);
    EXPECT_EQ(player.currentMovie, nullptr);
}

TEST_F(PlayerObject, TheQualityStartsAtOneApartFromTheLegacyDisplayQuality) {
    EXPECT_EQ(player.quality, 1);
    EXPECT_EQ(player.qualityHoldFrames, 1000);
    EXPECT_EQ(player.qualityLevel, 2);
    EXPECT_STREQ(player.getQualityName(), "HIGH");
    EXPECT_EQ(player.mouseButtonState, CorePlayer::kPointerOutside);
    EXPECT_EQ(player.renderMode, CorePlayer::kRenderAuto);
    EXPECT_FALSE(player.renderModeKnown);
}

TEST_F(PlayerObject, UnloadingTheLevelsDestroysTheMoviesWaitingToBeDeletedAndMakesLevelZeroCurrent) {
    ScriptPlayer* first = player.newMoviePlayer("a.swf");
    ScriptPlayer* second = player.newMoviePlayer("b.swf");
    second->nextLevel = first;
    player.pendingDeleteMovies = second;
    player.currentMovie = first;
    player.unloadAllLevels();
    EXPECT_TRUE(first->destroyed);
    EXPECT_TRUE(second->destroyed);
    EXPECT_EQ(player.pendingDeleteMovies, nullptr);
    EXPECT_EQ(second->nextLevel, nullptr);
    EXPECT_EQ(player.currentMovie, player.rootMovie);
    EXPECT_FALSE(player.rootMovie->destroyed);
}

TEST(PlayerObjectTeardown, ClosingThePlayerDestroysTheMoviesWaitingToBeDeleted) {
    Zunder::VirtualClock clock;
    auto* player = new TestPlayer(clock);
    ScriptPlayer* waiting = player->newMoviePlayer("a.swf");
    player->pendingDeleteMovies = waiting;
    coreplayer::ScriptPlayerHandle* handle = waiting->getHandle();
    handle->retain();
    player->close();
    EXPECT_EQ(handle->player, nullptr);
    EXPECT_EQ(player->pendingDeleteMovies, nullptr);
    handle->release();
    player->destroy();
}

TEST(PlayerObjectRenderMode, AChildAnswersItsRootPlayersModeAndARootWithoutADescriptorAsksAgain) {
    Zunder::VirtualClock clock;
    TestPlayer root(clock);
    TestPlayer child(clock, root.heap(), &root);
    EXPECT_EQ(root.getRenderMode(), CorePlayer::kRenderAuto);
    EXPECT_FALSE(root.renderModeKnown);
    root.setRenderMode(CorePlayer::kRenderGpu);
    EXPECT_EQ(child.getRenderMode(), CorePlayer::kRenderGpu);
    EXPECT_EQ(child.renderMode, CorePlayer::kRenderGpu);
    // Once known, a child's own code holds.
    child.renderModeKnown = true;
    root.setRenderMode(CorePlayer::kRenderCpu);
    EXPECT_EQ(child.getRenderMode(), CorePlayer::kRenderGpu);
    child.setRenderMode(CorePlayer::kRenderDirect);
    EXPECT_EQ(child.getRenderMode(), CorePlayer::kRenderDirect);
    EXPECT_EQ(root.getRenderMode(), CorePlayer::kRenderCpu);
}
