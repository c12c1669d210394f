/*
 * Drives the view controller in a simulated playback world and logs what the video plane is told.
 * A completed load installs an item and its player; the ready step then reports the size and
 * starts the player, at once for sound alone, or after polling the layer until it can show a
 * picture. Later seeks, buffer notices and queries depend on the play state, the duration and
 * whether an item is installed. Many tests stop the controller between loads, because a completion
 * that finds an item installed is ignored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/avfoundation/AVPlayer.h"
#include "ios/video/CTVideoViewController.h"
#include "tests/ios/AVPlaybackWorld.h"

namespace ios::testing {
namespace {

// What the plane is told, in order: "size WxH", "sizeChanged", "started",
// "renderState 0|1", "stopped" and statuses as "code level".
struct PlaneRecorder final : StageVideoViewEvents {
    std::vector<std::string> log;
    bool setVideoSize(int32_t width, int32_t height) override {
        log.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
        // The answer is the same for every size, so a missing "sizeChanged", as after the 0x0 of a
        // stop, is the controller's doing and not a result of this value.
        return true;
    }
    void videoSizeChanged() override { log.emplace_back("sizeChanged"); }
    void playStarted() override { log.emplace_back("started"); }
    void renderStateChanged(bool available) override {
        log.push_back(available ? "renderState 1" : "renderState 0");
    }
    void playStopped() override { log.emplace_back("stopped"); }
    void sendStatus(const char* code, const char* level) override {
        log.push_back(std::string(code) + " " + level);
    }
};

class CTVideoViewControllerTest : public AVPlaybackWorld {
protected:
    CTVideoViewControllerTest() {
        controller->setView(std::make_shared<CTVideoView>());
        controller->setStageView(&plane);
    }
    // The plane was handed over by address and dies with the fixture, so it is detached first, in
    // case something else still shares the controller.
    ~CTVideoViewControllerTest() override { controller->setStageView(nullptr); }

    // Plays kMovieURL up to its ready step; the plane's log is cleared after the load.
    void playToReady(std::vector<host::AVAssetTrack> tracks,
                     host::CMTime duration = host::CMTimeMake(10'000, 1000)) {
        defineMovie(kMovieURL, std::move(tracks), duration);
        controller->initAndPlayMovie(url());
        completeLoad();
        // Cleared before the item turns ready and not after, so the callers see the size and start
        // events of the ready step from the first entry on.
        plane.log.clear();
        lastItem()->becomeReady();
    }
    CTVideoView& videoView() { return *controller->getVideoView(); }

    PlaneRecorder plane;
    std::shared_ptr<CTVideoViewController> controller = std::make_shared<CTVideoViewController>();
};

TEST_F(CTVideoViewControllerTest, AVideoStartsOnlyOnceItsLayerCanShowAPicture) {
    playToReady({videoTrack(640, 360), audioTrack()});
    ASSERT_NE(controller->m_avplayer(), nullptr);
    EXPECT_EQ(videoView().player(), controller->m_avplayer());
    EXPECT_EQ(videoView().playerLayer().videoGravity(), host::AVLayerVideoGravityResize);
    EXPECT_EQ(plane.log, (std::vector<std::string>{"size 640x360", "sizeChanged"}));
    EXPECT_TRUE(controller->isPolling());
    runFor(0.001);
    EXPECT_TRUE(controller->m_avplayer()->calls().empty()) << "no picture yet: not started";

    // The layer's flag starts nothing by itself. The next poll notices it, which is why the loop
    // runs for one poll interval.
    videoView().playerLayer().setReadyForDisplay(true);
    runFor(CTVideoViewController::kReadyPollInterval);
    EXPECT_FALSE(controller->isPolling());
    EXPECT_EQ(plane.log.back(), "started");
    EXPECT_EQ(controller->m_avplayer()->calls(), (std::vector<std::string>{"play"}));
    EXPECT_EQ(lastItem()->observerCount("playbackLikelyToKeepUp"), 1u) << "observed from the first start on";
    EXPECT_DOUBLE_EQ(host::CMTimeGetSeconds(controller->m_duration()), 10.0);
}

TEST_F(CTVideoViewControllerTest, AnAudioOnlyItemStartsAtOnceWithASizeOfZero) {
    // Without a video track there is no picture to wait for, so the start comes in the ready step
    // itself, after a reported size of zero.
    playToReady({audioTrack()});
    EXPECT_FALSE(controller->isPolling());
    EXPECT_EQ(plane.log, (std::vector<std::string>{"size 0x0", "sizeChanged", "started"}));
}

TEST_F(CTVideoViewControllerTest, FractionalTrackSizesAreTruncated) {
    // The first track has a width but no height, so the height comes from the second. Both sides
    // are cut, not rounded: 639.5 and 359.9 give 639x359, where rounding would give 640x360.
    playToReady({videoTrack(639.5, 0), videoTrack(100, 359.9)});
    EXPECT_EQ(plane.log.front(), "size 639x359") << "each side from the first video track that has it";
}

TEST_F(CTVideoViewControllerTest, TheItemComesFromTheAssetUnlessItsTracksFailedOrTheURLIsAPlaylist) {
    struct Case {
        const char* url;
        bool defined;
        bool fromAsset;
    };
    // A playlist is recognised by its extension in any letter case and with a query behind it. The
    // last row is left undefined, so its tracks fail to load, and its item too is made from the
    // URL instead of the asset.
    for (auto [text, defined, fromAsset] :
         {Case{"file:///media/movie.mp4", true, true}, Case{"http://host/live/index.M3U8", true, false},
          Case{"http://host/live/index.m3u8?x=1", true, false},
          Case{"file:///media/missing.mp4", false, false}}) {
        if (defined) defineMovie(text, {videoTrack(320, 240)});
        controller->initAndPlayMovie(url(text));
        completeLoad();
        ASSERT_NE(lastItem(), nullptr) << text;
        EXPECT_EQ(lastItem()->madeFromAsset(), fromAsset) << text;
        EXPECT_EQ(controller->m_avplayer()->currentItem(), lastItem()) << text;
        // Lets the item go, so that the next row's completion finds the place free and installs
        // its own.
        controller->stop();
    }
}

TEST_F(CTVideoViewControllerTest, AFailedItemReportsItsRenderStateAndFailureThenStops) {
    defineMovie(kMovieURL, {videoTrack(640, 360)});
    controller->initAndPlayMovie(url());
    completeLoad();
    auto item = lastItem();
    plane.log.clear();
    item->fail();
    // The order matters to the plane: it loses its render state first, then hears of the failure,
    // and the size of zero comes last, from the stop.
    EXPECT_EQ(plane.log,
              (std::vector<std::string>{"renderState 0", "NetStream.Play.Failed error", "size 0x0"}));
    EXPECT_EQ(controller->playState(), AVPlaybackController::kStopped);
    // The key path for keeping up is missing here because it is observed from the first start on,
    // and this item failed before it started.
    for (const char* keyPath : {"status", "timedMetadata", "playbackBufferFull", "playbackBufferEmpty"})
        EXPECT_EQ(item->observerCount(keyPath), 0u) << keyPath;
}

TEST_F(CTVideoViewControllerTest, OfTwoQuickPlaysTheFirstCompletionInstallsItsItem) {
    defineMovie("file:///media/a.mp4", {videoTrack(320, 240)});
    defineMovie("file:///media/b.mp4", {videoTrack(640, 480)});
    controller->initAndPlayMovie(url("file:///media/a.mp4"));
    controller->initAndPlayMovie(url("file:///media/b.mp4"));
    // The load requested second finishes first, and its item is the one installed: completion
    // order decides, not request order.
    completeLoad(1);
    auto installed = lastItem();
    completeLoad(0);
    EXPECT_EQ(controller->m_avplayer()->currentItem(), installed);
    EXPECT_EQ(installed->asset()->url(), "file:///media/b.mp4");
    // A count of one shows that the late completion did not register a second observer.
    EXPECT_EQ(installed->observerCount("status"), 1u);
    EXPECT_EQ(host::AVPlayerItem::itemsMade().size(), 1u) << "the later item was ignored and let go";
}

TEST_F(CTVideoViewControllerTest, AnItemReadyWhilePausedGetsNoReadyStep) {
    defineMovie(kMovieURL, {audioTrack()});
    controller->initAndPlayMovie(url());
    completeLoad();
    // Paused after the item was installed but before it is ready, which is the window this test is
    // about.
    controller->pause(true);
    plane.log.clear();
    lastItem()->becomeReady();
    EXPECT_TRUE(plane.log.empty());
    controller->pause(false);
    // Resuming sets the state and calls play on the player, but it does not make up for the ready
    // step that was passed over. The duration, too, is still unknown below.
    EXPECT_EQ(controller->playState(), AVPlaybackController::kPlaying);
    EXPECT_EQ(controller->m_avplayer()->calls(), (std::vector<std::string>{"pause", "play"}));
    EXPECT_TRUE(plane.log.empty()) << "no sizes and no start until the status changes again";
    EXPECT_TRUE(std::isnan(host::CMTimeGetSeconds(controller->m_duration())));
}

// Which notice stands for a full buffer depends on the compatibility switch; either one
// resumes a stalled player while playing.
TEST_F(CTVideoViewControllerTest, BufferNoticesResumeAStalledPlayerAndReportByTheSwitch) {
    struct Case {
        bool switchSet;
        const char* notice;
        const char* report;  // null: none
        bool resumes;
    };
    // The switch chooses which of two notices is reported as a full buffer: playbackBufferFull
    // when clear, playbackLikelyToKeepUp when set. The other one still resumes the player,
    // silently. An empty buffer is reported but resumes nothing.
    for (auto [switchSet, notice, report, resumes] : {
             Case{false, "playbackBufferFull", "NetStream.Buffer.Full status", true},
             Case{false, "playbackLikelyToKeepUp", nullptr, true},
             Case{true, "playbackBufferFull", nullptr, true},
             Case{true, "playbackLikelyToKeepUp", "NetStream.Buffer.Full status", true},
             Case{false, "playbackBufferEmpty", "NetStream.Buffer.Empty status", false},
         }) {
        const std::string label = std::string(notice) + (switchSet ? " switch set" : " switch clear");
        // The value is copied into a capture of its own, because C++17 does not let a lambda
        // capture a structured binding directly.
        controller->setBufferFullSwitchSource([switchSet = switchSet] { return switchSet; });
        playToReady({audioTrack()});
        auto item = lastItem();
        // Sound alone has already started in the ready step, so the player must be stalled for a
        // resume to be visible.
        controller->m_avplayer()->stall();
        plane.log.clear();
        // Counted after that first play, so a resuming notice adds exactly one call.
        const size_t callsBefore = controller->m_avplayer()->calls().size();
        if (std::string(notice) == "playbackBufferFull") item->setPlaybackBufferFull(true);
        if (std::string(notice) == "playbackLikelyToKeepUp") item->setPlaybackLikelyToKeepUp(true);
        if (std::string(notice) == "playbackBufferEmpty") item->setPlaybackBufferEmpty(true);
        EXPECT_EQ(plane.log, report ? std::vector<std::string>{report} : std::vector<std::string>{}) << label;
        EXPECT_EQ(controller->m_avplayer()->calls().size(), callsBefore + (resumes ? 1 : 0)) << label;
        controller->stop();
    }
}

TEST_F(CTVideoViewControllerTest, SeeksAreTakenOnlyBeforeAKnownDuration) {
    EXPECT_FALSE(controller->seek(host::CMTimeMake(0, 1000))) << "no player";
    playToReady({audioTrack()});
    // A reference to the player's own list, so calls made after this line show up in it.
    auto& calls = controller->m_avplayer()->calls();
    EXPECT_FALSE(controller->seek(host::CMTimeMake(10'000, 1000))) << "a time equal to the duration";
    EXPECT_TRUE(controller->seek(host::CMTimeMake(5'000, 1000)));
    EXPECT_EQ(calls.back(), "play");
    controller->pause(true);
    EXPECT_TRUE(controller->seek(host::CMTimeMake(2'000, 1000)));
    EXPECT_EQ(calls.back(), "seek 2") << "a paused controller stays paused";
    controller->stop();

    // An indefinite duration gives no upper bound, so 3,600,000/1000, a full hour, is accepted.
    // The item has not become ready at that point either.
    defineMovie("http://host/live.m3u8", {videoTrack(320, 240)}, host::kCMTimeIndefinite);
    controller->initAndPlayMovie(url("http://host/live.m3u8"));
    completeLoad();
    EXPECT_TRUE(controller->seek(host::CMTimeMake(3'600'000, 1000)))
        << "an indefinite duration takes any time";
}

TEST_F(CTVideoViewControllerTest, AfterTheEndASeekPlaysAgainInTheStoppedState) {
    playToReady({audioTrack()});
    lastItem()->playToEnd();
    EXPECT_EQ(plane.log.back(), "stopped");
    EXPECT_EQ(controller->playState(), AVPlaybackController::kStopped);
    EXPECT_TRUE(controller->seek(host::CMTimeMake(1'000, 1000)));
    EXPECT_EQ(controller->m_avplayer()->calls().back(), "play");
    EXPECT_EQ(controller->playState(), AVPlaybackController::kStopped);
    // The replay is running, but the state is still stopped. The notice below therefore adds no
    // play call, unlike one that arrives in the playing state.
    controller->m_avplayer()->stall();
    const size_t calls = controller->m_avplayer()->calls().size();
    lastItem()->setPlaybackBufferFull(true);
    EXPECT_EQ(controller->m_avplayer()->calls().size(), calls) << "buffer notices resume only while playing";
}

TEST_F(CTVideoViewControllerTest, QueriesAnswerZeroWithoutAnInstalledItem) {
    EXPECT_EQ(controller->getTime(), 0.0f);
    EXPECT_EQ(controller->getBytesTotal(), 0);
    // The total is the sum over the tracks, 5000 and 700 giving 5700, and the time is 1500/1000,
    // or 1.5 seconds.
    playToReady({videoTrack(640, 360, 5000), audioTrack(700)});
    controller->m_avplayer()->setCurrentTime(host::CMTimeMake(1500, 1000));
    EXPECT_FLOAT_EQ(controller->getTime(), 1.5f);
    EXPECT_EQ(controller->getBytesTotal(), 5700);
    controller->stop();
    EXPECT_NE(controller->m_avplayer(), nullptr) << "the player stays after a stop";
    // The answers hang on the installed item: the player is still there, with the time set above,
    // and yet both are zero.
    EXPECT_EQ(controller->getTime(), 0.0f);
    EXPECT_EQ(controller->getBytesTotal(), 0);
}

// Below system version 4.3 the duration is the asset's: a playlist's item comes from a
// URL whose asset never loaded, so its duration is then unknown.
TEST_F(CTVideoViewControllerTest, TheDurationRuleFollowsTheSystemVersionNumerically) {
    struct Case {
        const char* version;
        bool itemsOwn;
    };
    // Versions are compared number by number: 4.10 counts as newer than 4.3, although as text it
    // would sort before it. A playlist is used because its item knows a duration that its asset
    // does not, so the result shows which of the two was asked.
    for (auto [version, itemsOwn] :
         {Case{"4.2.1", false}, Case{"4.3", true}, Case{"4.10", true}, Case{"14.0", true}}) {
        host::UIDevice::currentDevice().setSystemVersion(version);
        defineMovie("http://host/show.m3u8", {audioTrack()}, host::CMTimeMake(60, 1));
        controller->initAndPlayMovie(url("http://host/show.m3u8"));
        completeLoad();
        lastItem()->becomeReady();
        const double seconds = host::CMTimeGetSeconds(controller->m_duration());
        if (itemsOwn)
            EXPECT_DOUBLE_EQ(seconds, 60.0) << version;
        else
            EXPECT_TRUE(std::isnan(seconds)) << version;
        controller->stop();
    }
}

TEST_F(CTVideoViewControllerTest, StopCancelsThePollAndLetsTheItemGo) {
    playToReady({videoTrack(640, 360)});
    auto item = lastItem();
    ASSERT_TRUE(controller->isPolling());
    controller->stop();
    EXPECT_FALSE(controller->isPolling());
    // The layer becomes able to show a picture after the stop, so a poll that was still alive
    // would log a start here.
    videoView().playerLayer().setReadyForDisplay(true);
    runFor(0.001);
    EXPECT_EQ(plane.log.back(), "size 0x0") << "no start after the stop";
    EXPECT_EQ(item->observerCount("status"), 0u);
    // The item runs to its end after it was let go; a registration left behind would add "stopped"
    // to the log.
    item->playToEnd();
    EXPECT_EQ(plane.log.back(), "size 0x0") << "the end registration went with the stop";
}

}  // namespace
}  // namespace ios::testing
