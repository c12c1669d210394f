// The camera core on its own, over a scripted platform half: the requests setMode hands
// the platform (size and rate caps), the choice among native modes and the size cut to
// the request, the setters' clamping, the capture started by the user count only once
// modes exist, frame pacing by the rate history, the double buffers' holds, reversed
// pixel copies and the activity level of a similarity.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/media/CameraInstance.h"
#include "base/vmpi/ClockSource.h"
#include "media/camera/CameraMode.h"
#include "media/camera/CoreCamera.h"
#include "media/camera/FrameRateHistory.h"
#include "media/camera/PlatformCamera.h"

namespace coreplayer {
namespace {

// Lists the modes it was given on the first request and records the calls.
class ScriptedCamera final : public PlatformCamera {
public:
    // The core is held by reference and must be alive by now. requestMode later writes into its
    // mode list.
    ScriptedCamera(CoreCamera& core, std::vector<CameraMode> modes)
        : core(core), nativeModes(std::move(modes)) {}
    std::string getName() override { return "Scripted"; }
    std::string position() override { return "unknown"; }
    void prepare() override { calls.push_back("prepare"); }
    void release() override { calls.push_back("release"); }
    void startCapture() override { calls.push_back("start"); }
    void stopCapture(int32_t flag) override { calls.push_back("stop " + std::to_string(flag)); }
    // The modes are filled in during the call itself, as a platform that answers at once would do.
    // An already filled list is left alone, so later requests choose among the same modes, and a
    // camera built with no modes keeps the list empty.
    void requestMode(const CameraModeRequest& request) override {
        requests.push_back(request);
        if (core.modes().empty()) core.modes() = nativeModes;
    }
    void copyFrame(uint8_t*) override {}
    void drawFrame(const uint8_t*, const CameraBitmap&) override {}
    bool uploadFrame(const uint8_t*, CameraFrameConsumer&) override { return false; }
    bool copyRect(const uint8_t*, const CameraRect&, uint32_t*) override { return true; }
    void* displayTarget(View*) override { return nullptr; }
    int32_t loadPercent() override { return load; }
    void poll() override {}

    CoreCamera& core;
    std::vector<CameraMode> nativeModes;
    std::vector<CameraModeRequest> requests;
    std::vector<std::string> calls;
    int32_t load = 1;
};

const std::vector<CameraMode> kTwoModes = {{640, 480, 30}, {1280, 720, 30}};

// Members are built in declaration order, so core has to stand before platform, whose constructor
// binds to it. init runs in the body, when both exist, and already leads to a first mode request.
struct CameraRig {
    explicit CameraRig(std::vector<CameraMode> modes = kTwoModes) : platform(core, std::move(modes)) {
        core.init(&platform);
    }
    CoreCamera core{"0"};
    ScriptedCamera platform;
};

TEST(CoreCamera, InitAppliesTheDefaultSettings) {
    CameraRig rig;
    // Neither native mode is this small: 160x120 is the default request, to which the chosen mode
    // has been cut.
    EXPECT_EQ(rig.core.width(), 160);
    EXPECT_EQ(rig.core.height(), 120);
    EXPECT_EQ(rig.core.fps(), 15);
    const CameraSettings& settings = rig.core.settings();
    EXPECT_EQ(settings.bandwidth, 16384);
    EXPECT_EQ(settings.quality, 0);
    EXPECT_EQ(settings.motionLevel, 50);
    EXPECT_EQ(settings.motionTimeout, 2000);
    EXPECT_EQ(settings.keyFrameInterval, 15);
    EXPECT_FALSE(settings.loopback);
    EXPECT_FALSE(rig.core.capturing());
}

TEST(CoreCamera, SetModeCapsTheRequestBeforeTheModeChoice) {
    struct Case {
        int32_t width, height;
        double fps;
        int32_t requestWidth, requestHeight, requestFps;
    };
    // The longer side is held to 1920 and the other shrinks with it: 4000x3000 is scaled by 0.48
    // to 1920x1440, and 1000x4000 to 480x1920. Sizes below 1 become 1, the rate stays within 0 to
    // 60, and 14.5 is rounded to 15.
    for (const Case& c : {Case{4000, 3000, 30, 1920, 1440, 30}, Case{0, -5, 15, 1, 1, 15},
                          Case{1000, 4000, 15, 480, 1920, 15}, Case{320, 240, 100, 320, 240, 60},
                          Case{320, 240, -3, 320, 240, 0}, Case{320, 240, 14.5, 320, 240, 15}}) {
        CameraRig rig;
        rig.core.setMode(c.width, c.height, true, c.fps);
        // init has already issued a request of its own, so the last entry is the one that belongs
        // to this setMode.
        const CameraModeRequest& request = rig.platform.requests.back();
        EXPECT_EQ(request.width, c.requestWidth) << c.width << "x" << c.height;
        EXPECT_EQ(request.height, c.requestHeight) << c.width << "x" << c.height;
        EXPECT_EQ(request.fps, c.requestFps) << c.fps;
    }
}

TEST(CoreCamera, GrantedRateIsAtMostSixtyAndAtMostTheModeRate) {
    struct Case {
        double asked;
        double granted;
    };
    // Two limits apply in turn: a rate of 100 is requested as 60, then falls to 30 because the
    // chosen mode offers no more. The rig below lifts the second limit with a mode of 120, which
    // leaves 60.
    for (const Case& c : {Case{100, 30}, Case{20, 20}, Case{-3, 0}}) {
        CameraRig rig;
        rig.core.setMode(640, 480, true, c.asked);
        EXPECT_EQ(rig.core.fps(), c.granted) << c.asked;
        EXPECT_EQ(rig.core.captureRate(), c.granted) << c.asked;
    }
    CameraRig fast({{640, 480, 120}});
    fast.core.setMode(640, 480, true, 100);
    EXPECT_EQ(fast.core.fps(), 60);
}

TEST(CoreCamera, ModeChoiceFavoursTheAreaThenTheSmallerMode) {
    CameraRig rig;
    rig.core.setMode(640, 480, true, 30);
    ASSERT_TRUE(rig.core.chosenMode());
    EXPECT_EQ(rig.core.chosenMode()->width, 640);
    EXPECT_EQ(rig.core.width(), 640);
    EXPECT_EQ(rig.core.height(), 480);

    // Equal scores in every pass: the smaller native area wins.
    std::vector<CameraMode> twins = {{1280, 960, 30}, {640, 480, 30}};
    // The larger twin is listed first, so a choice that simply kept the first of two equals would
    // answer 0 and fail here.
    const CameraModeRequest request{16, 12, 30, true};
    EXPECT_EQ(CoreCamera::chooseMode(twins, request), std::optional<size_t>(1));

    // A rate preference picks the mode that keeps the rate.
    std::vector<CameraMode> rates = {{640, 480, 10}, {640, 480, 30}};
    EXPECT_EQ(CoreCamera::chooseMode(rates, CameraModeRequest{640, 480, 30, false}),
              std::optional<size_t>(1));
}

TEST(CoreCamera, ScoresFollowTheShareOfTheRequestedArea) {
    struct Case {
        int32_t width, height;
        double score;
    };
    // Lower scores are better, and an exact fit scores 0. Falling short costs more than
    // overshooting: 110x110 has 21 percent too much area and scores 21, while 90x90 lacks only 19
    // percent and scores 40.
    const CameraModeRequest request{100, 100, 30, true};
    // Square modes keep their whole size: share = area / 10000 x 100.
    for (const Case& c :
         {Case{100, 100, 0}, Case{110, 110, 21}, Case{90, 90, 40}, Case{200, 200, 325}, Case{50, 50, 108}}) {
        EXPECT_NEAR(CoreCamera::areaScore({c.width, c.height, 30}, request), c.score, 1e-9) << c.width;
    }
    // Only a missing rate costs anything: 15 of 30 is half short and scores 50, while 60 scores 0.
    EXPECT_EQ(CoreCamera::rateScore({100, 100, 15}, request), 50);
    EXPECT_EQ(CoreCamera::rateScore({100, 100, 60}, request), 0);
}

TEST(CoreCamera, AModeWiderThanTheRequestYieldsTheRequestedSize) {
    CameraRig rig({{1280, 720, 30}});
    // The mode is 16:9 and the request 4:3, yet both sides come out as requested, not just one of
    // them.
    rig.core.setMode(320, 240, true, 15);
    EXPECT_EQ(rig.core.width(), 320);
    EXPECT_EQ(rig.core.height(), 240);
}

TEST(CoreCamera, WithoutModesTheSizeOfThePreviousModeStays) {
    CameraRig rig(std::vector<CameraMode>{});
    // A size or rate of -1 means that no mode has been applied yet. A further request that finds
    // no modes leaves both values as they are.
    EXPECT_EQ(rig.core.width(), -1);
    rig.core.setMode(640, 480, true, 30);
    EXPECT_EQ(rig.core.width(), -1);
    EXPECT_EQ(rig.core.fps(), -1);
    rig.core.addUsers(1);
    EXPECT_FALSE(rig.core.capturing()) << "a device without modes is never started";
}

TEST(CoreCamera, SettersClamp) {
    CameraRig rig;
    rig.core.setQuality(0, 0);
    EXPECT_EQ(rig.core.settings().bandwidth, 16384) << "both zero changes nothing";
    rig.core.setQuality(-5, 150);
    EXPECT_EQ(rig.core.settings().bandwidth, 0);
    EXPECT_EQ(rig.core.settings().quality, 100);
    // A timeout of -1 keeps the stored 2000, whereas other negative values, such as the -7 below,
    // are stored as 0.
    rig.core.setMotionLevel(120, -1);
    EXPECT_EQ(rig.core.settings().motionLevel, 100);
    EXPECT_EQ(rig.core.settings().motionTimeout, 2000);
    rig.core.setMotionLevel(10, -7);
    EXPECT_EQ(rig.core.settings().motionLevel, 10);
    EXPECT_EQ(rig.core.settings().motionTimeout, 0);
    // The timeout is 0 before and after this call, so INT32_MAX does not get stored.
    rig.core.setMotionLevel(10, INT32_MAX);
    EXPECT_EQ(rig.core.settings().motionTimeout, 0);
    // The interval is held between 1 and 300, and 7 passes unchanged.
    for (auto [asked, stored] : {std::pair{0, 1}, {1000, 300}, {7, 7}}) {
        rig.core.setKeyFrameInterval(asked);
        EXPECT_EQ(rig.core.settings().keyFrameInterval, stored) << asked;
    }
}

TEST(CoreCamera, UsersStartAndStopTheCaptureAndSetModeLeavesItStopped) {
    CameraRig rig;
    rig.core.setMode(640, 480, true, 30);
    // Drops whatever was recorded during init and the first setMode, so the expected list starts
    // with the first user.
    rig.platform.calls.clear();
    rig.core.addUsers(1);
    EXPECT_TRUE(rig.core.capturing());
    EXPECT_NE(rig.core.frontBuffer(), nullptr);
    rig.core.setMode(320, 240, true, 15);
    EXPECT_FALSE(rig.core.capturing());
    EXPECT_EQ(rig.core.frontBuffer(), nullptr) << "the buffers go with the capture";
    // The argument is a change to the user count, not the count itself. Adding 0 leaves the one
    // user in place but makes the core look again at whether it should capture.
    rig.core.addUsers(0);
    EXPECT_TRUE(rig.core.capturing()) << "a user in place restarts it";
    rig.core.addUsers(-1);
    EXPECT_FALSE(rig.core.capturing());
    // prepare comes before start and release after stop, in both runs. The stop flag tells the
    // cases apart: 1 when setMode interrupts a running capture, 0 when the last user leaves.
    const std::vector<std::string> expected = {"prepare", "start", "stop 1", "release",
                                               "prepare", "start", "stop 0", "release"};
    EXPECT_EQ(rig.platform.calls, expected);
}

TEST(CoreCamera, FrameBufferHoldsNeverWait) {
    CameraRig rig;
    {
        // The last argument asks for a write hold. All holds are taken on one thread, so a hold
        // that waited instead of failing at once would hang the test. The inner scope gives the
        // read holds back, without which the writer below could not succeed.
        CoreCamera::FrameBufferLock reader(rig.core, 0, false);
        CoreCamera::FrameBufferLock second(rig.core, 0, false);
        CoreCamera::FrameBufferLock writer(rig.core, 0, true);
        EXPECT_TRUE(reader.acquired());
        EXPECT_TRUE(second.acquired());
        EXPECT_FALSE(writer.acquired()) << "readers keep a writer out";
    }
    CoreCamera::FrameBufferLock writer(rig.core, 0, true);
    CoreCamera::FrameBufferLock reader(rig.core, 0, false);
    EXPECT_TRUE(writer.acquired());
    EXPECT_FALSE(reader.acquired()) << "a writer keeps readers out";
}

TEST(CoreCamera, AdaptiveRateFollowsTheReportedLoad) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scope(clock);
    // Moves the clock off zero before the rig is built, because the last check takes a frame time
    // of 0 to mean that no frame has arrived.
    clock.advance(1'000'000'000);
    CameraRig rig;
    rig.core.setMode(640, 480, true, 30);
    rig.core.addUsers(1);
    rig.platform.load = 90;
    // Each frame moves the rate by at most half a frame per second. A load of 90 lowers 30 to
    // 29.5, 75 leaves it there, and 1 raises it back to 30, where the granted rate stops it.
    rig.core.frameArrived(true);
    EXPECT_EQ(rig.core.captureRate(), 29.5);
    rig.platform.load = 75;
    rig.core.frameArrived(true);
    EXPECT_EQ(rig.core.captureRate(), 29.5);
    rig.platform.load = 1;
    rig.core.frameArrived(true);
    EXPECT_EQ(rig.core.captureRate(), 30);
    rig.core.frameArrived(true);
    EXPECT_EQ(rig.core.captureRate(), 30) << "never above the granted rate";
    EXPECT_NE(rig.core.lastFrameTime(), 0u);
}

TEST(FrameRateHistory, AFrameIsDueByItsIntervalOrByTheAverage) {
    FrameRateHistory history;
    // The history stores the gaps between frames, so three records give a size of 2. The last
    // argument is the number of entries to keep.
    history.recordAt(1000, 1, 30);
    history.recordAt(1030, 1, 30);
    history.recordAt(1070, 1, 30);
    // Deltas 30 and 40, elapsed 25: (25 + 70) / 3 = 31.7 is below 33.3.
    uint64_t when = 0;
    // A refused frame must leave both the history and the caller's time untouched. An accepted one
    // is recorded by the query itself, so the caller does not record it again.
    EXPECT_FALSE(history.isFrameDueAt(1095, &when, 30));
    EXPECT_EQ(when, 0u);
    EXPECT_EQ(history.size(), 2u) << "nothing recorded";
    // Elapsed 30: (30 + 70) / 3 = 33.3 reaches the interval.
    EXPECT_TRUE(history.isFrameDueAt(1100, &when, 30));
    EXPECT_EQ(when, 1100u);
    EXPECT_EQ(history.size(), 3u);
}

TEST(FrameRateHistory, KeepsTheWindowAndMeasuresRates) {
    FrameRateHistory history;
    // Eleven records give ten gaps, of which the last four stay. They span 400 ms, so four frames
    // make 10 per second, and four values of 2 make 20 per second.
    for (uint64_t t = 0; t <= 1000; t += 100) history.recordAt(1000 + t, 2, 4);
    EXPECT_EQ(history.size(), 4u);
    EXPECT_DOUBLE_EQ(history.rates().framesPerSecond, 10);
    EXPECT_DOUBLE_EQ(history.rates().valuePerSecond, 20);
    history.clear();
    // An empty history answers 0 for its time and its rates instead of dividing by an empty span.
    EXPECT_EQ(history.lastTime(), 0u);
    EXPECT_EQ(history.rates().framesPerSecond, 0);
}

TEST(CoreCamera, CopyPixelsReversedPutsTheLastPixelFirst) {
    alignas(4) uint8_t source[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    alignas(4) uint8_t aligned[12] = {};
    // The count is in bytes: 12 bytes are three pixels of four bytes. The pixels change places,
    // but the bytes within each keep their order.
    copyPixelsReversed(aligned, source, 12);
    const uint8_t expected[12] = {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(aligned, expected, 12), 0);
    uint8_t unaligned[13] = {};
    // The source is aligned to 4, so one byte further on it is certain to be misaligned. The
    // arrays hold 13 bytes so that the shifted copy of 12 still fits.
    copyPixelsReversed(unaligned + 1, source + 1, 12);
    const uint8_t shifted[12] = {10, 11, 12, 13, 6, 7, 8, 9, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(unaligned + 1, shifted, 12), 0);
}

TEST(CameraInstance, ActivityLevelOfASimilarity) {
    // Similarity from 40 to 100 maps onto activity from 100 down to 0, with the fraction dropped:
    // 41 gives 59 / 60 x 100 = 98.3, stored as 98. Anything below 40, including -1, stays at 100.
    for (auto [similarity, level] : {std::pair{40, 100}, {41, 98}, {70, 50}, {100, 0}, {-1, 100}, {0, 100}})
        EXPECT_EQ(CameraInstance::activityLevelFor(similarity), level) << similarity;
}

}  // namespace
}  // namespace coreplayer
