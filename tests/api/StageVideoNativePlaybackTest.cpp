// A script NetStream on a connection without a server, shown by a StageVideo of a player
// whose platform plays MP4 names itself: the play goes to the platform's stage video
// plane over the scripted system player, which the stage video's layout places, and the
// player's start, seeks and stop reach the script as the stream's statuses, the stage
// video's "renderState" and the client's onMetaData. Media and time are virtual: the
// system player's loads complete when the test says.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/media/StageVideoObject.h"
#include "base/vmpi/ClockSource.h"
#include "host/avfoundation/AVPlayerItem.h"
#include "host/avfoundation/AVURLAsset.h"
#include "host/foundation/RunLoop.h"
#include "ios/video/CTStageVideoView.h"
#include "ios/video/StageVideoNativePlayback.h"
#include "tests/api/StageVideoWorld.h"

namespace Quenvar {
namespace {

constexpr const char* kClip = "http://media.test/clip.mp4";

// A player whose platform shows MP4-family streams on its stage videos itself.
class NativeVideoPlayer final : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    int32_t getTimer() override { return 1000; }
    std::unique_ptr<coreplayer::NetStreamNativePlayback> createNativePlayback(
        coreplayer::NetStreamCore& stream, StageVideoObject& stageVideo) override {
        ++playbacksMade;
        return ios::StageVideoNativePlayback::create(stream, stageVideo, *this);
    }
    int playbacksMade = 0;
};

class StageVideoNativePlaybackTest : public StageVideoWorld<NativeVideoPlayer> {
protected:
    StageVideoNativePlaybackTest() : installed(clock) {}
    void SetUp() override {
        StageVideoWorld<NativeVideoPlayer>::SetUp();
        host::AVURLAsset::defineMedium(kClip, {{host::AVAssetTrack{host::AVMediaTypeVideo, 640, 360, 1000}},
                                               host::CMTimeMake(10'000, 1000),
                                               true});
        video = firstStageVideo();
        call(video, "addEventListener", {text("renderState"), listeners->listener("a")});
        const Atom connection = keep(construct(definition("NetConnection", "vantor.net")));
        call(connection, "connect", {kNullObjectAtom});
        stream = keep(construct(definition("NetStream", "vantor.net"), {connection}));
        call(stream, "addEventListener", {text("netStatus"), listeners->listener("b")});
        const Atom client = keep(construct(definition("Object")));
        set(client, "onMetaData", listeners->listener("c"));
        set(stream, "client", client);
        call(video, "attachNetStream", {stream});
    }
    void TearDown() override {
        host::AVURLAsset::forgetMedia();
        host::AVPlayerItem::forgetItems();
        StageVideoWorld<NativeVideoPlayer>::TearDown();
    }
    StageVideoObject& stageVideo() { return *static_cast<StageVideoObject*>(atomObject(video)); }
    ios::CTStageVideoView* plane() {
        return dynamic_cast<ios::CTStageVideoView*>(stageVideo().platformView());
    }
    void runFor(double seconds) { host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + seconds); }
    // The system player loads the clip, its item gets ready and the picture can be shown.
    void playerStarts() {
        ASSERT_TRUE(host::AVURLAsset::completePendingLoad());
        runFor(0);
        host::AVPlayerItem::itemsMade().back()->becomeReady();
        plane()->record()->view->playerLayer().setReadyForDisplay(true);
        runFor(ios::CTVideoViewController::kReadyPollInterval);
    }
    static std::vector<std::string>& statuses() { return ListenerLog::ofThisThread().statusInfos; }
    static bool told(const std::string& status) {
        return std::find(statuses().begin(), statuses().end(), status) != statuses().end();
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed;
    Atom video = 0;
    Atom stream = 0;
};

TEST_F(StageVideoNativePlaybackTest, AnMp4PlaysBehindTheStageAndItsStartReachesTheScript) {
    call(stream, "play", {text(kClip)});
    ASSERT_NE(plane(), nullptr) << "the stage video holds the platform's plane";
    EXPECT_EQ(player->playbacksMade, 1);
    EXPECT_TRUE(plane()->isStarted());
    EXPECT_EQ(get(stream, "bytesTotal"), intToAtom(0)) << "no file of the engine's";

    playerStarts();
    EXPECT_TRUE(told("NetStream.Play.Start status")) << testing::PrintToString(statuses());
    EXPECT_EQ(videoStates(), std::vector<std::string>{"accelerated Unknown null"});
    EXPECT_TRUE(stageVideo().nativePlaneShown());
    EXPECT_FALSE(plane()->record()->view->isHidden());

    // The size the player found is told as metadata at the stream's next frame.
    Listeners::calls().clear();
    player->processNetConnections();
    EXPECT_EQ(Listeners::calls(), std::vector<std::string>{"c"});
    EXPECT_EQ(plane()->videoWidth, 640);
    EXPECT_EQ(get(video, "videoWidth"), intToAtom(640))
        << "the player's size, with no picture of the engine's";
    EXPECT_EQ(get(video, "videoHeight"), intToAtom(360));
}

TEST_F(StageVideoNativePlaybackTest, TheStageVideosViewportPlacesTheNativeView) {
    call(stream, "play", {text(kClip)});
    playerStarts();
    const Atom rect = keep(construct(definition("Rectangle", "vantor.geom"),
                                     {intToAtom(0), intToAtom(0), intToAtom(32), intToAtom(18)}));
    set(video, "viewPort", rect);
    view->layoutStageVideos();
    const Zunder::SRECT& dest = plane()->destRect;
    EXPECT_EQ(dest.xmax - dest.xmin, 32);
    EXPECT_EQ(dest.ymax - dest.ymin, 18);
    // The whole 640 x 360 picture is scaled into the viewport, in points of scale 1.
    const host::CGRect frame = plane()->record()->view->frame();
    EXPECT_EQ(frame.origin.x, 0);
    EXPECT_EQ(frame.origin.y, 0);
    EXPECT_FLOAT_EQ(frame.size.width, 32);
    EXPECT_FLOAT_EQ(frame.size.height, 18);
}

TEST_F(StageVideoNativePlaybackTest, SeekAndCloseAreReportedAndTheCloseTakesThePlaneAway) {
    call(stream, "play", {text(kClip)});
    playerStarts();
    statuses().clear();
    call(stream, "seek", {number(2)});
    EXPECT_TRUE(told("NetStream.Seek.Notify status")) << testing::PrintToString(statuses());
    statuses().clear();
    call(stream, "close");
    EXPECT_TRUE(told("NetStream.Play.Stop status")) << testing::PrintToString(statuses());
    EXPECT_EQ(stageVideo().platformView(), nullptr);
    EXPECT_FALSE(stageVideo().nativePlaneShown());
}

// No system player plays HLS here: the playlist goes to the platform and fails there.
TEST_F(StageVideoNativePlaybackTest, AnHlsPlaylistFailsOnThePlatform) {
    call(stream, "play", {text("http://media.test/live.m3u8")});
    ASSERT_NE(plane(), nullptr);
    while (host::AVURLAsset::completePendingLoad()) runFor(0);
    runFor(1);
    EXPECT_TRUE(told("NetStream.Play.Failed error")) << testing::PrintToString(statuses());
    EXPECT_EQ(videoStates(), std::vector<std::string>{"unavailable Unknown null"});
    EXPECT_FALSE(plane()->isStarted());
}

TEST_F(StageVideoNativePlaybackTest, AnFlvIsNotHandedToThePlatform) {
    call(stream, "play", {text("http://media.test/clip.flv")});
    EXPECT_EQ(player->playbacksMade, 0);
    EXPECT_EQ(stageVideo().platformView(), nullptr);
}

}  // namespace
}  // namespace Quenvar
