// The capture stand-in: the device list and authorization a test sets, and a session
// whose frame-queue thread delivers numbered BGRA frames at the granted rate on virtual
// time, one after another when it falls behind, and none once stopped.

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
    uint32_t pixel57;
};

class AVCaptureSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.advance(1000 * kMillisecond);
        session.setSampleBufferDelegate([this](const CMSampleBuffer& buffer) {
            std::lock_guard<std::mutex> hold(lock);
            uint32_t first, other;
            std::memcpy(&first, buffer.data, 4);
            std::memcpy(&other, buffer.data + size_t(7) * size_t(buffer.bytesPerRow) + 5 * 4, 4);
            seen.push_back({buffer.frameNumber, buffer.presentationNanos, first, other});
        });
    }
    void TearDown() override {
        session.stopRunning();
        AVCaptureDevice::resetDevices();
        AVCaptureDevice::resetAuthorization();
    }
    // Moves the clock once the frame-queue thread waits, and lets it deliver.
    void step(uint64_t millis) {
        clock.waitForSleepers(1);
        clock.advance(millis * kMillisecond);
        clock.waitForSleepers(1);
    }
    std::vector<SeenFrame> frames() {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scope{clock};
    AVCaptureSession session;
    std::mutex lock;
    std::vector<SeenFrame> seen;
};

TEST_F(AVCaptureSessionTest, FramesComeAtTheGrantedRateNumberedFromOne) {
    session.setInput("0", {64, 48, 30}, 20);
    EXPECT_EQ(session.frameRate(), 20);
    const uint64_t start = clock.monotonicNanos();
    session.startRunning();
    step(49);
    EXPECT_TRUE(frames().empty()) << "the first frame is due one interval after the start";
    step(1);
    ASSERT_EQ(frames().size(), 1u);
    step(150);
    const std::vector<SeenFrame> all = frames();
    ASSERT_EQ(all.size(), 4u) << "frames that fell due while the thread waited come one after another";
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].number, i + 1);
        EXPECT_EQ(all[i].at, start + (i + 1) * 50 * kMillisecond);
        EXPECT_EQ(all[i].firstPixel, 0xFF000000u | uint32_t(i + 1) << 16);
        EXPECT_EQ(all[i].pixel57, 0xFF000000u | uint32_t(i + 1) << 16 | 7u << 8 | 5u);
    }
    session.stopRunning();
    clock.advance(500 * kMillisecond);
    EXPECT_EQ(frames().size(), 4u) << "nothing after the stop";
    EXPECT_EQ(session.framesDelivered(), 4u);
}

TEST_F(AVCaptureSessionTest, TheRateIsAtMostTheFormatsAndAtLeastOne) {
    session.setInput("0", {64, 48, 30}, 100);
    EXPECT_EQ(session.frameRate(), 30);
    session.setInput("0", {64, 48, 30}, 0);
    EXPECT_EQ(session.frameRate(), 1);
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
