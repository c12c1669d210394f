// The capture stand-in: the device list and authorization a test sets, the configuration
// a device records, and a session whose frame-queue thread delivers numbered BGRA frames
// of its preset's size at the granted rate on virtual time, one after another when it
// falls behind, none while its device is unplugged, and none once stopped.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/avfoundation/AVCaptureDevice.h"
#include "host/avfoundation/AVCaptureSession.h"
#include "tests/support/TestTime.h"

namespace host {
namespace {

struct SeenFrame {
    uint64_t number;
    uint64_t at;
    uint32_t firstPixel;
    // Column 5, row 7: with two unequal coordinates a swap of x and y shows up.
    uint32_t pixel57;
};

class AVCaptureSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.advance(1000 * kMillisecond);
        // The delegate runs on the session's frame-queue thread while a test reads seen, so both
        // sides take lock.
        session.setSampleBufferDelegate([this](const CMSampleBuffer& buffer) {
            std::lock_guard<std::mutex> hold(lock);
            uint32_t first, other;
            std::memcpy(&first, buffer.data, 4);
            // The row is found with bytesPerRow, as a row may be longer than its pixels; memcpy
            // reads the four bytes without asking for alignment.
            std::memcpy(&other, buffer.data + size_t(7) * size_t(buffer.bytesPerRow) + 5 * 4, 4);
            seen.push_back({buffer.frameNumber, buffer.presentationNanos, first, other});
        });
    }
    void TearDown() override {
        // Stopped first, as the delegate uses lock and seen, which are destroyed before session.
        session.stopRunning();
        // Device list and authorization belong to the process, not to the fixture, and would carry
        // over into the next test.
        AVCaptureDevice::resetDevices();
        AVCaptureDevice::resetAuthorization();
    }
    // A device granted `rate` frames a second, in a session at the Low preset.
    void addDevice(int32_t rate) {
        device = AVCaptureDevice::devices()[0];
        ASSERT_TRUE(device.lockForConfiguration());
        device.setActiveVideoMinFrameDuration(CMTimeMake(1, rate));
        device.unlockForConfiguration();
        session.setSessionPreset(AVCaptureSessionPresetLow);
        ASSERT_TRUE(session.addInput(device));
    }
    // Moves the clock once the frame-queue thread waits, and lets it deliver.
    void step(uint64_t millis) {
        // Without this wait the clock could move before the thread has worked out when to wake.
        clock.waitForSleepers(1);
        clock.advance(millis * kMillisecond);
        // Once the thread sleeps again it has handed over what was due, so frames() can be checked
        // right after step().
        clock.waitForSleepers(1);
    }
    std::vector<SeenFrame> frames() {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }

    Zunder::VirtualClock clock;
    // Declared before session, so the virtual clock is in place when the session is built and
    // outlives it.
    Zunder::ScopedClockSource scope{clock};
    AVCaptureDevice device;
    AVCaptureSession session;
    std::mutex lock;
    std::vector<SeenFrame> seen;
};

TEST_F(AVCaptureSessionTest, FramesComeAtTheGrantedRateNumberedFromOne) {
    addDevice(20);
    const uint64_t start = clock.monotonicNanos();
    session.startRunning();
    EXPECT_EQ(session.frameRate(), 20);
    EXPECT_EQ(session.frameSize().width, 192);
    EXPECT_EQ(session.frameSize().height, 144);
    step(49);
    EXPECT_TRUE(frames().empty()) << "the first frame is due one interval after the start";
    step(1);
    ASSERT_EQ(frames().size(), 1u);
    // 200 ms after the start in all: frames 2, 3 and 4 fell due at 100, 150 and 200 ms.
    step(150);
    const std::vector<SeenFrame> all = frames();
    ASSERT_EQ(all.size(), 4u) << "frames that fell due while the thread waited come one after another";
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].number, i + 1);
        // The stamp is the time a frame was due, not when it was delivered: frame 2 carries start
        // + 100 ms though the clock already stood at 200 ms.
        EXPECT_EQ(all[i].at, start + (i + 1) * 50 * kMillisecond);
        EXPECT_EQ(all[i].firstPixel, 0xFF000000u | uint32_t(i + 1) << 16);
        // Alpha is full, red holds the frame number, green the row and blue the column, so frame 1
        // has 0xFF010705 here.
        EXPECT_EQ(all[i].pixel57, 0xFF000000u | uint32_t(i + 1) << 16 | 7u << 8 | 5u);
    }
    session.stopRunning();
    // Ten more intervals pass. step() would not do here, as it waits for a sleeping thread.
    clock.advance(500 * kMillisecond);
    EXPECT_EQ(frames().size(), 4u) << "nothing after the stop";
    EXPECT_EQ(session.framesDelivered(), 4u);
}

// The connection's duration wins over the device's; either is kept inside the device's
// first range, and without either the top of the range is granted.
TEST_F(AVCaptureSessionTest, TheRateStaysInsideTheDevicesFirstRange) {
    struct Case {
        int32_t deviceRate, connectionRate;  // 0: none set
        int32_t granted;
    };
    // With the first range 2 to 30, a device rate of 100 comes down to 30 and 1 goes up to 2; a
    // connection rate of 60 also ends at 30, though the second range reaches 60.
    for (const Case& c : {Case{20, 0, 20}, {100, 0, 30}, {1, 0, 2}, {0, 0, 30}, {20, 10, 10}, {20, 60, 30}}) {
        AVCaptureSession other;
        AVCaptureDevice camera = AVCaptureDevice::devices()[0];
        camera.videoSupportedFrameRateRanges = {{2, 30}, {1, 60}};
        camera.lockForConfiguration();
        // Zero means unset and must skip the call, since 1/0 is no duration.
        if (c.deviceRate) camera.setActiveVideoMinFrameDuration(CMTimeMake(1, c.deviceRate));
        camera.unlockForConfiguration();
        if (c.connectionRate) other.setVideoMinFrameDuration(CMTimeMake(1, c.connectionRate));
        ASSERT_TRUE(other.addInput(camera));
        other.startRunning();
        EXPECT_EQ(other.frameRate(), c.granted) << c.deviceRate << " " << c.connectionRate;
        other.stopRunning();
    }
}

TEST_F(AVCaptureSessionTest, PresetsGiveTheirSizesAndAnInputIsNeeded) {
    struct Case {
        const char* preset;
        int32_t width, height;
    };
    for (const Case& c : {Case{AVCaptureSessionPreset1280x720, 1280, 720},
                          {AVCaptureSessionPreset640x480, 640, 480},
                          {AVCaptureSessionPresetMedium, 480, 360},
                          {AVCaptureSessionPresetLow, 192, 144}}) {
        EXPECT_TRUE(session.canSetSessionPreset(c.preset));
        EXPECT_EQ(AVCaptureSession::presetSize(c.preset).width, c.width) << c.preset;
        EXPECT_EQ(AVCaptureSession::presetSize(c.preset).height, c.height) << c.preset;
    }
    EXPECT_FALSE(session.canSetSessionPreset("AVCaptureSessionPresetPhoto"));
    session.setSessionPreset("AVCaptureSessionPresetPhoto");
    EXPECT_EQ(session.sessionPreset(), AVCaptureSessionPresetHigh) << "an unknown preset is not taken";

    session.startRunning();
    EXPECT_FALSE(session.isRunning()) << "no input";
    AVCaptureDevice without = AVCaptureDevice::devices()[0];
    without.hasInput = false;
    EXPECT_FALSE(session.addInput(without));
    EXPECT_EQ(session.inputDevice(), nullptr);
}

// A device without a configuration lock, or a mode it lacks, keeps its settings.
TEST_F(AVCaptureSessionTest, ADeviceChangesOnlyUnderItsConfigurationLock) {
    AVCaptureDevice front = AVCaptureDevice::devices()[1];
    front.setFocusMode(AVCaptureFocusModeLocked);
    // No lock is held, so the call is dropped and the duration keeps the non-numeric value that
    // means unset.
    front.setActiveVideoMinFrameDuration(CMTimeMake(1, 10));
    EXPECT_FALSE(CMTimeIsNumeric(front.activeVideoMinFrameDuration)) << "not locked";
    ASSERT_TRUE(front.lockForConfiguration());
    front.setFocusMode(AVCaptureFocusModeContinuousAutoFocus);
    EXPECT_EQ(front.focusMode, AVCaptureFocusModeLocked) << "the front camera has a fixed focus";
    front.unlockForConfiguration();
    EXPECT_EQ(front.configurationLocks, 0);
    front.canLockForConfiguration = false;
    // A refused lock adds nothing to the count, so no unlock needs to follow it.
    EXPECT_FALSE(front.lockForConfiguration());
    EXPECT_EQ(front.configurationLocks, 0);
}

TEST_F(AVCaptureSessionTest, AnUnpluggedDeviceDeliversNothing) {
    addDevice(20);
    session.startRunning();
    step(50);
    ASSERT_EQ(frames().size(), 1u);
    // The session's camera is the first of the standard list; leaving just the second unplugs it
    // while the session runs on.
    AVCaptureDevice::setDevices({AVCaptureDevice::devices()[1]});
    step(100);
    EXPECT_EQ(frames().size(), 1u);
    AVCaptureDevice::resetDevices();
    // Frames 2 and 3 fell due at 100 and 150 ms and were lost; the next, at 200 ms, is number 4,
    // as numbers follow the schedule and not the deliveries.
    step(50);
    ASSERT_EQ(frames().size(), 2u);
    EXPECT_EQ(frames().back().number, 4u) << "the frames of the unplugged time were not taken";
}

TEST(AVCaptureDevice, ListAndAuthorizationAreWhatTheProcessSet) {
    const std::vector<AVCaptureDevice> standard = AVCaptureDevice::devices();
    ASSERT_EQ(standard.size(), 2u);
    EXPECT_EQ(standard[0].position, AVCaptureDevicePositionBack);
    EXPECT_EQ(standard[1].position, AVCaptureDevicePositionFront);
    AVCaptureDevice::setDevices({});
    EXPECT_TRUE(AVCaptureDevice::devices().empty());
    AVCaptureDevice::resetDevices();

    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaType::kVideo),
              AVAuthorizationStatusAuthorized);
    AVCaptureDevice::setAuthorizationStatus(AVMediaType::kVideo, AVAuthorizationStatusNotDetermined);
    AVCaptureDevice::setRequestAnswer(false);
    // Starts as true, so the check fails if the handler has not run by the time the request
    // returns.
    bool answer = true;
    AVCaptureDevice::requestAccessForMediaType(AVMediaType::kVideo, [&](bool granted) { answer = granted; });
    EXPECT_FALSE(answer);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaType::kVideo),
              AVAuthorizationStatusDenied);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaType::kAudio),
              AVAuthorizationStatusAuthorized);
    AVCaptureDevice::resetAuthorization();
}

}  // namespace
}  // namespace host
