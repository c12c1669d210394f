#include <gtest/gtest.h>

#include <cmath>

#include "media/video/codec/QuantTables.h"
#include "media/video/codec/SparkDecoder.h"
#include "tests/media/FfmpegOracle.h"
#include "tests/media/HeldDequantTable.h"

using namespace coreplayer;

namespace {

struct PlaneDifference {
    int maximum = 0;
    double squared = 0;
    size_t samples = 0;
    double psnr() const {
        return squared == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(samples) / squared);
    }
};

// Compares a delivered picture with a yuv420p picture of ffmpeg's.
void compare(const SparkDecoder& decoder, const uint8_t* oracle, int width, int height,
             PlaneDifference& difference) {
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    const uint8_t* planes[3] = {decoder.planes.y, decoder.planes.u, decoder.planes.v};
    const uint32_t strides[3] = {decoder.lumaStride, decoder.chromaStride, decoder.chromaStride};
    const int widths[3] = {width, chromaWidth, chromaWidth},
              heights[3] = {height, chromaHeight, chromaHeight};
    for (int plane = 0; plane < 3; ++plane) {
        for (int row = 0; row < heights[plane]; ++row)
            for (int column = 0; column < widths[plane]; ++column) {
                const int d = int(planes[plane][size_t(row) * strides[plane] + column]) - int(*oracle++);
                difference.maximum = std::max(difference.maximum, std::abs(d));
                difference.squared += d * d;
                ++difference.samples;
            }
    }
}

struct OracleCase {
    const char* name;
    int width, height, frames;
    const char* options;
};

}  // namespace

// Not exact: our inverse DCT is the accurate integer one taken columns first and
// ffmpeg's (`-idct int`) takes rows first, so single samples of a picture differ by
// one level. Intra pictures stay within one level; P pictures carry the difference on,
// as any H.263 decoder pair does without intra refresh, and after 300 pictures of
// motion the worst is near 45 dB: every picture must stay above 40 dB. ffmpeg's decoder
// runs no post-filter whatever the header flag says, so ours is off.
TEST(SparkOracle, FfmpegStreamsDecodeToFfmpegsOwnPictures) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    mediatest::HeldDequantTable table;
    const OracleCase cases[] = {
        {"spark-qcif-q4", 176, 144, 30, "-q:v 4 -g 10"},
        {"spark-vga-q12", 640, 480, 12, "-q:v 12 -g 6"},
        {"spark-unaligned-q2", 90, 70, 20, "-q:v 2 -g 8"},
        {"spark-intra-q31", 64, 48, 6, "-q:v 31 -g 1"},
        {"spark-long-q6", 96, 64, 300, "-q:v 6 -g 300"},
        {"spark-4mv", 160, 128, 30, "-q:v 5 -g 30 -flags +mv4"},
    };
    for (const OracleCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = mediatest::makeOracleStream(c.name, c.width, c.height, c.frames, "flv", c.options,
                                                  "yuv420p", "-idct int");
        ASSERT_EQ(int(stream.payloads.size()), c.frames);
        const size_t pictureBytes =
            size_t(c.width) * c.height + 2 * size_t((c.width + 1) / 2) * ((c.height + 1) / 2);
        ASSERT_EQ(stream.decoded.size(), pictureBytes * c.frames);
        SparkDecoder* decoder = SparkDecoder::create(c.width, c.height);
        ASSERT_EQ(decoder->setOption({8, 1}), 0);
        for (int frame = 0; frame < c.frames; ++frame) {
            const auto& payload = stream.payloads[size_t(frame)];
            ASSERT_EQ(decoder->decode(payload.data() + 1, uint32_t(payload.size() - 1)), 0) << frame;
            PlaneDifference difference;
            compare(*decoder, stream.decoded.data() + pictureBytes * size_t(frame), c.width, c.height,
                    difference);
            if (payload[0] >> 4 == 1) {
                EXPECT_LE(difference.maximum, 1) << "key frame " << frame;
            }
            EXPECT_GT(difference.psnr(), 40.0) << "frame " << frame;
        }
        SparkDecoder::destroy(decoder);
    }
}
