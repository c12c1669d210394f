// A NetStream publishing a camera to the loopback media server: every frame the camera
// list takes goes out as one Sorenson video message, a key picture first, and what the
// server receives decodes to the capture stand-in's picture (pixel (x, y) of frame n is
// B = x, G = y, R = n; the 160 x 120 picture is the centre of the 192 x 144 capture). The
// capture runs on the virtual clock, which the test moves on.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "api/media/CameraInstanceManager.h"
#include "api/media/CameraObject.h"
#include "base/vmpi/ClockSource.h"
#include "ios/devices/IOSPlatformCamera.h"
#include "media/camera/CoreCamera.h"
#include "media/video/codec/SparkDecoder.h"
#include "tests/api/CameraWorld.h"
#include "tests/api/NetStreamScriptWorld.h"
#include "tests/support/TestTime.h"

namespace Quenvar::sharedobjecttest {
namespace {

class NetStreamCameraTest : public CameraWorld<NetStreamScriptWorld> {
protected:
    // Moves the clock on by a frame interval until the camera list has taken a newer frame
    // (the device's front buffer flipped); false when none came. A frame that arrives while
    // the capture thread still holds the back buffer is taken on a later pass.
    bool takeNextFrame(coreplayer::CoreCamera& device) {
        const int32_t front = device.frontIndex();
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
        while (std::chrono::steady_clock::now() < end) {
            const uint64_t before = device.lastFrameTime();
            clock.advance(67 * kMillisecond);
            while (device.lastFrameTime() == before && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            player->cameras().updateAll();
            if (device.frontIndex() != front) return true;
        }
        return false;
    }
};

// The stand-in's pixel of frame `frame` as 0xAARRGGBB.
uint32_t framePixel(uint64_t frame, uint32_t x, uint32_t y) {
    return 0xFF000000u | uint32_t(frame & 0xFF) << 16 | (y & 0xFF) << 8 | (x & 0xFF);
}

TEST_F(NetStreamCameraTest, APublishingStreamSendsTheCamerasPicturesAsVideoMessages) {
    const Atom connection = connected();
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = numberedStream(connection);
    ASSERT_NE(stream, kNullObjectAtom);
    call(stream, "publish", {text("live")});
    EXPECT_EQ(nextCommand(), "\"publish\" 0 null \"live\" @1");

    const Atom camera = keep(call(definition("Camera", "vantor.media"), "getCamera"));
    ASSERT_TRUE(isObjectAtom(camera));
    call(camera, "setQuality", {number(0), number(90)});
    coreplayer::CoreCamera& device = *static_cast<CameraObject*>(atomObject(camera))->getDevice();
    call(stream, "attachCamera", {camera});
    player->cameras().updateAll();
    auto& platform = *static_cast<ios::IOSPlatformCamera*>(device.platform());
    ASSERT_TRUE(platform.session().isRunning()) << "a publishing stream is a user of the device";

    coreplayer::SparkDecoder* decoder = coreplayer::SparkDecoder::create(160, 120);
    std::vector<uint32_t> decoded(160 * 120);
    coreplayer::PixelBufferDesc picture{coreplayer::PixelBufferDesc::kFormat32,    160, 120, 0, 160 * 4,
                                        reinterpret_cast<uint8_t*>(decoded.data())};
    uint32_t lastTimestamp = 0;
    for (int sent = 0; sent < 3; ++sent) {
        ASSERT_TRUE(takeNextFrame(device));
        // The frame it sent: the red of the front buffer's pixels.
        const uint64_t frameNumber = device.frontBuffer()[2];
        nettest::PeerMessage message;
        ASSERT_TRUE(peer->readMessageOfType(9, message));
        EXPECT_EQ(message.streamId, 1u);
        ASSERT_GT(message.payload.size(), 1u);
        if (sent == 0) {
            EXPECT_EQ(message.payload[0], 0x12) << "a key picture first";
        } else {
            EXPECT_TRUE(message.payload[0] == 0x22 || message.payload[0] == 0x32) << "then inter pictures";
            EXPECT_GE(message.timestamp, lastTimestamp);
        }
        lastTimestamp = message.timestamp;
        ASSERT_EQ(decoder->decode(message.payload.data() + 1, uint32_t(message.payload.size() - 1), &picture),
                  coreplayer::SparkResult::kSuccess);
        double error = 0;
        for (uint32_t y = 0; y < 120; ++y)
            for (uint32_t x = 0; x < 160; ++x) {
                const uint32_t got = decoded[size_t(y) * 160 + x],
                               want = framePixel(frameNumber, x + 16, y + 12);
                for (int shift : {0, 8, 16})
                    error += std::abs(int32_t((got >> shift) & 0xFF) - int32_t((want >> shift) & 0xFF));
            }
        EXPECT_LT(error / (160.0 * 120 * 3), 6.0) << "the camera's picture, frame " << frameNumber;
    }
    coreplayer::SparkDecoder::destroy(decoder);

    call(stream, "attachCamera", {kNullObjectAtom});
    player->cameras().updateAll();
    EXPECT_FALSE(platform.session().isRunning()) << "the stream gone, nobody uses the device";
    call(stream, "close");
    EXPECT_EQ(nextCommand(), "\"closeStream\" 0 null @1");
    call(connection, "close");
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest
