// The JPEG writer against libjpeg's own decoder: djpeg reads its files back to the
// source within an error that grows as the quality drops, premultiplied words come out
// un-premultiplied, a sink that refuses any write fails the encode, and sides above
// 65500 are refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/image/jpeg/JpegEncoder.h"
#include "tests/player/JpegTestSupport.h"

namespace {

using namespace jpegtest;

// Collects the file; refuses the write that would reach byte `failAt`, and every one
// after it.
struct VectorSink final : codecs::JpegSink {
    bool write(const uint8_t* bytes, uint32_t count) noexcept override {
        writes.push_back(count);
        if (refused || bytes_.size() + count > failAt) {
            refused = true;
            return false;
        }
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    }
    Bytes bytes_;
    std::vector<uint32_t> writes;
    size_t failAt = SIZE_MAX;
    bool refused = false;
};

// Soft gradients with one hard edge: what a quality setting visibly trades away.
std::vector<uint32_t> gradientWords(int width, int height, uint32_t alpha = 0xFF) {
    std::vector<uint32_t> words;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t r = uint32_t(x * 255 / (width - 1));
            const uint32_t g = uint32_t(y * 255 / (height - 1));
            const uint32_t b = x < width / 2 ? 40 : 200;
            words.push_back(alpha << 24 | r << 16 | g << 8 | b);
        }
    return words;
}

codecs::JpegPixels pixelsOf(const std::vector<uint32_t>& words, int width, int height, bool premultiplied) {
    codecs::JpegPixels pixels;
    pixels.first = reinterpret_cast<const uint8_t*>(words.data());
    pixels.rowBytes = width * 4;
    pixels.width = width;
    pixels.height = height;
    pixels.premultiplied = premultiplied;
    return pixels;
}

struct Error {
    double mean = 0;
    int largest = 0;
};

Error channelError(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& decoded) {
    Error error;
    if (expected.size() != decoded.size() || expected.empty()) return {1e9, 255};
    double sum = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(int(expected[i] >> shift & 0xFF) - int(decoded[i] >> shift & 0xFF));
            sum += d;
            error.largest = std::max(error.largest, d);
        }
    error.mean = sum / double(expected.size() * 3);
    return error;
}

TEST(JpegEncoding, DjpegReadsTheSourceBackWithinTheQualitysError) {
    // Odd sizes, so the last blocks and the subsampled chroma rows are partial.
    const int width = 83, height = 41;
    const std::vector<uint32_t> words = gradientWords(width, height);
    // The largest single error is the chroma subsampling's at the hard edge, whatever the
    // quality; the mean is what the quality buys.
    struct Case {
        uint32_t quality;
        double meanBound;
    };
    const Case cases[] = {{100, 1.5}, {90, 2.0}, {75, 3.0}, {40, 4.5}, {10, 9.0}, {0, 50.0}};
    double previousMean = 0;
    size_t previousSize = SIZE_MAX;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        VectorSink sink;
        ASSERT_TRUE(codecs::encodeJpeg(sink, pixelsOf(words, width, height, false), c.quality));
        ASSERT_GE(sink.bytes_.size(), 4u);
        EXPECT_EQ(sink.bytes_[0], 0xFF);
        EXPECT_EQ(sink.bytes_[1], 0xD8);
        EXPECT_EQ(sink.bytes_[sink.bytes_.size() - 2], 0xFF);
        EXPECT_EQ(sink.bytes_.back(), 0xD9);
        const Picture decoded = djpegWords(sink.bytes_, "");
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        const Error error = channelError(words, decoded.words);
        EXPECT_LE(error.mean, c.meanBound);
        EXPECT_GT(error.mean, previousMean) << "a lower quality costs accuracy";
        previousMean = error.mean;
        // Down to the middle qualities it also saves bytes (below, the coding of the
        // coarse coefficients no longer shrinks).
        if (c.quality >= 40) {
            EXPECT_LT(sink.bytes_.size(), previousSize);
            previousSize = sink.bytes_.size();
        }
    }
}

// The file leaves in whole buffers of 4096 bytes and the used part of the last one.
TEST(JpegEncoding, WritesWholeBuffersThenTheRest) {
    const int width = 300, height = 200;
    std::vector<uint32_t> words(size_t(width) * height);
    uint32_t seed = 99;
    for (uint32_t& word : words) {
        seed = seed * 1103515245u + 12345u;
        word = 0xFF000000u | seed >> 8;
    }
    VectorSink sink;
    ASSERT_TRUE(codecs::encodeJpeg(sink, pixelsOf(words, width, height, false), 90));
    ASSERT_GT(sink.writes.size(), 2u);
    for (size_t i = 0; i + 1 < sink.writes.size(); ++i) EXPECT_EQ(sink.writes[i], 4096u) << i;
    EXPECT_GT(sink.writes.back(), 0u);
    EXPECT_LE(sink.writes.back(), 4096u);

    // Refusing any one write, the first, a middle one or the last, fails the encode.
    const size_t length = sink.bytes_.size();
    for (size_t failAt : {size_t(0), size_t(4095), size_t(4096 * 2), length - 1}) {
        SCOPED_TRACE(failAt);
        VectorSink refusing;
        refusing.failAt = failAt;
        EXPECT_FALSE(codecs::encodeJpeg(refusing, pixelsOf(words, width, height, false), 90));
        EXPECT_TRUE(refusing.refused);
    }
}

// Premultiplied words are divided by their alpha first; the alpha itself is dropped.
TEST(JpegEncoding, PremultipliedWordsAreWrittenStraight) {
    const int width = 16, height = 16;
    struct Case {
        uint32_t stored;
        uint32_t straight;
    };
    const Case cases[] = {
        {0x80402010u, 0xFF804020u},
        {0x40404040u, 0xFFFFFFFFu},
        {0x00000000u, 0xFF000000u},
        {0xFF336699u, 0xFF336699u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::vector<uint32_t> words(size_t(width) * height, c.stored);
        VectorSink sink;
        ASSERT_TRUE(codecs::encodeJpeg(sink, pixelsOf(words, width, height, true), 100));
        const Picture decoded = djpegWords(sink.bytes_, "");
        const Error error = channelError(std::vector<uint32_t>(words.size(), c.straight), decoded.words);
        EXPECT_LE(error.largest, 2);
    }
}

TEST(JpegEncoding, RefusesEmptyAndOversizedImages) {
    const std::vector<uint32_t> row(65501, 0xFF808080u);
    struct Case {
        int width, height;
    };
    const Case cases[] = {{65501, 1}, {0, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        VectorSink sink;
        codecs::JpegPixels pixels = pixelsOf(row, c.width, c.height, false);
        EXPECT_FALSE(codecs::encodeJpeg(sink, pixels, 80));
        EXPECT_TRUE(sink.writes.empty());
    }
    VectorSink sink;
    EXPECT_TRUE(codecs::encodeJpeg(sink, pixelsOf(row, 65500, 1, false), 80)) << "65500 is the longest side";
}

}  // namespace
