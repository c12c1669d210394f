/*
 * Drives the texture controller in a simulated playback world and follows frames from the item's
 * video output to the consumer that fetches them. A completed load builds the output and a paused
 * display link; the ready item reports its size and start and lets the link run. A tick that
 * copies a frame pauses the link again, so the consumer must resume it before the next fetch.
 * Loads are completed by hand, which lets a test act between request and completion, and the
 * stream's log is cleared to isolate what follows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/avfoundation/AVPlayer.h"
#include "host/avfoundation/AVPlayerItemVideoOutput.h"
#include "ios/video/CTVideoTextureController.h"
#include "tests/ios/AVPlaybackWorld.h"

namespace ios::testing {
namespace {

// One screen refresh at 60 per second; the run times below are counted in it.
constexpr double kRefresh = 1.0 / 60;

class CTVideoTextureControllerTest : public AVPlaybackWorld {
protected:
    CTVideoTextureControllerTest() { controller->setVideoTexture(&stream); }

    // Plays kMovieURL (a 1280 x 720 video and its sound) up to its start.
    void playToStart() {
        defineMovie(kMovieURL, {videoTrack(1280.7, 720.2), audioTrack()});
        controller->initAndPlayMovie(url());
        completeLoad();
        lastItem()->becomeReady();
    }
    // Usable once a load has completed, since no output exists before that.
    host::AVPlayerItemVideoOutput& output() { return *controller->videoOutput(); }
    // The number of the frame the consumer fetches now, after resuming the link as it
    // does before each fetch; -1 for none.
    int fetchAfterRefresh() {
        // The last copy paused the link, so without this call no tick would come in the wait below
        // and the old frame would be fetched again.
        controller->resumeDisplayLink();
        runFor(kRefresh);
        const host::CVPixelBufferRef& pixels = controller->getPixelBufferRef();
        if (!pixels) return -1;
        return int(host::AVPlayerItemVideoOutput::frameNumberOf(pixels->pixels()));
    }

    // Declared before the controller and therefore destroyed after it, because the controller was
    // given this object's address.
    StreamRecorder stream;
    std::shared_ptr<CTVideoTextureController> controller = std::make_shared<CTVideoTextureController>();
};

TEST_F(CTVideoTextureControllerTest, TheReadyItemTellsItsSizeAndStartsAtOnce) {
    defineMovie(kMovieURL, {videoTrack(1280.7, 720.2), audioTrack()});
    controller->initAndPlayMovie(url());
    completeLoad();
    ASSERT_NE(controller->displayLink(), nullptr);
    // The link exists from the completed load on, but it rests until the item is ready.
    EXPECT_TRUE(controller->displayLink()->isPaused());
    ASSERT_NE(controller->videoOutput(), nullptr);
    EXPECT_EQ(controller->videoOutput()->pixelFormat(), host::kCVPixelFormatType_32BGRA);
    EXPECT_DOUBLE_EQ(controller->videoOutput()->advanceInterval(), 0.1);
    EXPECT_EQ(lastItem()->outputs().size(), 1u);

    lastItem()->becomeReady();
    // The stream gets whole numbers, 1280.7 by 720.2 arriving as 1280x720, and is told of the
    // start before the matching status goes out.
    EXPECT_EQ(stream.log,
              (std::vector<std::string>{"size 1280x720", "started", "NetStream.Play.Start status"}));
    EXPECT_DOUBLE_EQ(controller->getWidth(), 1280.7) << "kept unconverted";
    EXPECT_FALSE(controller->displayLink()->isPaused());
    EXPECT_TRUE(controller->isTexValid());
    EXPECT_FLOAT_EQ(controller->getVideoDuration(), 10.0f);
}

TEST_F(CTVideoTextureControllerTest, NumberedFramesReachTheConsumerInOrderOnePerRefresh) {
    playToStart();
    // All four frames wait in the output at once, so the one-per-refresh pace seen below comes
    // from the link and not from the delivery.
    for (uint32_t n = 1; n <= 4; ++n) output().deliverFrame(n, 8, 4);
    stream.log.clear();
    runFor(kRefresh);
    EXPECT_TRUE(controller->displayLink()->isPaused()) << "a copied frame pauses the link";
    // Time enough for five more ticks, yet frames 2 to 4 stay in the output because the link was
    // paused by the first copy.
    runFor(5 * kRefresh);
    EXPECT_EQ(stream.log, (std::vector<std::string>{"frame"})) << "no copy while paused";
    EXPECT_EQ(host::AVPlayerItemVideoOutput::frameNumberOf(controller->getPixelBufferRef()->pixels()), 1u);
    std::vector<int> fetched;
    // The first three fetches take frames 2, 3 and 4. The fourth tick finds the output empty,
    // keeps frame 4 in the buffer and clears the valid flag.
    for (int i = 0; i < 4; ++i) fetched.push_back(fetchAfterRefresh());
    EXPECT_EQ(fetched, (std::vector<int>{2, 3, 4, 4})) << "without a new frame the last one stays";
    EXPECT_FALSE(controller->isTexValid()) << "the tick found no new frame";
}

TEST_F(CTVideoTextureControllerTest, AFetchBeforeTheFirstFrameFindsNoBuffer) {
    playToStart();
    // The flag does not promise a buffer: the start sets it before a frame was copied, and the
    // fetch that finds nothing clears it.
    ASSERT_TRUE(controller->isTexValid()) << "set by the start";
    EXPECT_EQ(controller->getPixelBufferRef(), nullptr);
    EXPECT_FALSE(controller->isTexValid());
}

TEST_F(CTVideoTextureControllerTest, FramesDueLaterWaitForTheirRefresh) {
    playToStart();
    // The frame is due at 500/1000, half a second in. The first quarter second is too early for
    // it, and the second one reaches its time.
    output().deliverFrame(7, 2, 2, host::CMTimeMake(500, 1000));
    runFor(0.25);
    EXPECT_EQ(controller->getPixelBufferRef(), nullptr);
    controller->resumeDisplayLink();
    runFor(0.25);
    ASSERT_NE(controller->getPixelBufferRef(), nullptr);
    EXPECT_EQ(host::AVPlayerItemVideoOutput::frameNumberOf(controller->getPixelBufferRef()->pixels()), 7u);
}

TEST_F(CTVideoTextureControllerTest, AWithdrawnInitializationBuildsNothing) {
    defineMovie(kMovieURL, {videoTrack(640, 360)});
    controller->initAndPlayMovie(url());
    // Withdrawn while the load is still pending, so the completion has to look at this flag before
    // it makes an item, a player, an output or a link.
    controller->setStartInitialization(false);
    completeLoad();
    EXPECT_EQ(controller->displayLink(), nullptr);
    EXPECT_EQ(controller->videoOutput(), nullptr);
    EXPECT_EQ(controller->m_avplayer(), nullptr);
    EXPECT_TRUE(host::AVPlayerItem::itemsMade().empty());
    EXPECT_TRUE(stream.log.empty());
}

TEST_F(CTVideoTextureControllerTest, ACompletedItemSoughtBackPlaysAgainInTheStoppedState) {
    playToStart();
    auto item = lastItem();
    stream.log.clear();
    item->playToEnd();
    EXPECT_TRUE(controller->displayLink()->isPaused());
    EXPECT_EQ(stream.log, (std::vector<std::string>{"NetStream.Play.Stop status"}));
    EXPECT_EQ(controller->playState(), AVPlaybackController::kStopped);
    // The end switches off the tracks that carry a picture and leaves the others on; the seek
    // below turns them back on, or the replay would have no video.
    for (const auto& track : item->tracks())
        EXPECT_EQ(track.enabled, !track.assetTrack.hasMediaCharacteristic(host::AVMediaCharacteristicVisual));

    EXPECT_TRUE(controller->seek(host::CMTimeMake(2'000, 1000)));
    for (const auto& track : item->tracks()) EXPECT_TRUE(track.enabled);
    EXPECT_EQ(stream.log.back(), "NetStream.Seek.Notify status");
    EXPECT_EQ(controller->m_avplayer()->calls().back(), "play");
    EXPECT_FALSE(controller->displayLink()->isPaused());
    // The seek starts the player and the link but not the state, so playState alone does not tell
    // whether the item is running.
    EXPECT_EQ(controller->playState(), AVPlaybackController::kStopped);
}

TEST_F(CTVideoTextureControllerTest, RefusedSeeksReportAnInvalidTime) {
    EXPECT_FALSE(controller->seek(host::CMTimeMake(0, 1000)));
    EXPECT_EQ(stream.log, (std::vector<std::string>{"NetStream.Seek.InvalidTime error"}))
        << "even without a player";
    playToStart();
    stream.log.clear();
    // 10,000/1000 is 10 seconds, exactly the movie's length: the duration itself is already out of
    // range.
    EXPECT_FALSE(controller->seek(host::CMTimeMake(10'000, 1000)));
    EXPECT_EQ(stream.log, (std::vector<std::string>{"NetStream.Seek.InvalidTime error"}));
    controller->pause(true);
    EXPECT_TRUE(controller->displayLink()->isPaused());
    EXPECT_TRUE(controller->seek(host::CMTimeMake(1'000, 1000)));
    EXPECT_TRUE(controller->displayLink()->isPaused()) << "a paused controller stays paused";
    // The seek is the player's last call, with no play after it.
    EXPECT_EQ(controller->m_avplayer()->calls().back(), "seek 1");
}

// The owner stops with setStartInitialization NO, stop and playComplete.
TEST_F(CTVideoTextureControllerTest, TheOwnersStopAfterTheEndStillLetsTheItemGo) {
    playToStart();
    auto item = lastItem();
    item->playToEnd();
    stream.log.clear();
    // The end has already put the controller in the stopped state, yet the link and the observers
    // are still there. Stopping must therefore not return early on that state, or the five key
    // paths below would stay observed.
    controller->setStartInitialization(false);
    controller->stop();
    controller->playComplete();
    EXPECT_EQ(controller->displayLink(), nullptr);
    for (const char* keyPath :
         {"status", "timedMetadata", "playbackBufferFull", "playbackBufferEmpty", "playbackLikelyToKeepUp"})
        EXPECT_EQ(item->observerCount(keyPath), 0u) << keyPath;
    EXPECT_EQ(stream.log, (std::vector<std::string>{"NetStream.Play.Stop status"}))
        << "reported a second time";
    EXPECT_DOUBLE_EQ(controller->getWidth(), 1280.7) << "sizes stay across a stop";
}

TEST_F(CTVideoTextureControllerTest, WithoutAStreamCoreFramesStillArriveSilently) {
    // Detached before playback starts, so sizes, start and failure all go unreported while the
    // frame path works as usual.
    stream.attached = false;
    playToStart();
    output().deliverFrame(3, 4, 4);
    EXPECT_EQ(fetchAfterRefresh(), 3);
    controller->urlError();
    EXPECT_TRUE(stream.log.empty());
}

TEST_F(CTVideoTextureControllerTest, FailuresReportPlayFailedAndStop) {
    // A failed URL is reported even though nothing was ever played.
    controller->urlError();
    EXPECT_EQ(stream.log, (std::vector<std::string>{"NetStream.Play.Failed error"}));
    defineMovie(kMovieURL, {videoTrack(640, 360)});
    controller->initAndPlayMovie(url());
    completeLoad();
    stream.log.clear();
    lastItem()->fail();
    // The failure also tears down the item and the link, but it sends no separate stop status.
    EXPECT_EQ(stream.log, (std::vector<std::string>{"NetStream.Play.Failed error"}));
    EXPECT_FALSE(controller->haveItem());
    EXPECT_EQ(controller->displayLink(), nullptr);
}

TEST_F(CTVideoTextureControllerTest, ABufferNoticeThatResumesThePlayerResumesTheLinkToo) {
    controller->setBufferFullSwitchSource([] { return false; });
    playToStart();
    // One copied frame brings the link to rest, so that its running later can be put down to the
    // buffer notice.
    output().deliverFrame(1, 2, 2);
    runFor(kRefresh);
    ASSERT_TRUE(controller->displayLink()->isPaused());
    controller->m_avplayer()->stall();
    stream.log.clear();
    lastItem()->setPlaybackBufferFull(true);
    EXPECT_EQ(controller->m_avplayer()->calls().back(), "play");
    EXPECT_FALSE(controller->displayLink()->isPaused());
    EXPECT_EQ(stream.log, (std::vector<std::string>{"NetStream.Buffer.Full status"}));
}

// A load that completes while another item is installed builds no link or output of its
// own, so the installed item's frames still reach the texture.
TEST_F(CTVideoTextureControllerTest, ALateSecondLoadLeavesTheInstalledItemsOutputInPlace) {
    defineMovie("file:///media/a.mp4", {videoTrack(320, 240)});
    defineMovie("file:///media/b.mp4", {videoTrack(640, 480)});
    controller->initAndPlayMovie(url("file:///media/a.mp4"));
    controller->initAndPlayMovie(url("file:///media/b.mp4"));
    // The index counts the loads still pending: once the first movie's load is done, the second
    // one moves to 0, which the next call with 0 completes.
    completeLoad(0);
    auto output = controller->videoOutput();
    auto link = controller->displayLink();
    completeLoad(0);
    EXPECT_EQ(controller->videoOutput(), output);
    EXPECT_EQ(controller->displayLink(), link);
    lastItem()->becomeReady();
    output->deliverFrame(9, 2, 2);
    EXPECT_EQ(fetchAfterRefresh(), 9);
}

}  // namespace
}  // namespace ios::testing
