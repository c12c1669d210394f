// The camera frame encoder: key frames by the camera's interval, the rate settings it
// derives, a new picture size or pixel format starting over with a key frame, and
// whole frames dropped while the bytes of the last second exceed the bandwidth. Frames
// are timed on a virtual clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "media/camera/CoreCamera.h"
#include "media/camera/SorensonFrameEncoder.h"
#include "media/video/codec/SparkDecoder.h"
#include "tests/support/TestTime.h"

namespace coreplayer {
namespace {

// The first payload byte packs the FLV frame type in its high four bits and the codec in its low
// four: 1 for a key frame and 2 for Sorenson H.263 give 0x12.
constexpr uint8_t kKeyPicture = 0x12;

// Holds one encoder across the frames of a test, so every frame sees the state its predecessors
// left. The members' order matters: the clock must exist before the scope that installs it, and
// both before the encoder.
class SorensonFrameEncoderTest : public testing::Test {
protected:
    // The time source counts its own calls and ignores the virtual clock, so a message's timestamp
    // can be compared with `ticks` exactly.
    SorensonFrameEncoderTest() : clockScope(clock), encoder([this] { return ++ticks; }) {
        clock.advance(1000 * kMillisecond);
    }

    // A frame of `width` x `height` pixels of `bytesPerPixel`, a gradient moved by `shift`
    // or, `noisy`, bytes that barely compress.
    CameraFrame frame(int32_t width, int32_t height, int32_t bytesPerPixel, uint32_t shift,
                      bool noisy = false) {
        // The frame returned points into `pixels`, so the next call overwrites it: use one frame
        // before making another.
        pixels.assign(size_t(width) * size_t(height) * size_t(bytesPerPixel), 0);
        uint32_t state = 12345 + shift;
        for (size_t i = 0; i < pixels.size(); ++i) {
            state = state * 1103515245u + 12345u;
            // The noise takes the top byte because the low bits of such a generator repeat
            // quickly. In the gradient all bytes of a pixel are equal: with shift 3, pixel 199
            // gives 202 and pixel 200 starts again at 3.
            pixels[i] = noisy ? uint8_t(state >> 24) : uint8_t((i / size_t(bytesPerPixel)) % 200 + shift);
        }
        return CameraFrame{&settings, width,         height,
                           15.0f,     pixels.data(), bytesPerPixel == 4 ? CameraFrame::kPixels32 : 3};
    }
    std::optional<net::RtmpMessage> encode(const CameraFrame& cameraFrame) {
        // 67 ms is about one frame at the 15 frames a second that the frames declare, so fifteen
        // calls span just over a second.
        clock.advance(67 * kMillisecond);
        int32_t reported = 0;
        return encoder.encodeFrame(cameraFrame, reported);
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope;
    uint32_t ticks = 0;
    CameraSettings settings;
    SorensonFrameEncoder encoder;
    std::vector<uint8_t> pixels;
};

TEST_F(SorensonFrameEncoderTest, KeyFramesComeAtTheIntervalAndMessagesDecode) {
    settings.keyFrameInterval = 15;
    settings.bandwidth = 0;
    settings.quality = 60;
    SparkDecoder* decoder = SparkDecoder::create(48, 32);
    std::vector<int> keyFrames;
    for (int number = 1; number <= 31; ++number) {
        std::optional<net::RtmpMessage> message = encode(frame(48, 32, 4, uint32_t(number)));
        ASSERT_TRUE(message) << number;
        EXPECT_EQ(message->type, 9);
        EXPECT_EQ(message->timestamp, ticks) << "the time source's reading";
        // More than the leading FLV byte is needed, since the picture handed to the decoder starts
        // at the second byte.
        ASSERT_GT(message->payload.size(), 1u);
        if (message->payload[0] == kKeyPicture) keyFrames.push_back(number);
        EXPECT_EQ(decoder->decode(message->payload.data() + 1, uint32_t(message->payload.size() - 1)),
                  SparkResult::kSuccess)
            << number;
    }
    SparkDecoder::destroy(decoder);
    // Frame 1 is a key frame because nothing precedes it; the interval of 15 then gives 1 + 15 =
    // 16 and 16 + 15 = 31.
    EXPECT_EQ(keyFrames, (std::vector<int>{1, 16, 31}));
}

TEST_F(SorensonFrameEncoderTest, TheRateFollowsQualityOrBandwidth) {
    struct Case {
        int32_t bandwidth, quality;
        uint32_t byteTarget;
        int32_t targetQuality;
    };
    // A quality of 0 leaves the bandwidth to set the byte target: 16384 / 15 gives 1092 and 30000
    // / 15 gives 2000. A quality above 0 takes over and the target is 0. The encoder is kept, so
    // the third case also shows the target coming back.
    for (const Case& c : {Case{16384, 0, 1092, 0}, Case{16384, 70, 0, 70}, Case{30000, 0, 2000, 0}}) {
        settings.bandwidth = c.bandwidth;
        settings.quality = c.quality;
        ASSERT_TRUE(encode(frame(32, 32, 4, 0)));
        EXPECT_EQ(encoder.byteTarget(), c.byteTarget) << c.bandwidth << " " << c.quality;
        EXPECT_EQ(encoder.targetQuality(), c.targetQuality) << c.bandwidth << " " << c.quality;
    }
}

TEST_F(SorensonFrameEncoderTest, AnotherPixelFormatOrSizeStartsWithAKeyFrame) {
    settings.quality = 50;
    const std::optional<net::RtmpMessage> first = encode(frame(32, 32, 3, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload[0], kKeyPicture);
    // An ordinary second frame must not be a key frame; otherwise the two checks below would prove
    // nothing.
    const std::optional<net::RtmpMessage> second = encode(frame(32, 32, 3, 1));
    ASSERT_TRUE(second);
    EXPECT_NE(second->payload[0], kKeyPicture);
    const std::optional<net::RtmpMessage> wider = encode(frame(32, 32, 4, 2));
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->payload[0], kKeyPicture) << "24-bit to 32-bit pixels";
    const std::optional<net::RtmpMessage> larger = encode(frame(48, 32, 4, 3));
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->payload[0], kKeyPicture) << "a new size";
}

// With both settings given, a burst of large pictures over the bandwidth drops frames
// until the last second's bytes fall below it; the first frame sent again is a key frame.
TEST_F(SorensonFrameEncoderTest, FramesOverTheBandwidthAreDroppedAndAKeyFrameFollows) {
    settings.bandwidth = 4000;
    settings.quality = 90;
    std::vector<bool> sent;
    bool keyAfterDrop = true;
    // Forty frames cover about 2.7 seconds, long enough for the first burst to leave the
    // one-second window and for sending to resume.
    for (int number = 0; number < 40; ++number) {
        std::optional<net::RtmpMessage> message = encode(frame(64, 48, 4, uint32_t(number), true));
        // Only a frame sent right after a dropped one is judged. The flag starts true, so the
        // check on `resumed` is what shows that such a frame occurred.
        if (message && !sent.empty() && !sent.back())
            keyAfterDrop = keyAfterDrop && message->payload[0] == kKeyPicture;
        sent.push_back(message.has_value());
    }
    size_t dropped = 0, resumed = 0;
    // Counting starts at 1 because each entry is compared with the one before: sent, dropped,
    // dropped, sent gives two drops and one resumption.
    for (size_t i = 1; i < sent.size(); ++i) {
        dropped += !sent[i];
        resumed += sent[i] && !sent[i - 1];
    }
    EXPECT_TRUE(sent[0]);
    EXPECT_GT(dropped, 0u) << "the burst exceeds 4000 bytes a second";
    EXPECT_GT(resumed, 0u) << "frames go out again once the rate fell";
    EXPECT_TRUE(keyAfterDrop);

    // With quality 0 the bandwidth acts through the byte target, and no frame may be dropped even
    // for noise.
    settings.quality = 0;
    for (int number = 0; number < 5; ++number) EXPECT_TRUE(encode(frame(64, 48, 4, 0, true))) << "no control";
}

TEST_F(SorensonFrameEncoderTest, AFrameWithoutPixelsGivesNothing) {
    CameraFrame empty{&settings, 32, 32, 15.0f, nullptr, CameraFrame::kPixels32};
    EXPECT_FALSE(encode(empty));
    EXPECT_EQ(encoder.codecId(), 2);
    // The height is rounded up to whole macroblocks of 16 rows, 120 to 128, and a row is 160 x 4 =
    // 640 bytes; with the fixed 1024 that makes 82944.
    EXPECT_EQ(SorensonFrameEncoder::outputCapacity(160, 120), 1024u + 640u * 128u);
}

}  // namespace
}  // namespace coreplayer
