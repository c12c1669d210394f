// The player object as it is built and emptied: level 0 from construction, the quality
// defaults, the movies waiting to be deleted, the render mode; and the platform
// operations whose defaults carry a rule (input modes and gestures, bitmap limits,
// activation, the full-screen source rectangle, the stream hooks).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/view/View.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"
#include "tests/player/ViewOnlyWindow.h"

using namespace movietest;
using coreplayer::CorePlayer;
using playertest::TestPlayer;

namespace {

class PlayerObject : public ::testing::Test {
protected:
    // A root movie of the version, which is then the player's effective one.
    void rootVersion(int32_t version) { player.rootMovie->swfVersion = version; }

    // The clock is declared before the player that is built on it, so it is constructed first and
    // destroyed last.
    Zunder::VirtualClock clock;
    TestPlayer player{clock};
};

}  // namespace

// The window's view and the display list it shows are reached through the window, and
// without a window, or with one that has no view, there is neither.
TEST_F(PlayerObject, TheWindowsViewAndDisplayListAreThoseOfThePlayersWindow) {
    coreplayer::View* view = coreplayer::View::create(&player, &player.displayList);
    struct Case {
        const char* name;
        bool window;
        coreplayer::View* windowView;
    };
    for (const Case& c : {Case{"no window", false, nullptr}, Case{"a window without a view", true, nullptr},
                          Case{"a window with the view", true, view}}) {
        // Each pass replaces the window of the pass before. The windows are made on the player's
        // own heap and handed to setWindow, and the null after the loop detaches the last one.
        player.setWindow(c.window ? new (player.heap())
                                        playertest::ViewOnlyWindow(&player, c.windowView, nullptr)
                                  : nullptr);
        EXPECT_EQ(player.getWindowView(), c.windowView) << c.name;
        EXPECT_EQ(player.getWindowDisplayList(), c.windowView ? &player.displayList : nullptr) << c.name;
    }
    player.setWindow(nullptr);
}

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

// There are two separate numbers here, quality at 1 and qualityLevel at 2, so neither can be read
// in place of the other. The render mode likewise has a value and a flag: auto with
// renderModeKnown false means that the mode is not settled yet.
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
    // The waiting movies form a chain through nextLevel, with its head in pendingDeleteMovies,
    // here second and then first. The unload has to walk the whole chain and unlink it, and since
    // currentMovie points at one of the destroyed movies, it must be moved to the root movie.
    second->nextLevel = first;
    player.pendingDeleteMovies = second;
    player.currentMovie = first;
    player.unloadAllLevels();
    // Both movies are read after the unload, so this relies on a destroyed movie being marked
    // while its memory is still readable.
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
    // The movie itself may not be touched after the close, so the test watches it through its
    // handle. The handle is retained before the close to keep it alive, its player pointer turns
    // null once the movie is destroyed, and it is released before the player is destroyed.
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
    // The child is built on the root's heap and points to the root, so it is declared second and
    // thereby destroyed first.
    TestPlayer child(clock, root.heap(), &root);
    EXPECT_EQ(root.getRenderMode(), CorePlayer::kRenderAuto);
    EXPECT_FALSE(root.renderModeKnown);
    root.setRenderMode(CorePlayer::kRenderGpu);
    // Asking the child also stores the root's answer in the child's own renderMode, but does not
    // make it known. That is why the flag is set by hand below before the root changes again.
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

// The defaults a platform without the subsystems answers.
TEST_F(PlayerObject, ThePlatformOperationsAnswerTheirDefaults) {
    // Pairs an operation's name with its check so that a failure prints which default broke. The
    // lambdas hold the player by reference and run in the loop, not when the table is built.
    struct Row {
        const char* operation;
        std::function<bool()> holds;
    };
    const Row rows[] = {
        {"getWindow", [&] { return player.getWindow() == nullptr; }},
        {"getWindowView", [&] { return player.getWindowView() == nullptr; }},
        {"getHost", [&] { return player.getHost() == &player; }},
        {"createBackgroundWork without a registry", [&] { return player.createBackgroundWork() == nullptr; }},
        {"connectDebugger", [&] { return !player.connectDebugger(); }},
        {"getSupportedInputModes", [&] { return player.getSupportedInputModes() == 0; }},
        {"getMaxTouchPoints", [&] { return player.getMaxTouchPoints() == 0; }},
        {"getSupportedGestures", [&] { return player.getSupportedGestures().empty(); }},
        {"onStreamOpened without a movie", [&] { return !player.onStreamOpened(nullptr); }},
        {"getMaxBitmapDimension", [&] { return player.getMaxBitmapDimension() == 107374182; }},
    };
    for (const Row& row : rows) EXPECT_TRUE(row.holds()) << row.operation;
}

TEST_F(PlayerObject, AnInputModeIsTakenWithTouchSupportOrWhenSupported) {
    struct Case {
        bool touchSupport;
        uint8_t mode;
        bool taken;
        uint8_t modeAfter;
    };
    // Without touch support only "none" is accepted, and a refused mode returns false and leaves
    // inputMode as it was.
    const Case cases[] = {
        {false, CorePlayer::kInputNone, true, CorePlayer::kInputNone},
        {false, CorePlayer::kInputTouchPoint, false, CorePlayer::kInputNone},
        {false, CorePlayer::kInputGesture, false, CorePlayer::kInputNone},
        {true, CorePlayer::kInputGesture, true, CorePlayer::kInputGesture},
        {true, CorePlayer::kInputTouchPoint, true, CorePlayer::kInputTouchPoint},
    };
    for (const Case& c : cases) {
        // The mode is reset for each row, so a refused request shows up as "none" and not as a
        // mode left over from the previous row.
        player.inputMode = CorePlayer::kInputNone;
        player.touchSupport = c.touchSupport;
        EXPECT_EQ(player.setInputMode(c.mode), c.taken) << c.touchSupport << " " << int(c.mode);
        EXPECT_EQ(player.inputMode, c.modeAfter) << c.touchSupport << " " << int(c.mode);
        // With touch support and no capability record, the supported modes are exactly the mode
        // just taken: the touch point row replaces the gesture mode of the row before and does not
        // add to it.
        EXPECT_EQ(player.getSupportedInputModes(), c.touchSupport ? c.modeAfter : 0u);
        EXPECT_EQ(player.getMaxTouchPoints(), c.touchSupport ? 5 : 0);
    }
}

// The supported modes live in the globals shared through attachGlobals, and the gesture bit, 2,
// decides whether the player offers names at all. Taking the gesture mode sets the bit, and the
// next query then answers the six default names.
TEST(PlayerObjectGestures, TheGestureListFollowsTheProcessWordOfInputModes) {
    coreplayer::CoreGlobals globals;
    Zunder::VirtualClock clock;
    TestPlayer player(clock);
    player.attachGlobals(globals);
    player.touchSupport = true;
    // Without the gesture bit a missing list stays missing.
    EXPECT_TRUE(player.getSupportedGestures().empty());
    EXPECT_TRUE(player.setInputMode(CorePlayer::kInputGesture));
    EXPECT_EQ(globals.supportedInputModes, 2u);
    const std::vector<std::string> six{"gestureSwipe",  "gestureZoom",         "gesturePan",
                                       "gestureRotate", "gestureTwoFingerTap", "gesturePressAndTap"};
    std::vector<std::string> names = player.getSupportedGestures();
    EXPECT_EQ(names, six);
    // A copy: changing it leaves the player's list.
    names.pop_back();
    EXPECT_EQ(player.getSupportedGestures(), six);

    // Setting a list also rewrites the shared word: an empty list clears it from 2 to 0, a list of
    // two names sets it back to 2, and a null pointer acts like an empty list.
    const std::vector<std::string> empty;
    player.setSupportedGestures(&empty);
    EXPECT_EQ(globals.supportedInputModes, 0u);
    EXPECT_TRUE(player.getSupportedGestures().empty());
    const std::vector<std::string> two{"gestureZoom", "gesturePan"};
    player.setSupportedGestures(&two);
    EXPECT_EQ(globals.supportedInputModes, 2u);
    EXPECT_EQ(player.getSupportedGestures(), two);
    player.setSupportedGestures(nullptr);
    EXPECT_EQ(globals.supportedInputModes, 0u);
    EXPECT_TRUE(player.getSupportedGestures().empty());
}

// A capability record is the platform's word over the touch-support report: a mode
// outside it is refused and the mode stays, and the modes it lists are the process's.
TEST(PlayerObjectGestures, ACapabilityRecordAnswersTheTouchQueries) {
    coreplayer::CoreGlobals globals;
    Zunder::VirtualClock clock;
    TestPlayer player(clock);
    player.attachGlobals(globals);
    player.touchSupport = true;
    // The record holds a mask of modes, the number of touch points and the gesture names. Mask 1
    // is touch point alone, so the 11 points replace the usual 5 and "gesturePan" is kept back for
    // lack of bit 2.
    player.setTouchCapabilities({CorePlayer::kInputTouchPoint, 11, {"gesturePan"}});
    EXPECT_EQ(player.getSupportedInputModes(), 1u);
    EXPECT_EQ(globals.supportedInputModes, 1u);
    EXPECT_EQ(player.getMaxTouchPoints(), 11);
    struct Case {
        uint8_t mode;
        bool taken;
        uint8_t modeAfter;
    };
    // These rows run in order with no reset between them: the refused gesture request leaves the
    // touch point mode that the first row set.
    const Case cases[] = {
        {CorePlayer::kInputTouchPoint, true, CorePlayer::kInputTouchPoint},
        {CorePlayer::kInputGesture, false, CorePlayer::kInputTouchPoint},
        {CorePlayer::kInputNone, true, CorePlayer::kInputNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player.setInputMode(c.mode), c.taken) << int(c.mode);
        EXPECT_EQ(player.inputMode, c.modeAfter) << int(c.mode);
    }
    // Without the gesture bit the record's names are not offered.
    EXPECT_TRUE(player.getSupportedGestures().empty());
    // Mask 3 carries both the touch point bit and the gesture bit, so the record's names are now
    // offered.
    player.setTouchCapabilities({3, 5, {"gesturePan", "gestureZoom"}});
    EXPECT_EQ(player.getSupportedGestures(), (std::vector<std::string>{"gesturePan", "gestureZoom"}));
    // A new record replaces the list the previous one made.
    player.setTouchCapabilities({2, 5, {"gestureSwipe"}});
    EXPECT_EQ(player.getSupportedGestures(), (std::vector<std::string>{"gestureSwipe"}));
}

TEST_F(PlayerObject, BitmapSizesAreBoundByTheContentVersion) {
    struct Case {
        int32_t version, width, height;
        bool allowed;
    };
    // Up to version 9 the rows allow a side of 2880 and no more. For 10 and 12 a side must stay
    // below 8192 and the area is bound too: 4096 x 4095 is 16773120 and passes, 4096 x 4096 is
    // 16777216 and fails. For 13 a side may reach 0x6666666, which is 107374182, while 32768 x
    // 16384, or 536870912, is too large an area. A negative side is refused.
    const Case cases[] = {
        {9, 2880, 2880, true},    {9, 2881, 1, false},       {9, -1, 1, false},
        {10, 8191, 2048, true},   {10, 8192, 1, false},      {10, 8191, 8191, false},
        {12, 4096, 4096, false},  {12, 4096, 4095, true},    {13, 16384, 16383, true},
        {13, 0x6666666, 1, true}, {13, 0x6666667, 1, false}, {13, 32768, 16384, false},
        {13, 1, -1, false},
    };
    for (const Case& c : cases) {
        rootVersion(c.version);
        EXPECT_EQ(player.isBitmapSizeAllowed(c.width, c.height), c.allowed)
            << c.version << ": " << c.width << " x " << c.height;
    }
    // The reported dimension is not the same kind of bound in every version: 2880 and 107374182
    // are sides that the size check accepts, but for version 10 the check refuses the reported
    // 8192 and stops at 8191.
    for (auto [version, dimension] :
         {std::pair{8, 2880}, {9, 2880}, {10, 8192}, {12, 8192}, {13, 107374182}}) {
        rootVersion(version);
        EXPECT_EQ(player.getMaxBitmapDimension(), dimension) << version;
    }
}

TEST_F(PlayerObject, DeactivationSavesTheTabFocusAndClearsIt) {
    SObject* stageRoot = player.displayList.getRoot();
    player.displayList.focusRectOwner = stageRoot;
    // Rectangles are given as xmin, xmax, ymin, ymax. The two focus rectangles differ on purpose:
    // the saved one must show 40 and 80 from focusRectBounds, where focusRect would give 30 and
    // 70.
    player.displayList.focusRectBounds = {20, 40, 60, 80};
    player.displayList.focusRect = {10, 30, 50, 70};
    player.setActive(true);
    EXPECT_TRUE(player.active);
    EXPECT_EQ(player.displayList.focusRectOwner, stageRoot);
    player.setActive(false);
    EXPECT_FALSE(player.active);
    EXPECT_EQ(player.savedFocusRectObject, stageRoot);
    EXPECT_EQ(player.savedFocusRectBounds.xmax, 40);
    EXPECT_EQ(player.savedFocusRectBounds.ymax, 80);
    EXPECT_EQ(player.displayList.focusRectOwner, nullptr);
    // A player stopped by a resource limit hears no activation.
    player.setResourceLimitHit(true);
    player.setActive(true);
    EXPECT_FALSE(player.active);
}

TEST_F(PlayerObject, TheFullScreenSourceRectangleIsCutTo2880TwipsASide) {
    // Each axis is cut on its own by moving the far edge and keeping the near one: x runs from 100
    // to 5000 and ends at 100 + 2880 = 2980, while y from -10 to 2869 spans 2879 and is left
    // alone.
    player.setFullScreenSourceRect({100, 5000, -10, 2869});
    EXPECT_EQ(player.fullScreenSourceRect.xmin, 100);
    EXPECT_EQ(player.fullScreenSourceRect.xmax, 2980);
    EXPECT_EQ(player.fullScreenSourceRect.ymin, -10);
    EXPECT_EQ(player.fullScreenSourceRect.ymax, 2869);
    player.setFullScreenSourceRect({0, 2879, 50, 9000});
    EXPECT_EQ(player.fullScreenSourceRect.xmax, 2879);
    EXPECT_EQ(player.fullScreenSourceRect.ymax, 2930);
}

TEST_F(PlayerObject, TheStreamHooksFeedAMovieAndReportItsLoad) {
    const Bytes file = movieFile(concat({showFrame(), endTag()}));
    ScriptPlayer* movie = player.newMoviePlayer("a.swf");
    EXPECT_TRUE(player.onStreamOpened(movie));
    player.pushStreamData(movie, file.data(), int32_t(file.size() / 2));
    // The second length is the total minus the first half, so an odd file size loses no byte to
    // the division.
    player.pushStreamData(movie, file.data() + file.size() / 2, int32_t(file.size() - file.size() / 2));
    // Every byte, the end tag included, has been pushed by now, yet the load is not done: it is
    // onStreamEnd that finishes it. As the end tag came before the stream ended, the movie is not
    // marked truncated.
    EXPECT_FALSE(movie->loadDone);
    player.onStreamEnd(movie);
    EXPECT_TRUE(movie->loadDone);
    EXPECT_NE(movie->status, ScriptPlayer::kTruncated);
}
