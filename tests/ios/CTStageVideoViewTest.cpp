/*
 * Drives a stage video plane through play, picture, seek, stop and failure, and compares what
 * reaches the stage, the window and the stream with the exact reports expected. A recorder stands
 * in for the stage video: the plane calls back into it, and its log and that of its stream keep
 * those calls in order. The fixture attaches a plane to it before each test, and the tests then
 * move the load, the item, the layer and the clock on by hand. Since the logs are compared whole,
 * a test clears them once its set-up is done, or the reports of the set-up would count as results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/avfoundation/AVPlayer.h"
#include "host/quartzcore/CATransaction.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/video/CTStageVideoView.h"
#include "storage/file/ApplicationFileRoots.h"
#include "tests/ios/AVPlaybackWorld.h"

namespace ios::testing {
namespace {

// The stage video as the plane reaches it: the stage view inside a window view, its
// controller (the stage's, which outlives the stage video), an attached stream, and a
// log of what reached the script side.
struct StageVideoRecorder final : NativeStageVideo {
    // The stage is in the window before a plane is attached, because attaching puts the video view
    // among the stage's siblings and so needs the stage to have a superview.
    explicit StageVideoRecorder(CTStageViewController& controller) : stageController(controller) {
        window->addSubview(stage);
    }

    host::UIView* stageView() override { return stage.get(); }
    CTStageViewController* stageViewController() override { return &stageController; }
    void setNativePlaneShown(bool shown) override { log.push_back(shown ? "shown 1" : "shown 0"); }
    void dispatchRenderState(uint32_t status, int32_t colourSpace, const char* codecInfo) override {
        // A null codec string is logged as "-", so it stays distinct from an empty one and is
        // never appended to the string, which would be undefined.
        log.push_back("renderState " + std::to_string(status) + " " + std::to_string(colourSpace) + " " +
                      (codecInfo ? codecInfo : "-"));
    }
    NativeStreamReports* streamCore() override { return streamAttached ? &stream : nullptr; }
    bool isRootFromMakerDomain() override { return makerDomain; }
    int32_t effectiveSwfVersion() override { return swfVersion; }
    void invalidateStage(bool wholeDisplayList) override {
        log.push_back(wholeDisplayList ? "invalidate all" : "invalidate");
    }
    // Stands for a VM that can refuse entry: the event is then not run, and "dropped" is logged in
    // its place so that a test can count the lost events.
    void runEvent(const std::function<void()>& event) override {
        if (entryRefused)
            log.emplace_back("dropped");
        else
            event();
    }

    std::shared_ptr<host::UIView> window = std::make_shared<host::UIView>();
    std::shared_ptr<host::UIView> stage = std::make_shared<host::UIView>();
    CTStageViewController& stageController;
    StreamRecorder stream;
    bool streamAttached = true;
    bool makerDomain = false;
    bool entryRefused = false;
    int32_t swfVersion = 12;
    std::vector<std::string> log;
};

class CTStageVideoViewTest : public AVPlaybackWorld {
protected:
    CTStageVideoViewTest() {
        plane = CTStageVideoView::create(nullptr, stageVideo);
        plane->attach(nullptr);
    }
    // Runs before the members are destroyed, so the controller is still alive while the plane is
    // taken down. A test that has destroyed its plane must set the pointer to null first, or it
    // would be destroyed twice here.
    ~CTStageVideoViewTest() override { CTStageVideoView::destroy(plane); }

    CTVideoView& videoView() { return *plane->record()->view; }
    CTVideoViewController& controller() { return *plane->record()->controller; }
    // Plays a 640 x 360 movie up to its showing state and clears the logs.
    void playToShowing() {
        defineMovie(kMovieURL, {videoTrack(640, 360), audioTrack()});
        plane->play(kMovieURL);
        completeLoad();
        lastItem()->becomeReady();
        // The layer's flag is not enough by itself: the controller polls for it, so one poll
        // interval has to pass before the picture is shown.
        videoView().playerLayer().setReadyForDisplay(true);
        runFor(CTVideoViewController::kReadyPollInterval);
        stageVideo->log.clear();
        stageVideo->stream.log.clear();
    }
    std::vector<std::string>& streamLog() { return stageVideo->stream.log; }

    // Declared before the recorder, which keeps a reference to it: members are built in this order
    // and destroyed in reverse, so the reference stays valid for the recorder's whole life.
    CTStageViewController stageController;
    std::shared_ptr<StageVideoRecorder> stageVideo = std::make_shared<StageVideoRecorder>(stageController);
    CTStageVideoView* plane = nullptr;
};

TEST_F(CTStageVideoViewTest, AttachPutsTheVideoViewBehindTheStageAndWithItsController) {
    ASSERT_FALSE(stageVideo->window->subviews().empty());
    // Subviews are ordered from back to front, so the first one lies behind the stage.
    EXPECT_EQ(stageVideo->window->subviews().front().get(), &videoView());
    EXPECT_EQ(stageVideo->window->subviews().back(), stageVideo->stage);
    EXPECT_EQ(stageVideo->stageController.videoView().get(), &videoView());
    EXPECT_EQ(controller().stageView(), plane);
    EXPECT_EQ(plane->kind(), 3);

    CTStageVideoView::destroy(plane);
    plane = nullptr;
    EXPECT_EQ(stageVideo->window->subviews().size(), 1u) << "the video view left the window";
    EXPECT_EQ(stageVideo->stageController.videoView(), nullptr);
}

TEST_F(CTStageVideoViewTest, FromPlayToThePictureTheViewShowsThroughTheStage) {
    // The codec text depends on this flag: with it the render state carries
    // "iOS,H264,,,StageVideo", while tests that leave it false expect "-".
    stageVideo->makerDomain = true;
    defineMovie(kMovieURL, {videoTrack(640, 360), audioTrack()});
    plane->play(kMovieURL);
    EXPECT_TRUE(plane->isStarted());
    completeLoad();
    lastItem()->becomeReady();
    EXPECT_EQ(streamLog(), (std::vector<std::string>{"size 640x360"}));
    EXPECT_EQ(plane->videoWidth, 640);
    EXPECT_TRUE(std::find(stageVideo->log.begin(), stageVideo->log.end(), "invalidate all") !=
                stageVideo->log.end())
        << "a new size while started";
    stageVideo->log.clear();
    videoView().playerLayer().setReadyForDisplay(true);
    runFor(CTVideoViewController::kReadyPollInterval);
    EXPECT_EQ(stageVideo->log,
              (std::vector<std::string>{"shown 1", "renderState 2 5 iOS,H264,,,StageVideo"}));
    EXPECT_EQ(streamLog().back(), "NetStream.Play.Start status");
    EXPECT_FALSE(videoView().isHidden());
    // The video view lies behind the stage, so an opaque stage layer would cover the picture.
    EXPECT_FALSE(stageVideo->stage->layer()->isOpaque());
    EXPECT_FLOAT_EQ(plane->getDuration(), 10.0f);
}

TEST_F(CTStageVideoViewTest, AURLThatGivesNoMovieIsNotFound) {
    struct Case {
        const char* url;
        bool plays;
    };
    // An array and not a pointer to a literal, because mkdtemp writes the name it picked over the
    // X's.
    char folder[] = "/tmp/stagevideo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string application = std::string(folder) + "/App.app";
    std::filesystem::create_directories(application);
    std::ofstream(application + "/clip.mp4") << "movie";
    storage::ApplicationFileRoots::install({application, std::string(folder) + "/Storage"});
    // The cases cover a scheme in capitals, leading spaces, a missing file, a path that climbs out
    // with "..", and the storage root. The clip exists under App.app alone, so
    // "app-storage:/clip.mp4" finds nothing even though the name matches. The http URL starts a
    // load without its existence being known.
    for (auto [url, plays] :
         {Case{"APP:/clip.mp4", true}, Case{"  app:/clip.mp4", true}, Case{"app:/missing.mp4", false},
          Case{"app:/../App.app/../outside.mp4", false}, Case{"  app-storage:/clip.mp4", false},
          Case{"http://host/clip.mp4", true}, Case{"\xC0\xAF", false}}) {
        streamLog().clear();
        // Taken before the play, so the check is on the one load this URL adds, whatever earlier
        // rounds left pending.
        const size_t loads = host::AVURLAsset::pendingLoads();
        plane->play(url);
        EXPECT_EQ(plane->isStarted(), plays) << url;
        EXPECT_EQ(host::AVURLAsset::pendingLoads(), loads + (plays ? 1 : 0)) << url;
        EXPECT_EQ(streamLog(), plays ? std::vector<std::string>{}
                                     : std::vector<std::string>{"NetStream.Play.StreamNotFound error"})
            << url;
        // Ends the round's play, so that a started state seen in the next round comes from that
        // round's URL.
        plane->stop();
    }
    // The roots are shared by the whole process, so they are reset before the folder they point to
    // is removed.
    storage::ApplicationFileRoots::install({});
    std::filesystem::remove_all(folder);
}

TEST_F(CTStageVideoViewTest, StopReportsOnlyAfterAPlayAndCompletesThePlayForLaterContent) {
    plane->stop();
    EXPECT_TRUE(streamLog().empty()) << "never played";
    struct Case {
        int32_t version;
        std::vector<std::string> reports;
    };
    // The two versions sit on either side of the switch: content of version 12 also gets
    // "playStatusComplete" after the stop status, content of version 11 gets the status alone.
    for (const auto& [version, reports] : {Case{12, {"NetStream.Play.Stop status", "playStatusComplete"}},
                                           Case{11, {"NetStream.Play.Stop status"}}}) {
        stageVideo->swfVersion = version;
        playToShowing();
        plane->stop();
        EXPECT_FALSE(plane->isStarted());
        EXPECT_EQ(streamLog(), reports) << version;
        EXPECT_TRUE(videoView().isHidden());
        EXPECT_TRUE(stageVideo->stage->layer()->isOpaque());
        EXPECT_EQ(stageVideo->log.back(), "shown 0");
    }
}

TEST_F(CTStageVideoViewTest, AFailedItemReportsUnavailableAndHidesTheView) {
    // Both rounds use the same plane, so this also shows that a failed play leaves it able to play
    // again.
    for (bool maker : {true, false}) {
        stageVideo->makerDomain = maker;
        playToShowing();
        lastItem()->fail();
        EXPECT_FALSE(plane->isStarted());
        EXPECT_TRUE(videoView().isHidden());
        EXPECT_EQ(stageVideo->log,
                  (std::vector<std::string>{
                      "shown 0", maker ? "renderState 0 5 iOS,StageVideoView" : "renderState 0 5 -"}));
        EXPECT_EQ(streamLog(), (std::vector<std::string>{"NetStream.Play.Failed error"}));
    }
}

TEST_F(CTStageVideoViewTest, TheFrameIsTheWholePictureAtTheScaleOfItsVisiblePart) {
    struct Case {
        Zunder::SRECT source, dest;
        double scale, ty;
        host::CGRect frame;
    };
    // Rectangles list xmin, xmax, ymin, ymax. In the second case 320 source pixels fill 640, a
    // factor of 2, so the whole 640 x 360 picture becomes 1280 x 720 and starts at 100 - 160 * 2 =
    // -220 and 50 - 90 * 2 = -130. In the third the scale divides the stage's shift too: (20 + 30)
    // / 2 = 25.
    for (const auto& [source, dest, scale, ty, frame] : {
             Case{{0, 640, 0, 360}, {0, 1280, 0, 720}, 2, 0, {{0, 0}, {640, 360}}},
             Case{{160, 480, 90, 270}, {100, 740, 50, 410}, 1, 0, {{-220, -130}, {1280, 720}}},
             Case{{0, 640, 0, 360}, {0, 640, 20, 380}, 2, 30, {{0, 25}, {320, 180}}},
         }) {
        plane->videoWidth = 640;
        plane->videoHeight = 360;
        plane->sourceRect = source;
        plane->destRect = dest;
        host::CGAffineTransform moved;
        moved.ty = ty;
        videoView().setTransform(moved);
        plane->frameChanged(scale);
        const host::CGRect got = videoView().frame();
        EXPECT_DOUBLE_EQ(got.origin.x, frame.origin.x) << dest.xmax;
        EXPECT_DOUBLE_EQ(got.origin.y, frame.origin.y) << dest.xmax;
        EXPECT_DOUBLE_EQ(got.size.width, frame.size.width) << dest.xmax;
        EXPECT_DOUBLE_EQ(got.size.height, frame.size.height) << dest.xmax;
    }
    // Each transaction opened while setting the frame must be closed again, or later layer changes
    // would stay uncommitted.
    EXPECT_EQ(host::CATransaction::nestingDepth(), 0);
}

TEST_F(CTStageVideoViewTest, AnEmptyDestinationHidesTheViewAndKeepsItsFrame) {
    plane->videoWidth = 640;
    plane->videoHeight = 360;
    plane->sourceRect = {0, 640, 0, 360};
    plane->destRect = {0, 1280, 0, 720};
    plane->frameChanged(2);
    const host::CGRect before = videoView().frame();
    stageVideo->log.clear();
    // The left and right edges are both 100, so the width is 0 and there is no size to scale the
    // picture to; the earlier frame of 1280 / 2 = 640 points has to survive.
    plane->destRect = {100, 100, 0, 720};
    plane->frameChanged(2);
    EXPECT_TRUE(videoView().isHidden());
    EXPECT_EQ(stageVideo->log, (std::vector<std::string>{"shown 0"}));
    EXPECT_DOUBLE_EQ(videoView().frame().size.width, before.size.width);
}

TEST_F(CTStageVideoViewTest, ANewVideoSizeInvalidatesTheStageOnlyWhileStarted) {
    plane->setVideoSize(320, 240);
    EXPECT_TRUE(stageVideo->log.empty()) << "not started";
    playToShowing();
    // Playing has already stored 640 x 360, so setting it again is no change; one more pixel of
    // width in the next step is.
    plane->setVideoSize(640, 360);
    EXPECT_TRUE(stageVideo->log.empty()) << "the stored size";
    plane->setVideoSize(641, 360);
    EXPECT_EQ(stageVideo->log, (std::vector<std::string>{"invalidate all"}));
}

TEST_F(CTStageVideoViewTest, SeeksReportTheirOutcome) {
    EXPECT_FALSE(plane->seek(0)) << "no player yet";
    playToShowing();
    // Seek times are in milliseconds and the movie lasts 10 seconds, so 10'000 is exactly its end
    // and is already refused.
    EXPECT_FALSE(plane->seek(10'000));
    EXPECT_TRUE(plane->seek(4'000));
    EXPECT_EQ(streamLog(),
              (std::vector<std::string>{"NetStream.Seek.InvalidTime error", "NetStream.Seek.Notify status"}));
    EXPECT_EQ(controller().m_avplayer()->calls().back(), "play");
}

// There is no streaming player: a playlist URL plays from its URL, and the item fails.
TEST_F(CTStageVideoViewTest, APlaylistWithoutAPlayerFailsThePlay) {
    plane->play("http://host/live/index.m3u8");
    completeLoad();
    // Stops the test here if no item was made, as the following lines dereference it.
    ASSERT_NE(lastItem(), nullptr);
    EXPECT_FALSE(lastItem()->madeFromAsset());
    runFor(0.001);
    EXPECT_EQ(streamLog(), (std::vector<std::string>{"NetStream.Play.Failed error"}));
    EXPECT_FALSE(plane->isStarted());
    EXPECT_EQ(stageVideo->log, (std::vector<std::string>{"shown 0", "renderState 0 5 -"}));
}

TEST_F(CTStageVideoViewTest, TheDurationIsUnknownBeforeTheItemIsReady) {
    defineMovie(kMovieURL, {videoTrack(640, 360)});
    plane->play(kMovieURL);
    completeLoad();
    // Not a number, and not 0, so callers must test for it before calculating with the duration.
    EXPECT_TRUE(std::isnan(plane->getDuration()));
}

TEST_F(CTStageVideoViewTest, WithoutAStreamOnlyTheRenderStateReachesScripts) {
    stageVideo->streamAttached = false;
    // With no video track there is no picture to wait for: the view is shown as soon as the item
    // is ready, with no layer flag set and no poll interval run.
    defineMovie(kMovieURL, {audioTrack()});
    plane->play(kMovieURL);
    completeLoad();
    lastItem()->becomeReady();
    EXPECT_EQ(stageVideo->log, (std::vector<std::string>{"shown 1", "renderState 2 5 -"}));
    EXPECT_TRUE(streamLog().empty());
}

TEST_F(CTStageVideoViewTest, EventsAreDroppedWhenTheVMRefusesEntryOrTheStageVideoIsGone) {
    playToShowing();
    stageVideo->entryRefused = true;
    plane->seek(1'000);
    lastItem()->playToEnd();
    // The seek and the end of the movie each lose one event, and neither gets as far as the
    // stream.
    EXPECT_EQ(stageVideo->log, (std::vector<std::string>{"dropped", "dropped"}));
    EXPECT_TRUE(streamLog().empty());

    std::weak_ptr<StageVideoRecorder> held = stageVideo;
    auto keepStage = stageVideo->stage;
    stageVideo.reset();
    // Holds only if the plane keeps no owning reference to the stage video. From here on
    // streamLog() must not be called, as it goes through the released pointer.
    ASSERT_TRUE(held.expired());
    plane->stop();
    plane->play("app:/missing.mp4");
    EXPECT_FALSE(plane->isStarted()) << "nothing reported, nothing crashed";
}

}  // namespace
}  // namespace ios::testing
