/*
 * Encodes synthetic camera frames and checks that decoding the bytes gives exactly the encoder's
 * own reconstruction. `RoundTrip` ties one encoder to one decoder: each encode passes its output
 * on at once, because later pictures are predicted from earlier ones and both sides must see the
 * same sequence. On top of that the tests read header fields back from the bytes, look at the
 * macroblock modes in the encoder's core, measure the distance to the input and let ffmpeg decode
 * the same stream.
 */
#include "media/video/codec/SparkEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "media/video/codec/SparkDecoder.h"
#include "tests/media/FfmpegOracle.h"

using namespace coreplayer;

namespace sparkencodertest {

// A camera frame of 32-bit pixels: a smooth gradient with a textured square that moves
// by (dx, dy) per frame, so that inter pictures have motion to find and detail to code.
struct CameraFrame {
    // `desc` points into this object's own `pixels`, so a frame is passed by reference and must
    // live through the encode call.
    CameraFrame(uint32_t width, uint32_t height, int32_t frame, int32_t dx = 2, int32_t dy = 1,
                bool sharp = false)
        : pixels(size_t(width) * height) {
        desc.format = PixelBufferDesc::kFormat32;
        desc.width = width;
        desc.height = height;
        // The stride is in bytes, four for each pixel.
        desc.stride = width * 4;
        desc.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        // The square's corner follows the frame number: frame 2 with a motion of (3, 2) puts it at
        // (10, 7).
        const int32_t left = 4 + frame * dx, top = 3 + frame * dy;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t r = (x * 255) / width, g = (y * 255) / height, b = 128;
                const int32_t ix = int32_t(x) - left, iy = int32_t(y) - top;
                // Parts of the square beyond the picture are never visited by the loops, so it may
                // leave the frame at a high frame number.
                if (ix >= 0 && iy >= 0 && ix < 24 && iy < 20) {
                    // Cells of 3 x 2 pixels alternate. Their edges do not line up with the 8 x 8
                    // blocks, so blocks inside the square have detail to code.
                    const bool on = ((ix / 3) + (iy / 2)) % 2;
                    r = on ? 250 : 20;
                    // In the sharp form green jumps between 20 and 250 along with red; otherwise
                    // it climbs smoothly from 40 to 201.
                    g = sharp ? r : uint32_t(40 + (ix * 7) % 180);
                    // The square is 20 rows high, so the smallest value is 200 - 95 = 105 and the
                    // conversion never meets a negative number.
                    b = uint32_t(200 - iy * 5);
                }
                pixels[size_t(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
    }
    std::vector<uint32_t> pixels;
    PixelBufferDesc desc;
};

struct Planes {
    std::vector<uint8_t> y, u, v;
};

// The YUV planes the encoder codes a frame from, at the padded size.
Planes inputPlanes(const CameraFrame& frame, uint32_t paddedWidth, uint32_t paddedHeight) {
    // Chroma is halved in both directions, a quarter of the luma samples; the padded sizes divide
    // evenly.
    Planes planes{std::vector<uint8_t>(size_t(paddedWidth) * paddedHeight),
                  std::vector<uint8_t>(size_t(paddedWidth) * paddedHeight / 4),
                  std::vector<uint8_t>(size_t(paddedWidth) * paddedHeight / 4)};
    rgb32ToYuv420(frame.desc, paddedWidth, paddedHeight, {planes.y.data(), planes.u.data(), planes.v.data()});
    return planes;
}

double lumaPsnr(const Planes& input, uint32_t paddedWidth, const SparkEncodedPicture& picture, uint32_t width,
                uint32_t height) {
    double error = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const double d = double(input.y[size_t(y) * paddedWidth + x]) -
                             double(picture.planes.y[size_t(y) * picture.lumaStride + x]);
            error += d * d;
        }
    // Only the visible area is averaged, although the strides are those of the padded planes.
    error /= double(width) * height;
    // Identical pictures would divide by zero and count as 99 dB. As a yardstick, a mean squared
    // error of 1 gives about 48 dB.
    return error == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / error);
}

// Whether the decoder's picture equals the encoder's reconstruction over the padded area.
bool samePicture(const SparkDecoder& decoder, const SparkEncodedPicture& picture, uint32_t paddedWidth,
                 uint32_t paddedHeight) {
    // Rows are compared one at a time because the two sides may have different strides, and only
    // the padded width of each row is picture. The match must be exact, since any difference would
    // be carried on by the next inter picture.
    for (uint32_t y = 0; y < paddedHeight; ++y)
        if (std::memcmp(decoder.planes.y + size_t(y) * decoder.lumaStride,
                        picture.planes.y + size_t(y) * picture.lumaStride, paddedWidth) != 0)
            return false;
    for (uint32_t y = 0; y < paddedHeight / 2; ++y)
        if (std::memcmp(decoder.planes.u + size_t(y) * decoder.chromaStride,
                        picture.planes.u + size_t(y) * picture.chromaStride, paddedWidth / 2) != 0 ||
            std::memcmp(decoder.planes.v + size_t(y) * decoder.chromaStride,
                        picture.planes.v + size_t(y) * picture.chromaStride, paddedWidth / 2) != 0)
            return false;
    return true;
}

// The fields at the start of a picture: start code and version, temporal reference,
// size code and the size when one is written, type, deblocking flag and quantiser.
struct HeaderBits {
    // The zeros matter: width and height keep them when the size code alone names the size, and
    // the header test expects that.
    uint32_t startAndVersion = 0, temporalReference = 0, sizeCode = 0, width = 0, height = 0, type = 0,
             deblocking = 0, quantiser = 0, extra = 0;
};

HeaderBits readHeaderBits(const std::vector<uint8_t>& bytes) {
    CodecBitstream reader;
    reader.attach(bytes.data(), uint32_t(bytes.size()));
    HeaderBits h;
    // The start code of 17 bits and the version of 5 are read together.
    h.startAndVersion = reader.readBits(22);
    h.temporalReference = reader.readBits(8);
    h.sizeCode = reader.readBits(3);
    // Only codes 0 and 1 are followed by a size, in fields of 8 and 16 bits; reading fields for
    // another code would shift everything after them.
    if (h.sizeCode <= 1) {
        h.width = reader.readBits(h.sizeCode == 0 ? 8 : 16);
        h.height = reader.readBits(h.sizeCode == 0 ? 8 : 16);
    }
    h.type = reader.readBits(2);
    h.deblocking = reader.readBits(1);
    h.quantiser = reader.readBits(5);
    h.extra = reader.readBits(1);
    return h;
}

// One encoder and one decoder of the same size, each picture checked on the way.
struct RoundTrip {
    RoundTrip(int32_t width, int32_t height)
        : encoder(SparkEncoder::create(width, height)), decoder(SparkDecoder::create(width, height)) {}
    ~RoundTrip() {
        SparkEncoder::destroy(encoder);
        SparkDecoder::destroy(decoder);
    }
    // Both pointers are owned and destroyed once, so a copy would destroy them a second time.
    RoundTrip(const RoundTrip&) = delete;
    RoundTrip& operator=(const RoundTrip&) = delete;

    void setParameters(uint32_t referenceInterval, bool motionSearchOff, bool quantLimit = false,
                       uint32_t limitQuality = 0) {
        // Fields not set here keep the record's defaults. Each call builds a fresh record, so
        // nothing from an earlier call is carried over.
        SparkEncoderParameters parameters;
        parameters.referenceInterval = referenceInterval;
        parameters.motionSearchOff = motionSearchOff;
        parameters.quantLimit = quantLimit;
        parameters.limitQuality = limitQuality;
        ASSERT_EQ(encoder->setParameters(parameters), SparkEncodeResult::kSuccess);
    }
    // Encodes and decodes one frame; gives the bytes written.
    int32_t encode(const CameraFrame& frame, bool key, int32_t quality, uint32_t budgetBytes = 0,
                   int32_t* similarity = nullptr, uint32_t capacity = 1 << 20) {
        bytes.assign(capacity, 0);
        // `size` goes in as the room available and comes back as the number of bytes written.
        uint32_t size = capacity;
        result = encoder->encode(frame.desc, key, budgetBytes, quality, bytes.data(), size, 30.0f, picture,
                                 similarity);
        // After an error `bytes` is left empty, so no header test can read stale data.
        bytes.resize(result == SparkEncodeResult::kSuccess ? size : 0);
        // A dropped picture is a success of 0 bytes. It is not shown to the decoder, and
        // `decodeResult` keeps its value from the picture before.
        if (result == SparkEncodeResult::kSuccess && size > 0)
            decodeResult = decoder->decode(bytes.data(), size);
        return int32_t(size);
    }
    bool matchesDecoder() const {
        // Compares the latest picture over the padded area, as prediction may read the padding
        // too. It says something only after an encode that wrote bytes.
        return decodeResult == SparkResult::kSuccess &&
               samePicture(*decoder, picture, encoder->core()->paddedWidth(),
                           encoder->core()->paddedHeight());
    }

    SparkEncoder* encoder;
    SparkDecoder* decoder;
    SparkEncodedPicture picture;
    std::vector<uint8_t> bytes;
    int32_t result = -1;
    // Starts as a failure, so `matchesDecoder()` stays false until a picture has been decoded.
    int32_t decodeResult = -1;
};

TEST(SparkEncoderRoundTrip, DecoderRebuildsTheReconstructionWithinThePsnrBound) {
    struct Case {
        int32_t width, height, quality;
        bool motionSearchOff;
        double minimumPsnr;
    };
    // The sizes include some that are not whole macroblocks, such as 33 x 17, and quality 0; the
    // bound on the error falls as the quality does.
    const Case cases[] = {
        {320, 240, 100, false, 45.0}, {320, 240, 50, false, 30.0}, {200, 150, 80, true, 35.0},
        {33, 17, 20, false, 22.0},    {176, 144, 0, true, 22.0},   {48, 40, 100, true, 45.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " quality " << c.quality);
        RoundTrip trip(c.width, c.height);
        ASSERT_NE(trip.encoder->core(), nullptr);
        // A reference interval of 0 leaves out disposable pictures, so type 1 is expected after
        // the key picture.
        trip.setParameters(0, c.motionSearchOff);
        const uint32_t pw = trip.encoder->core()->paddedWidth(), ph = trip.encoder->core()->paddedHeight();
        for (int32_t f = 0; f < 6; ++f) {
            const CameraFrame frame(uint32_t(c.width), uint32_t(c.height), f);
            ASSERT_GT(trip.encode(frame, f == 0, c.quality), 0);
            ASSERT_EQ(trip.result, SparkEncodeResult::kSuccess);
            EXPECT_EQ(trip.picture.pictureType, f == 0 ? 0u : 1u);
            EXPECT_TRUE(trip.matchesDecoder()) << "frame " << f;
            // The reconstruction is measured against the converted YUV planes, so the loss of the
            // colour conversion does not count against the encoder.
            EXPECT_GE(
                lumaPsnr(inputPlanes(frame, pw, ph), pw, trip.picture, uint32_t(c.width), uint32_t(c.height)),
                c.minimumPsnr)
                << "frame " << f;
        }
    }
}

TEST(SparkEncoderRoundTrip, MotionSearchUsesVectorsAndFourVectorMacroblocks) {
    RoundTrip trip(160, 120);
    trip.setParameters(0, false);
    // One counter for each macroblock mode. The mode is used as the index, so it has to be from 0
    // to 4.
    std::vector<int32_t> modeCounts(5, 0);
    int32_t bytesWithSearch = 0;
    for (int32_t f = 0; f < 5; ++f) {
        trip.encode(CameraFrame(160, 120, f, 3, 2), f == 0, 60);
        ASSERT_TRUE(trip.matchesDecoder()) << "frame " << f;
        // The key picture is left out of the sum, since it has no motion for the search to find.
        if (f > 0) bytesWithSearch += int32_t(trip.bytes.size());
        for (uint32_t i = 0; i < trip.encoder->core()->macroblockCount(); ++i)
            ++modeCounts[size_t(trip.encoder->core()->modes()[i])];
    }
    RoundTrip still(160, 120);
    still.setParameters(0, true);
    int32_t bytesWithout = 0;
    for (int32_t f = 0; f < 5; ++f) {
        // The same frames and quality with only the search switched off, so the difference in
        // bytes comes from the vectors alone.
        still.encode(CameraFrame(160, 120, f, 3, 2), f == 0, 60);
        ASSERT_TRUE(still.matchesDecoder());
        if (f > 0) bytesWithout += int32_t(still.bytes.size());
    }
    EXPECT_LT(bytesWithSearch, bytesWithout);
    // Mode 2 is the macroblock with four vectors. The square's edges cut through macroblocks, so
    // some blocks move while their neighbours stand still.
    EXPECT_GT(modeCounts[2], 0);
}

TEST(SparkEncoderRoundTrip, SharpEdgesAtTheFinestQuantiserUseBothEscapes) {
    // Quantiser 1 gives levels far beyond the code table's, in both escape widths.
    RoundTrip trip(64, 48);
    trip.setParameters(0, true);
    for (int32_t f = 0; f < 3; ++f) {
        // Quality 100 selects quantiser 1, and the sharp square supplies the large coefficients. A
        // wrongly written escape would upset the decoder from there on, so the match is the proof.
        trip.encode(CameraFrame(64, 48, f, 5, 3, true), f == 0, 100);
        EXPECT_TRUE(trip.matchesDecoder()) << "frame " << f;
    }
}

// The visible planes of a reconstruction, packed as ffmpeg writes yuv420p.
std::vector<uint8_t> packedPicture(const SparkEncodedPicture& picture, uint32_t width, uint32_t height) {
    std::vector<uint8_t> packed;
    for (uint32_t y = 0; y < height; ++y)
        packed.insert(packed.end(), picture.planes.y + size_t(y) * picture.lumaStride,
                      picture.planes.y + size_t(y) * picture.lumaStride + width);
    // Chroma sizes round up, so an odd width keeps its last column: 33 gives 17.
    const uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    for (const uint8_t* plane : {picture.planes.u, picture.planes.v})
        for (uint32_t y = 0; y < ch; ++y)
            packed.insert(packed.end(), plane + size_t(y) * picture.chromaStride,
                          plane + size_t(y) * picture.chromaStride + cw);
    return packed;
}

// ffmpeg's decoder (`-idct int`) takes its inverse DCT rows first where ours goes columns
// first, so single samples differ by one level in intra pictures, and P pictures carry
// such differences on: key pictures stay within one level, every picture above 40 dB.
TEST(SparkEncoderOracle, FfmpegDecodesTheReconstruction) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* name;
        int32_t width, height;
        uint32_t referenceInterval, budgetBytes;
        int32_t quality;
    };
    // One plain stream, one with disposable pictures and a size that is not whole macroblocks, and
    // one where a budget of 400 bytes steers the quantiser.
    const Case cases[] = {{"sparkenc-qcif", 176, 144, 0, 0, 70},
                          {"sparkenc-odd", 100, 60, 1, 0, 40},
                          {"sparkenc-budget", 160, 120, 0, 400, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundTrip trip(c.width, c.height);
        trip.setParameters(c.referenceInterval, false);
        std::vector<std::vector<uint8_t>> payloads;
        std::vector<uint8_t> types, expectedTypes;
        std::vector<uint8_t> expected;
        for (int32_t f = 0; f < 8; ++f) {
            // Frames 0 and 5 are key pictures, so the stream also holds a key picture that follows
            // inter pictures.
            trip.encode(CameraFrame(uint32_t(c.width), uint32_t(c.height), f, 2, 1), f % 5 == 0, c.quality,
                        c.budgetBytes);
            ASSERT_EQ(trip.result, SparkEncodeResult::kSuccess);
            ASSERT_TRUE(trip.matchesDecoder()) << "frame " << f;
            payloads.push_back(trip.bytes);
            // FLV numbers its frame types differently: picture type 0 becomes 1 for key, 1 becomes
            // 2 for inter and 2 becomes 3 for disposable.
            types.push_back(uint8_t(trip.picture.pictureType == 0   ? 1
                                    : trip.picture.pictureType == 2 ? 3
                                                                    : 2));
            // ffmpeg's decoder drops a disposable picture that arrives while it holds no
            // previous reference, which is the one right after the first key picture; ours
            // decodes it (checked above).
            if (f == 1 && trip.picture.pictureType == 2) continue;
            // The skipped picture stays in the file given to ffmpeg; only the expected output goes
            // without it, which keeps the later frames lined up.
            const auto packed = packedPicture(trip.picture, uint32_t(c.width), uint32_t(c.height));
            expected.insert(expected.end(), packed.begin(), packed.end());
            expectedTypes.push_back(types.back());
        }
        const auto flv = mediatest::scratchPath(std::string(c.name) + ".flv");
        const auto raw = mediatest::scratchPath(std::string(c.name) + ".yuv");
        {
            // The braces close the stream, and so flush the file, before ffmpeg opens it.
            const auto file = mediatest::makeVideoFlv(payloads, types, 2, false);
            std::ofstream out(flv, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        // Passing timestamps through stops ffmpeg from repeating or dropping frames to hold a
        // rate, so its output can be compared frame by frame.
        ASSERT_TRUE(mediatest::runFfmpeg("-idct int -i " + flv.string() +
                                         " -vsync passthrough -f rawvideo -pix_fmt yuv420p " + raw.string()));
        const auto decoded = mediatest::readFile(raw);
        // Equal sizes also mean that the number of frames is right; without that the offsets below
        // would compare different pictures.
        ASSERT_EQ(decoded.size(), expected.size());
        const size_t frameSize = expected.size() / expectedTypes.size();
        for (size_t f = 0; f < expectedTypes.size(); ++f) {
            int32_t maximum = 0;
            double squared = 0;
            for (size_t at = f * frameSize; at < (f + 1) * frameSize; ++at) {
                const int32_t d = int32_t(decoded[at]) - int32_t(expected[at]);
                // The largest difference and the squared sum run over luma and both chroma planes
                // together.
                maximum = std::max(maximum, std::abs(d));
                squared += double(d) * d;
            }
            if (expectedTypes[f] == 1) {
                EXPECT_LE(maximum, 1) << "key frame " << f;
            }
            const double psnr =
                squared == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(frameSize) / squared);
            // 40 dB allows a mean squared error of about 6.5, which leaves inter pictures room to
            // carry small differences on.
            EXPECT_GT(psnr, 40.0) << "frame " << f;
        }
    }
}

TEST(SparkEncoderHeader, SizeCodesAndSizeFields) {
    struct Case {
        int32_t width, height;
        uint32_t code, headerWidth, headerHeight;
    };
    // Five sizes have codes of their own and write no fields. Others use code 0 if both sides fit
    // in 8 bits, as 200 x 150 does, and code 1 if either does not: the height of 300 gives 255 a
    // 16-bit field as well.
    const Case cases[] = {{320, 240, 5, 0, 0},     {352, 288, 2, 0, 0},    {176, 144, 3, 0, 0},
                          {128, 96, 4, 0, 0},      {160, 120, 6, 0, 0},    {200, 150, 0, 200, 150},
                          {640, 480, 1, 640, 480}, {255, 300, 1, 255, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        RoundTrip trip(c.width, c.height);
        trip.encode(CameraFrame(uint32_t(c.width), uint32_t(c.height), 0), true, 50);
        const HeaderBits h = readHeaderBits(trip.bytes);
        // 33 is 1 << 5 | 1: the start code 1 followed by version 1.
        EXPECT_EQ(h.startAndVersion, 33u);
        EXPECT_EQ(h.temporalReference, 0u);
        EXPECT_EQ(h.sizeCode, c.code);
        EXPECT_EQ(h.width, c.headerWidth);
        EXPECT_EQ(h.height, c.headerHeight);
        EXPECT_EQ(h.type, 0u);
        EXPECT_EQ(h.extra, 0u);
        EXPECT_TRUE(trip.matchesDecoder());
    }
}

TEST(SparkEncoderHeader, QualityQuantiserReachesThePictureHeader) {
    // The pairs agree with 31 - quality x 30 / 100: 50 gives 31 - 15 = 16 and 80 gives 31 - 24 =
    // 7.
    const std::pair<int32_t, uint32_t> cases[] = {{100, 1}, {0, 31}, {50, 16}, {80, 7}};
    for (auto [quality, quantiser] : cases) {
        RoundTrip trip(48, 32);
        trip.encode(CameraFrame(48, 32, 0), true, quality);
        EXPECT_EQ(readHeaderBits(trip.bytes).quantiser, quantiser) << "quality " << quality;
        // An inter picture of the same quality must carry the same quantiser, as no budget is set
        // to move it.
        trip.encode(CameraFrame(48, 32, 1), false, quality);
        EXPECT_EQ(readHeaderBits(trip.bytes).quantiser, quantiser) << "quality " << quality;
        EXPECT_TRUE(trip.matchesDecoder());
    }
    // The quantiser limit caps the quality's quantiser.
    RoundTrip limited(48, 32);
    // The limit is given as a quality: 80 corresponds to quantiser 7, which wins over the 31 that
    // quality 0 would choose.
    limited.setParameters(0, true, true, 80);
    limited.encode(CameraFrame(48, 32, 0), true, 0);
    EXPECT_EQ(readHeaderBits(limited.bytes).quantiser, 7u);
}

TEST(SparkEncoderHeader, TemporalReferenceStepsAndWraps) {
    RoundTrip trip(32, 32);
    trip.setParameters(0, true);
    // The field has 8 bits, so 258 pictures are enough to see it pass 255 and go on with 0 and 1.
    for (uint32_t f = 0; f < 258; ++f) {
        // The same frame each time: a picture in which nothing changes still advances the
        // reference number.
        trip.encode(CameraFrame(32, 32, 0), f == 0, 10);
        EXPECT_EQ(readHeaderBits(trip.bytes).temporalReference, f % 256);
    }
}

TEST(SparkEncoderRateControl, BudgetQuantiserChangesReachTheBitstream) {
    // A budget far below what the picture needs drives the quantiser up macroblock by
    // macroblock; the decoder follows every change.
    RoundTrip trip(176, 144);
    trip.setParameters(0, false);
    bool sawChange = false;
    uint32_t firstPQuantiser = 0, lastPQuantiser = 0;
    for (int32_t f = 0; f < 8; ++f) {
        // Quality 0 hands control to the budget, here 300 bytes for pictures of 99 macroblocks.
        trip.encode(CameraFrame(176, 144, f, 4, 3), f == 0, 0, 300);
        ASSERT_EQ(trip.result, SparkEncodeResult::kSuccess);
        ASSERT_TRUE(trip.matchesDecoder()) << "frame " << f;
        const HeaderBits h = readHeaderBits(trip.bytes);
        // Frame 1 is the first inter picture; the key picture is left out so that like is compared
        // with like.
        if (f == 1) firstPQuantiser = h.quantiser;
        if (f > 0) lastPQuantiser = h.quantiser;
        for (uint32_t i = 0; i < trip.encoder->core()->macroblockCount(); ++i) {
            const int16_t mode = trip.encoder->core()->modes()[i];
            // Modes 1 and 4 are the inter and intra macroblocks that carry a change of quantiser,
            // so seeing either shows that it moved within a picture.
            sawChange |= mode == 1 || mode == 4;
        }
    }
    EXPECT_TRUE(sawChange);
    EXPECT_GT(lastPQuantiser, firstPQuantiser);
    EXPECT_EQ(trip.encoder->core()->rateControl().pQuant() > 5, true);
}

TEST(SparkEncoderRateControl, QuantiserLimitDropsAPictureFarOverBudget) {
    RoundTrip trip(48, 32);
    // A limit of quality 50 holds the quantiser at 16 or below, so coarser coding cannot make up
    // for the debt.
    trip.setParameters(0, true, true, 50);
    trip.encode(CameraFrame(48, 32, 0), true, 0, 100);
    ASSERT_GT(trip.bytes.size(), 0u);
    // The balance is set directly, which spares the test from encoding pictures until the debt has
    // grown this far.
    trip.encoder->core()->rateControl().setBalance(-401);
    // A drop is reported as success with 0 bytes, so a caller has to look at the size and not only
    // at the result.
    EXPECT_EQ(trip.encode(CameraFrame(48, 32, 1), false, 0, 100), 0);
    EXPECT_EQ(trip.result, SparkEncodeResult::kSuccess);
    // Nothing advanced: the next picture carries temporal reference 1.
    trip.encode(CameraFrame(48, 32, 2), false, 0, 100);
    // The settings and budget are the same as for the dropped picture, so the drop must have let
    // the balance recover.
    ASSERT_GT(trip.bytes.size(), 0u);
    EXPECT_EQ(readHeaderBits(trip.bytes).temporalReference, 1u);
    EXPECT_TRUE(trip.matchesDecoder());
}

TEST(SparkEncoderPictures, ReferenceIntervalOneAlternatesDisposablePictures) {
    RoundTrip trip(64, 48);
    trip.setParameters(1, false);
    // With an interval of 1 a disposable picture stands between two references. Each type 1
    // picture is predicted past it, and the decoder only matches if it does the same.
    const uint32_t expected[] = {0, 2, 1, 2, 1, 2, 1};
    for (int32_t f = 0; f < 7; ++f) {
        trip.encode(CameraFrame(64, 48, f), f == 0, 70);
        EXPECT_EQ(trip.picture.pictureType, expected[f]);
        EXPECT_EQ(readHeaderBits(trip.bytes).type, expected[f]);
        EXPECT_TRUE(trip.matchesDecoder()) << "frame " << f;
    }
}

TEST(SparkEncoderPictures, IdenticalPictureIsSkippedWithFullSimilarity) {
    // Grey tiles of 8x8 pixels code exactly as DC levels, so the next picture of the same
    // frame is identical to the reconstruction.
    RoundTrip trip(96, 64);
    trip.setParameters(0, true);
    CameraFrame frame(96, 64, 0);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            // Red, green and blue are equal, so chroma is flat, and the greys run from 40 to 219:
            // tile (1, 1) gives 40 + 90 = 130. The pixels change in place, so `desc` still points
            // at them.
            const uint32_t grey = 40 + ((x / 8) * 37 + (y / 8) * 53) % 180;
            frame.pixels[size_t(y) * 96 + x] = 0xFF000000u | grey << 16 | grey << 8 | grey;
        }
    trip.encode(frame, true, 100);
    const uint32_t count = trip.encoder->core()->macroblockCount();
    for (int32_t f = 0; f < 4; ++f) {
        int32_t similarity = -1;
        trip.encode(frame, false, 100, 0, &similarity);
        EXPECT_EQ(similarity, 100);
        uint32_t skippedOrRefreshed = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const int16_t mode = trip.encoder->core()->modes()[i];
            // Mode 0 covers skipped macroblocks, and mode 3 is an intra macroblock, which the
            // periodic refresh may choose even when nothing has changed.
            skippedOrRefreshed += mode == 0 || mode == 3;
        }
        EXPECT_EQ(skippedOrRefreshed, count);
        EXPECT_TRUE(trip.matchesDecoder());
    }
    // A different picture is less similar.
    int32_t similarity = -1;
    // Guards against a similarity that is always 100.
    trip.encode(CameraFrame(96, 64, 9, 3, 2), false, 100, 0, &similarity);
    EXPECT_LT(similarity, 100);
}

TEST(SparkEncoderPictures, EveryMacroblockIsRefreshedWithin132Pictures) {
    RoundTrip trip(64, 64);
    trip.setParameters(0, true);
    const CameraFrame frame(64, 64, 0);
    // The key picture is intra throughout and does not count; the modes are read only after the
    // pictures that follow it.
    trip.encode(frame, true, 60);
    const uint32_t count = trip.encoder->core()->macroblockCount();
    std::vector<bool> refreshed(count, false);
    // H.263 asks for each macroblock to be intra coded at least once in 132 codings, to limit the
    // drift between different inverse transforms.
    for (int32_t f = 0; f < 132; ++f) {
        trip.encode(frame, false, 60);
        // Modes 3 and 4 are the intra ones. The frame never changes, so only the refresh can bring
        // them about, at a different time for each macroblock.
        for (uint32_t i = 0; i < count; ++i)
            refreshed[i] = refreshed[i] || trip.encoder->core()->modes()[i] >= 3;
    }
    for (uint32_t i = 0; i < count; ++i) EXPECT_TRUE(refreshed[i]) << "macroblock " << i;
    EXPECT_TRUE(trip.matchesDecoder());
}

TEST(SparkEncoderErrors, BadInputAndAFullBufferLeaveTheFramesAlone) {
    RoundTrip trip(48, 32);
    CameraFrame frame(48, 32, 0);
    frame.desc.format = 1;
    EXPECT_EQ(trip.encode(frame, true, 50), 0);
    EXPECT_EQ(trip.result, SparkEncodeResult::kUnsupportedFormat);
    // Forty pixels round up to the same 48 in whole macroblocks, so the check has to compare the
    // exact size and not the padded one.
    const CameraFrame wrongSize(40, 32, 0);
    trip.encode(wrongSize, true, 50);
    EXPECT_EQ(trip.result, SparkEncodeResult::kUnsupportedFormat);

    // The first real picture comes after two refused ones and must be coded as if they had never
    // been offered.
    trip.encode(CameraFrame(48, 32, 0), true, 80);
    ASSERT_TRUE(trip.matchesDecoder());
    // Eight bytes cannot hold the picture. The size comes back as 0, so the decoder never sees
    // this frame.
    EXPECT_EQ(trip.encode(CameraFrame(48, 32, 1), false, 80, 0, nullptr, 8), 0);
    EXPECT_EQ(trip.result, SparkEncodeResult::kOutputFull);
    // The reference stayed: the next P picture still decodes to the reconstruction.
    trip.encode(CameraFrame(48, 32, 2), false, 80);
    EXPECT_TRUE(trip.matchesDecoder());

    SparkEncoderParameters parameters;
    // The record carries its own size, and both calls refuse any record whose size is not the
    // expected one.
    parameters.size = 47;
    EXPECT_EQ(trip.encoder->setParameters(parameters), SparkEncodeResult::kBadParameterRecord);
    EXPECT_EQ(trip.encoder->getParameters(parameters), SparkEncodeResult::kBadParameterRecord);
}

TEST(SparkEncoderErrors, ParametersReadBackAndAZeroSizeHasNoCore) {
    RoundTrip trip(48, 32);
    SparkEncoderParameters set;
    set.referenceInterval = 3;
    set.quantLimit = 1;
    set.limitQuality = 70;
    set.motionSearchOff = 1;
    set.deblocking = 1;
    set.keyQuantSource = 0;
    ASSERT_EQ(trip.encoder->setParameters(set), SparkEncodeResult::kSuccess);
    SparkEncoderParameters got;
    // The field is set to 9 first, so reading 0 shows that the call really wrote it.
    got.keyQuantSource = 9;
    ASSERT_EQ(trip.encoder->getParameters(got), SparkEncodeResult::kSuccess);
    EXPECT_EQ(got.referenceInterval, 3u);
    EXPECT_EQ(got.quantLimit, 1u);
    EXPECT_EQ(got.limitQuality, 70u);
    EXPECT_EQ(got.motionSearchOff, 1u);
    EXPECT_EQ(got.deblocking, 1u);
    EXPECT_EQ(got.keyQuantSource, 0u);
    trip.encode(CameraFrame(48, 32, 0), true, 50);
    // The parameter must also arrive in the picture header, where a decoder finds it.
    EXPECT_EQ(readHeaderBits(trip.bytes).deblocking, 1u);

    SparkEncoder* empty = SparkEncoder::create(0, 10);
    // A zero width still gives an object that takes parameters; the absent core shows only when a
    // picture is encoded.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->core(), nullptr);
    EXPECT_EQ(empty->setParameters(set), SparkEncodeResult::kSuccess);
    SparkEncodedPicture picture;
    uint8_t out[64];
    uint32_t size = sizeof out;
    // The temporary frame lives until the end of this statement, so the pixels behind its
    // descriptor are valid for the whole call.
    EXPECT_EQ(empty->encode(CameraFrame(1, 1, 0).desc, true, 0, 50, out, size, 30.0f, picture),
              SparkEncodeResult::kCreationFailed);
    SparkEncoder::destroy(empty);
    // Destroying a null encoder must do nothing.
    SparkEncoder::destroy(nullptr);
}

}  // namespace sparkencodertest
