// The media decoder interface's stand-by answers, the text search of raw data
// messages, and the engine's video decoder table.

#include <gtest/gtest.h>

#include <cstring>

#include "media/video/MediaDecoder.h"
#include "media/video/VideoCodecFactory.h"

using namespace coreplayer;

namespace {

// Overrides nothing, so the calls below reach the base class's own answers.
struct StandbyDecoder : MediaDecoder {
    using MediaDecoder::MediaDecoder;
};

}  // namespace

TEST(MediaDecoder, StandbyDecoderTakesNothingAndReportsReady) {
    auto* decoder = new StandbyDecoder;
    uint32_t codecs[16], sounds[16];
    MediaDecoderCaps caps{codecs, 16, 0, sounds, 16, 0, 0, 0};
    EXPECT_TRUE(decoder->getCapabilities(nullptr, caps));
    EXPECT_EQ(caps.videoCount, 0u);
    EXPECT_EQ(caps.soundCount, 0u);
    EXPECT_TRUE(decoder->isReady());
    MediaConfig config;
    MediaFormat format;
    EXPECT_FALSE(decoder->open(config, format));
    EXPECT_FALSE(decoder->submit(nullptr));
    EXPECT_FALSE(decoder->reconfigure(config, format));
    DecodedFrame frame;
    EXPECT_FALSE(decoder->getFrame(0, frame, true));
    PcmRequest request;
    EXPECT_FALSE(decoder->readSamples(request));
    std::string description;
    EXPECT_FALSE(decoder->getDescription(description));
    // The status words are filled beforehand to show that the stand-by decoder leaves the caller's
    // value in place.
    uint32_t words[4] = {1, 2, 3, 4};
    decoder->getStatus(words);
    EXPECT_EQ(words[2], 3u);
    // The decoder is given up through release, not delete.
    decoder->release();
}

TEST(MediaDecoder, PayloadTextSearchLooksOnlyWithinTheLength) {
    const char* payload = "xx|RtmpSampleAccess";
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload);
    const int32_t whole = int32_t(std::strlen(payload));
    struct Case {
        int32_t length;
        const char* text;
        bool found;
    };
    // A match must end within the given length: with one byte less, the text that ends the payload
    // is no longer found, though its last byte is still in memory. A length of 2 just holds "xx",
    // and a negative length finds nothing.
    for (const Case& c : {Case{whole, "|RtmpSampleAccess", true}, Case{whole - 1, "|RtmpSampleAccess", false},
                          Case{whole, "xx", true}, Case{2, "xx", true}, Case{1, "xx", false},
                          Case{0, "", false}, Case{-4, "x", false}, Case{whole, "Access!", false}}) {
        EXPECT_EQ(payloadContainsText(bytes, c.length, c.text), c.found) << c.length << " " << c.text;
    }
}

TEST(VideoCodecFactory, RowsMatchCodecsInSearchOrderAndEveryRowButTheHardwareOneMakesASoftwareDecoder) {
    const VideoDecoderFactoryTable& table = videoDecoderFactoryTable();
    // The expected codec of each row, by position. Moving a row in the table breaks this test even
    // if the set of codecs stays the same.
    const uint32_t codecs[] = {7, 4, 5, 2, 3, 6};
    for (uint32_t row = 0; row < kVideoFactoryRows; ++row) {
        EXPECT_EQ(table[row].codecId, codecs[row]) << row;
        EXPECT_EQ(table[row].hardware, row == 0) << row;
        // Called with null arguments, the hardware row gives no decoder, while the software rows
        // still make one, which has to be released here.
        MediaDecoder* decoder = table[row].create(nullptr, nullptr);
        EXPECT_EQ(decoder != nullptr, row >= 1) << row;
        if (decoder) decoder->release();
    }
}
