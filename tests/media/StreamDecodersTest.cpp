/*
 * Puts software video decoders through the host's steps: a payload is wrapped in a marker and
 * submitted, the picture is fetched with getFrame and handed back with releaseFrame, and only then
 * does the next payload go in. Spark and screen video pictures are compared with ffmpeg's decode
 * of the same payloads; VP6 runs on frames the test writer makes and is checked for picture sizes
 * and planes. A small holder opens the decoder, wraps payloads in markers and releases the decoder
 * at scope end. The bridge and the listener are declared before it, because the decoder is
 * configured with pointers to them. The comparisons with ffmpeg are skipped where it is absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "media/stream/MediaMarker.h"
#include "media/stream/VideoOutputBridge.h"
#include "media/video/DecoderListener.h"
#include "media/video/ScreenVideoStreamDecoder.h"
#include "media/video/SorensonStreamDecoder.h"
#include "media/video/VideoCodecFactory.h"
#include "media/video/Vp6StreamDecoder.h"
#include "media/video/YuvFrameBuffer.h"
#include "media/video/codec/CodeTree.h"
#include "media/video/codec/Vp6Decoder.h"
#include "tests/media/FfmpegOracle.h"
#include "tests/media/Vp6StreamWriter.h"
#include "tests/render/MemoryCanvas.h"

using namespace coreplayer;

namespace {

// A bridge that hands out memory canvases and counts what comes back.
struct CanvasBridge : VideoOutputBridge {
    // Each canvas is given this factory's address, so the bridge has to stay alive while its
    // canvases are in use.
    render::TestCanvasFactory factory;
    // Read each time a canvas is made, so it is set before the first payload is submitted.
    bool bottomUp = false;
    int released = 0;
    render::Canvas* acquireRgbCanvas(uint32_t width, uint32_t height, uint32_t kind,
                                     uint32_t flags) override {
        // These expectations do not stop the call: a wrong kind or flag fails the test, and the
        // decoder still gets its canvas.
        EXPECT_EQ(kind, 1u);
        EXPECT_EQ(flags, 0x100u);
        return new render::MemoryCanvas(&factory, int32_t(width), int32_t(height), kind, bottomUp);
    }
    // Counts the frame and then lets the base class do the real release; without that second call
    // the frame would only be counted.
    void releaseFrame(DecodedFrame& frame) override {
        ++released;
        VideoOutputBridge::releaseFrame(frame);
    }
};

// Keeps every report in order, so comparing with a one-element vector checks the kind and also
// that drain was reported just once.
struct DrainListener : DecoderListener {
    std::vector<uint32_t> drainedKinds;
    void drained(uint32_t kind) override { drainedKinds.push_back(kind); }
};

// Holds one decoder of the given type, opened in the constructor and released in the destructor. A
// test checks `opened` before it goes on. Pass it by reference: a copy would hold the same pointer
// and release it a second time.
template <typename Decoder>
struct Opened {
    Decoder* decoder;
    explicit Opened(uint32_t codec, VideoOutputBridge* bridge, uint32_t width = 0, uint32_t height = 0,
                    DecoderListener* listener = nullptr)
        : decoder(new Decoder(nullptr)) {
        // Opening needs only the video side of the configuration; the sound format and decode mode
        // keep their defaults.
        MediaConfig config;
        config.videoCodec = codec;
        config.outputBridge = bridge;
        config.widthHint = width;
        config.heightHint = height;
        config.listener = listener;
        MediaFormat format;
        opened = decoder->open(config, format);
    }
    ~Opened() { decoder->release(); }
    // The initializer runs before the constructor's body even though the member is declared
    // further down, so the result of open() is not overwritten.
    bool opened = false;
    bool submit(const std::vector<uint8_t>& payload, uint32_t timestamp) {
        // A refused marker stays the caller's, as the host keeps it to offer again.
        auto* marker = new MediaMarker(MediaMarker::kVideoData, timestamp, payload);
        // An accepted marker now belongs to the decoder, so only the refusal path below releases
        // it.
        if (decoder->submit(marker)) return true;
        marker->release();
        return false;
    }
};

// Peak signal-to-noise ratio of the luma plane in decibels. The decoder's rows are lumaStride
// apart, ffmpeg's are packed at the picture's width. A mean squared error of 1 gives about 48 dB,
// and the 40 dB asked for below allows a mean squared error of about 6.5.
double lumaPsnr(const YuvFrameBuffer& buffer, const uint8_t* oracle, uint32_t width, uint32_t height) {
    double squared = 0;
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t column = 0; column < width; ++column) {
            const int d = int(buffer.planes().y[size_t(row) * buffer.lumaStride() + column]) -
                          int(oracle[size_t(row) * width + column]);
            squared += d * d;
        }
    // Equal planes would divide by zero, so they get a fixed 99. The product starts from a double,
    // so large pictures cannot overflow it.
    return squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * width * height / squared);
}

}  // namespace

// Walks the whole factory table: the AVC row makes no decoder, and each other row makes one that
// opens for its own codec and refuses sound and native mode.
TEST(SoftwareVideoDecoders, TheFactoryRowsMakeTheSoftwareDecoders) {
    const VideoDecoderFactoryTable& table = videoDecoderFactoryTable();
    for (uint32_t row = 0; row < kVideoFactoryRows; ++row) {
        MediaDecoder* decoder = table[row].create(nullptr, nullptr);
        const uint32_t codec = table[row].codecId;
        const bool software = codec != VideoCodec::kAvc;
        EXPECT_EQ(decoder != nullptr, software) << codec;
        if (!decoder) continue;
        MediaConfig config;
        config.videoCodec = codec;
        MediaFormat format;
        EXPECT_TRUE(decoder->open(config, format)) << codec;
        // The same decoder is opened again with one setting changed, so the refusal can only come
        // from the sound format.
        config.soundFormat = SoundFormat::kMp3;
        EXPECT_FALSE(decoder->open(config, format)) << "a configuration with sound, codec " << codec;
        // The sound format goes back to none first; otherwise the next refusal would prove nothing
        // about native mode.
        config.soundFormat = kNoMediaCodec;
        config.decodeMode = MediaConfig::kModeNative;
        EXPECT_FALSE(decoder->open(config, format)) << "native mode, codec " << codec;
        MediaDecoderCaps caps;
        EXPECT_TRUE(decoder->getCapabilities(nullptr, caps));
        EXPECT_EQ(caps.renderModes, 2u);
        decoder->release();
    }
}

// ffmpeg's Spark stream at 96x64, then at 64x48 from the same decoder: the size change
// makes a new core and the same marker gives its picture. Markers before the seek's
// time are decoded but give nothing; a pending picture refuses the next marker.
TEST(SoftwareVideoDecoders, SorensonStreamsDecodeChangeSizeAndSkipAfterSeeks) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    // The key frame interval equals the number of frames in both streams, so later pictures build
    // on earlier ones and a lost or doubly decoded payload would show in the comparison.
    auto first = mediatest::makeOracleStream("stream-spark-a", 96, 64, 6, "flv", "-q:v 4 -g 6", "yuv420p");
    auto second = mediatest::makeOracleStream("stream-spark-b", 64, 48, 4, "flv", "-q:v 4 -g 4", "yuv420p");
    // The payloads are indexed by fixed numbers below, so a short encode has to stop the test
    // here.
    ASSERT_EQ(first.payloads.size(), 6u);
    ASSERT_EQ(second.payloads.size(), 4u);
    DrainListener listener;
    VideoOutputBridge bridge;
    Opened<SorensonStreamDecoder> d(VideoCodec::kSorenson, &bridge, 0, 0, &listener);
    ASSERT_TRUE(d.opened);
    std::string description;
    EXPECT_TRUE(d.decoder->getDescription(description));
    EXPECT_EQ(description, "Software,Sorenson,Sorenson,,");
    d.decoder->setVideoFlags(2);  // the stream's deblocking off: ffmpeg's pictures
    uint32_t timestamp = 0;
    // Fetches, checks and returns the pending picture. It captures `timestamp` by reference, so
    // the loops must advance it only after the call. A failed ASSERT leaves just this lambda, not
    // the test.
    auto expectPicture = [&](const mediatest::OracleStream& stream, size_t index, uint32_t width,
                             uint32_t height) {
        DecodedFrame frame;
        ASSERT_TRUE(d.decoder->getFrame(0, frame, false)) << index;
        ASSERT_NE(frame.yuv, nullptr);
        EXPECT_EQ(frame.width, width);
        EXPECT_EQ(frame.height, height);
        EXPECT_EQ(frame.timestamp, timestamp);
        // A 4:2:0 picture takes one and a half bytes a pixel: 96x64 gives 9216 bytes, so picture 2
        // starts at byte 18432 of ffmpeg's output.
        const size_t picture = size_t(width) * height * 3 / 2;
        EXPECT_GT(lumaPsnr(*frame.yuv, stream.decoded.data() + picture * index, width, height), 40.0)
            << index;
        // Giving the picture back clears frame.yuv and ends the pending state, which lets the next
        // submit succeed.
        d.decoder->releaseFrame(frame);
        EXPECT_EQ(frame.yuv, nullptr);
    };
    for (size_t i = 0; i < 3; ++i, timestamp += 40) {
        ASSERT_TRUE(d.submit(first.payloads[i], timestamp));
        // The refused payload is offered again on the next turn and has to decode normally, so a
        // refusal must leave the decoder's state as it was.
        if (i == 1) {
            EXPECT_FALSE(d.submit(first.payloads[i + 1], timestamp)) << "a picture is pending";
        }
        expectPicture(first, i, 96, 64);
    }
    // The timestamps go on from 120, so the next three payloads at 120, 160 and 200 all lie before
    // 500.
    d.decoder->seek(500);
    for (size_t i = 3; i < 6; ++i, timestamp += 40) {
        ASSERT_TRUE(d.submit(first.payloads[i], timestamp));
        DecodedFrame frame;
        EXPECT_FALSE(d.decoder->getFrame(0, frame, false)) << "before the seek's time " << timestamp;
    }
    // Only the three pictures given out are counted, not the three skipped ones.
    EXPECT_EQ(d.decoder->decodedFrames(), 3u);
    // A picture exactly at the seek's time is given, so the limit itself belongs to the visible
    // side.
    timestamp = 500;
    for (size_t i = 0; i < 4; ++i, timestamp += 40) {
        ASSERT_TRUE(d.submit(second.payloads[i], timestamp));
        expectPicture(second, i, 64, 48);
    }
    EXPECT_EQ(d.decoder->decodedFrames(), 7u);
    // A payload of frame type 0 and a configuration marker give nothing.
    EXPECT_TRUE(d.submit({0x02, 0, 0}, timestamp));
    // This marker being accepted also shows that the payload before it left no picture pending.
    EXPECT_TRUE(d.decoder->submit(new MediaMarker(MediaMarker::kVideoConfiguration, timestamp, {})));
    DecodedFrame none;
    EXPECT_FALSE(d.decoder->getFrame(0, none, false));
    // Nothing is held at this point, so the report has to arrive before drain returns; the next
    // line reads it directly.
    d.decoder->drain();
    EXPECT_EQ(listener.drainedKinds, std::vector<uint32_t>{DecoderListener::kVideoKind});
}

namespace {

// One ffmpeg encode, with its codec name, picture size, frame count and extra options, and the row
// order of the canvas it is drawn into.
struct ScreenCase {
    const char* name;
    const char* codec;
    int width, height, frames;
    const char* options;
    bool bottomUp;
};

}  // namespace

namespace {

// A 15-bit colour of a version 2 block: our table widens each 5-bit component c to
// c << 3, ffmpeg's decoder to (c << 3) | (c >> 2).
bool fifteenBitExpansion(uint32_t ours, uint32_t ffmpegs) {
    // Compares the three colour bytes and leaves the top byte out. For the component 21 ours is
    // 168 and ffmpeg's is 168 | 5 = 173; any other difference is a real mismatch.
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (ours >> shift & 255) >> 3;
        if ((ours >> shift & 7) != 0 || (ffmpegs >> shift & 255) != (c << 3 | c >> 2)) return false;
    }
    return true;
}

}  // namespace

// Lossless: every picture of ffmpeg's two screen video encoders draws exactly ffmpeg's
// own decoding, in either row order of the canvas, but for the low three bits of
// version 2's 15-bit colours (palette colours are exact).
TEST(SoftwareVideoDecoders, ScreenVideoStreamsDrawFfmpegsPicturesExactly) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    // Each codec is drawn once into a top-down and once into a bottom-up canvas.
    const ScreenCase cases[] = {
        {"screen1", "flashsv", 160, 120, 8, "-g 4", false},
        {"screen1-partial-blocks", "flashsv", 150, 100, 5, "", true},
        {"screen2", "flashsv2", 160, 120, 8, "-g 4", false},
        {"screen2-partial-blocks", "flashsv2", 100, 70, 6, "-g 3", true},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream =
            mediatest::makeOracleStream(c.name, c.width, c.height, c.frames, c.codec, c.options, "bgr24");
        // Both lengths are checked before the loops below index the payloads and the decoded bytes
        // without further tests.
        ASSERT_EQ(int(stream.payloads.size()), c.frames);
        const size_t pictureBytes = size_t(c.width) * c.height * 3;
        ASSERT_EQ(stream.decoded.size(), pictureBytes * size_t(c.frames));
        CanvasBridge bridge;
        bridge.bottomUp = c.bottomUp;
        const uint32_t codec =
            std::string(c.codec) == "flashsv" ? VideoCodec::kScreenVideo : VideoCodec::kScreenVideo2;
        Opened<ScreenVideoStreamDecoder> d(codec, &bridge);
        ASSERT_TRUE(d.opened);
        for (int frame = 0; frame < c.frames; ++frame) {
            ASSERT_TRUE(d.submit(stream.payloads[size_t(frame)], uint32_t(frame) * 40));
            DecodedFrame picture;
            ASSERT_TRUE(d.decoder->getFrame(0, picture, false)) << frame;
            // The cast holds because the bridge above makes nothing but memory canvases.
            auto* canvas = static_cast<render::MemoryCanvas*>(picture.canvas);
            ASSERT_NE(canvas, nullptr);
            int mismatches = 0;
            for (int y = 0; y < c.height; ++y) {
                // In a bottom-up canvas 100 rows high, picture row 0 lies in memory row 99 and row
                // 99 in memory row 0.
                const int memoryRow = c.bottomUp ? c.height - 1 - y : y;
                for (int x = 0; x < c.width; ++x) {
                    uint32_t pixel;
                    std::memcpy(&pixel, canvas->memory.data() + (size_t(memoryRow) * c.width + x) * 4, 4);
                    const uint8_t* bgr =
                        stream.decoded.data() + pictureBytes * size_t(frame) + (size_t(y) * c.width + x) * 3;
                    // ffmpeg's bytes come in blue, green, red order and become one opaque 32-bit
                    // word like the canvas pixel.
                    const uint32_t expected =
                        0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
                    // Mismatches are summed, so a wrong frame gives one message with a count
                    // instead of one for each pixel.
                    mismatches += pixel != expected && !fifteenBitExpansion(pixel, expected);
                }
            }
            EXPECT_EQ(mismatches, 0) << "frame " << frame;
            d.decoder->releaseFrame(picture);
        }
        // The decoder is still open here, so the count comes from the releaseFrame calls alone:
        // one canvas back for each picture.
        EXPECT_EQ(bridge.released, c.frames);
    }
}

// These payloads are accepted and then give no picture. One decoder takes them all in turn, so
// each must also leave it ready for the next payload and for the good one at the end.
TEST(SoftwareVideoDecoders, ScreenVideoPayloadsWithoutAPictureCountNothing) {
    CanvasBridge bridge;
    Opened<ScreenVideoStreamDecoder> d(VideoCodec::kScreenVideo, &bridge);
    ASSERT_TRUE(d.opened);
    const std::vector<uint8_t> payloads[] = {
        {0x13, 0x30, 0x10, 0x30, 0x10, 0x00},        // six bytes
        {0x13, 0x30, 0x00, 0x30, 0x10, 0x00, 0x00},  // image width 0
        {0x03, 0x30, 0x10, 0x30, 0x10, 0x00, 0x00},  // frame type 0
        {0x13, 0x30, 0x10, 0x30, 0x10, 0x00, 0x09},  // a block running past the end
    };
    for (const auto& payload : payloads) {
        EXPECT_TRUE(d.submit(payload, 0));
        DecodedFrame frame;
        EXPECT_FALSE(d.decoder->getFrame(0, frame, false));
    }
    EXPECT_EQ(d.decoder->decodedFrames(), 0u);
    // A 16x16 picture with its one block empty is a picture: opaque black.
    EXPECT_TRUE(d.submit({0x13, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00}, 0));
    DecodedFrame frame;
    ASSERT_TRUE(d.decoder->getFrame(0, frame, false));
    auto* canvas = static_cast<render::MemoryCanvas*>(frame.canvas);
    ASSERT_NE(canvas, nullptr);
    uint32_t pixel;
    // Reads the pixel at column 3 of row 7: word 16 * 7 + 3 = 115, byte 460.
    std::memcpy(&pixel, canvas->memory.data() + 4 * (16 * 7 + 3), 4);
    EXPECT_EQ(pixel, 0xFF000000u);
    d.decoder->releaseFrame(frame);
}

// Memory pressure makes the decoder give up the shared code trees; the core it holds
// keeps decoding with its own, and a decoder made afterwards builds them again.
TEST(SoftwareVideoDecoders, SorensonDecodersSurviveGivingUpTheCodeTrees) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    auto stream =
        mediatest::makeOracleStream("stream-spark-pressure", 48, 32, 3, "flv", "-q:v 4 -g 3", "yuv420p");
    ASSERT_EQ(stream.payloads.size(), 3u);
    VideoOutputBridge bridge;
    Opened<SorensonStreamDecoder> d(VideoCodec::kSorenson, &bridge, 48, 32);
    ASSERT_TRUE(d.opened);
    // Decodes one payload and gives the picture straight back, because a pending picture would
    // refuse the next call.
    auto decodeOne = [](Opened<SorensonStreamDecoder>& decoder, const std::vector<uint8_t>& payload) {
        if (!decoder.submit(payload, 0)) return false;
        DecodedFrame frame;
        if (!decoder.decoder->getFrame(0, frame, false)) return false;
        decoder.decoder->releaseFrame(frame);
        return true;
    };
    ASSERT_TRUE(decodeOne(d, stream.payloads[0]));
    d.decoder->memoryStatusChange(Zunder::MemoryStatus::kNormal, Zunder::MemoryStatus::kAbort);
    // Zero means nothing was left to release: the notice above has already given the trees up.
    EXPECT_EQ(releaseDecoderCodeTrees(), 0u);
    // The second payload builds on the first, so the core must have kept its previous picture as
    // well as its trees.
    EXPECT_TRUE(decodeOne(d, stream.payloads[1]));
    Opened<SorensonStreamDecoder> later(VideoCodec::kSorenson, &bridge, 48, 32);
    EXPECT_TRUE(decodeOne(later, stream.payloads[0]));
    // The first decoder goes on after the second one has made the shared trees anew, so the two
    // must not disturb each other.
    EXPECT_TRUE(decodeOne(d, stream.payloads[2]));
}

// FLV payloads of codec 4 and 5: the adjustment byte trims the display size, codec 5's
// alpha frame becomes the fourth plane, and a payload whose alpha offset points past its
// end, or an inter frame before any key frame, gives no picture.
TEST(SoftwareVideoDecoders, Vp6PayloadsGivePicturesOfTheDisplaySize) {
    mediatest::Vp6FrameLayout layout;
    const auto key = mediatest::makeVp6Frame(layout);
    auto interLayout = layout;
    interLayout.key = false;
    const auto inter = mediatest::makeVp6Frame(interLayout);
    // The high half of the first byte tells key frames (1) from inter frames (2), the low half is
    // the codec; the adjustment byte follows, then the frame.
    auto payload4 = [](const std::vector<uint8_t>& frame, uint8_t adjust, bool keyFrame) {
        std::vector<uint8_t> payload = {uint8_t(keyFrame ? 0x14 : 0x24), adjust};
        payload.insert(payload.end(), frame.begin(), frame.end());
        return payload;
    };
    // The alpha offset is three bytes, high byte first, and counts from the start of the main
    // frame, so the main frame's own length points at the alpha frame right behind it.
    auto payload5 = [](const std::vector<uint8_t>& frame, const std::vector<uint8_t>& alpha,
                       uint32_t offset) {
        std::vector<uint8_t> payload = {0x15, 0x21, uint8_t(offset >> 16), uint8_t(offset >> 8),
                                        uint8_t(offset)};
        payload.insert(payload.end(), frame.begin(), frame.end());
        payload.insert(payload.end(), alpha.begin(), alpha.end());
        return payload;
    };
    VideoOutputBridge bridge;
    {
        Opened<Vp6StreamDecoder> d(VideoCodec::kVp6, &bridge);
        ASSERT_TRUE(d.opened);
        std::string description;
        EXPECT_TRUE(d.decoder->getDescription(description));
        EXPECT_EQ(description, "Software,VP6,On2,,");
        ASSERT_TRUE(d.submit(payload4(inter, 0, false), 0));
        DecodedFrame frame;
        EXPECT_FALSE(d.decoder->getFrame(0, frame, false));
        ASSERT_TRUE(d.submit(payload4(key, 0x31, true), 40));
        ASSERT_TRUE(d.decoder->getFrame(0, frame, false));
        // The adjustment 0x31 takes 3 columns and 1 row off the coded 48x32: 45x31.
        EXPECT_EQ(frame.width, 45u);
        EXPECT_EQ(frame.height, 31u);
        EXPECT_EQ(frame.timestamp, 40u);
        d.decoder->releaseFrame(frame);
        ASSERT_TRUE(d.submit(payload4(inter, 0x31, false), 80));
        ASSERT_TRUE(d.decoder->getFrame(0, frame, false));
        EXPECT_EQ(frame.width, 45u);
        d.decoder->releaseFrame(frame);
        // Codec 4 carries no alpha frame, so the core's fourth plane stays null.
        EXPECT_EQ(d.decoder->core()->planes.a, nullptr);
    }
    {
        Opened<Vp6StreamDecoder> d(VideoCodec::kVp6Alpha, &bridge);
        ASSERT_TRUE(d.opened);
        DecodedFrame frame;
        ASSERT_TRUE(d.submit(payload5(key, key, uint32_t(key.size()) + 1), 0));
        EXPECT_FALSE(d.decoder->getFrame(0, frame, false));
        ASSERT_TRUE(d.submit(payload5(key, key, uint32_t(key.size())), 40));
        ASSERT_TRUE(d.decoder->getFrame(0, frame, false));
        // Here the adjustment is 0x21, so 48 - 2 = 46 columns and 32 - 1 = 31 rows.
        EXPECT_EQ(frame.width, 46u);
        EXPECT_EQ(frame.height, 31u);
        d.decoder->releaseFrame(frame);
        ASSERT_NE(d.decoder->core()->planes.a, nullptr);
        // The alpha plane is not a copy: the main core points at the alpha core's luma plane, so
        // it is usable only while the alpha core keeps that plane.
        EXPECT_EQ(d.decoder->core()->planes.a, d.decoder->alphaCore()->planes.y);
        EXPECT_TRUE(d.decoder->alphaCore()->core()->lumaOnly());
    }
}
