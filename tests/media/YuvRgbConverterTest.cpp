/*
 * Tests colour conversion in both directions, from YUV pictures to RGB pixels, rows and frames and
 * from RGB camera frames to YUV planes, and the aligned allocator of the codecs.
 * YuvRgbConverter::convert is first held against known colours, a formula in double and the GPU's
 * matrix. SmallPicture then uses convert itself for its expected pixels, so the picture-level
 * tests check which samples are picked, how rows are ordered and what happens at the edges, not
 * the colour arithmetic.
 */
#include "media/video/codec/YuvRgbConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "media/video/codec/CodecMemory.h"
#include "render/gpu/video/YUVConversion.h"

using namespace coreplayer;

namespace {

struct Rgb {
    int r, g, b;
};

// Pixels are 0xAARRGGBB; alpha is dropped here, so comparisons through this function don't cover
// it.
Rgb channels(uint32_t pixel) {
    return {int(pixel >> 16 & 255), int(pixel >> 8 & 255), int(pixel & 255)};
}

std::unique_ptr<YuvRgbConverter> converterFor(int32_t matrix, bool fullRange) {
    return std::unique_ptr<YuvRgbConverter>(YuvRgbConverter::create(matrix, fullRange));
}

// The conversion computed in double from the colour matrix, with the converter's input clamps.
Rgb referenceRgb(int32_t matrix, bool fullRange, int y, int u, int v) {
    // Matrix 0 and any number without a line below use these coefficients. The formula test relies
    // on that for matrix 4.
    double kr = 0.299, kb = 0.114;
    if (matrix == 1) kr = 0.2126, kb = 0.0722;
    if (matrix == 2) kr = 0.212, kb = 0.087;
    if (matrix == 3) kr = 0.3, kb = 0.11;
    const double kg = 1 - kr - kb, chromaScale = fullRange ? 1 : 255.0 / 224.0;
    // Luma is clamped to 16..235 in full range too, where only the offset and the gain are left
    // out. In studio range 235 becomes 219 * 255 / 219 = 255.
    const double luma = (std::clamp(y, 16, 235) - (fullRange ? 0 : 16)) * (fullRange ? 1 : 255.0 / 219.0);
    // The limit of 112 either side of 128 equals samples 16 to 240; in studio range the 224 steps
    // between them stretch to 255.
    const double cb = std::clamp(u - 128, -112, 112) * chromaScale,
                 cr = std::clamp(v - 128, -112, 112) * chromaScale;
    // lround returns long, and std::clamp needs all three arguments of one type, hence 0L and
    // 255L.
    auto clamp = [](double value) { return int(std::clamp(std::lround(value), 0L, 255L)); };
    // Green has no difference signal of its own. It follows from luma = kr * R + kg * G + kb * B,
    // which is why both chroma terms are weighted by kr or kb and divided by kg.
    return {clamp(luma + (2 - 2 * kr) * cr),
            clamp(luma - kr * (2 - 2 * kr) / kg * cr - kb * (2 - 2 * kb) / kg * cb),
            clamp(luma + (2 - 2 * kb) * cb)};
}

// One step of difference per channel passes, as the two sides may round differently. The YUV
// arguments serve only the failure message.
void expectWithinOne(Rgb actual, Rgb expected, const char* what, int y, int u, int v) {
    EXPECT_LE(std::abs(actual.r - expected.r), 1) << what << " R at " << y << "," << u << "," << v;
    EXPECT_LE(std::abs(actual.g - expected.g), 1) << what << " G at " << y << "," << u << "," << v;
    EXPECT_LE(std::abs(actual.b - expected.b), 1) << what << " B at " << y << "," << u << "," << v;
}

}  // namespace

// Exact pixels are required here, which is stricter than the formula test. For red (81, 90, 240)
// the formula gives R = 75.68 + 178.76, about 254.4, and the converter must still return 255.
TEST(YuvRgbConverter, KnownColoursOfStudioRangeBt601) {
    struct Case {
        uint8_t y, u, v;
        uint32_t pixel;
    };
    auto converter = converterFor(0, false);
    for (auto [y, u, v, pixel] : {Case{16, 128, 128, 0xFF000000},
                                  {235, 128, 128, 0xFFFFFFFF},
                                  {81, 90, 240, 0xFFFF0000},
                                  {41, 240, 110, 0xFF0000FF}})
        EXPECT_EQ(converter->convert(y, u, v), pixel) << int(y) << "," << int(u) << "," << int(v);
}

TEST(YuvRgbConverter, EveryMatrixAndRangeMatchesTheFormulaWithinOne) {
    for (int32_t matrix = 0; matrix < 5; ++matrix)
        for (bool fullRange : {false, true}) {
            auto converter = converterFor(matrix, fullRange);
            // Steps of 5 and 15 both land on 0 and 255, so samples beyond the studio limits are
            // covered and the input clamps are tested as well.
            for (int y = 0; y < 256; y += 5)
                for (int u = 0; u < 256; u += 15)
                    for (int v = 0; v < 256; v += 15)
                        expectWithinOne(channels(converter->convert(uint8_t(y), uint8_t(u), uint8_t(v))),
                                        referenceRgb(matrix, fullRange, y, u, v), "formula", y, u, v);
        }
}

// The GPU's matrix takes the same studio-range samples to the same colours. In full
// range it keeps the studio chroma gains while the converter uses unscaled chroma, so
// there the two agree on the grey axis only.
TEST(YuvRgbConverter, AgreesWithTheGpuMatrix) {
    for (int32_t matrix = 0; matrix < 4; ++matrix)
        for (bool fullRange : {false, true}) {
            float columns[9];
            render::yuvToRGBColumns(matrix, fullRange, columns);
            auto converter = converterFor(matrix, fullRange);
            auto gpu = [&](int y, int u, int v) {
                // There are no input clamps on this side, unlike in the converter, so the two can
                // only be compared on samples that the clamps leave alone.
                const double yc = y - (fullRange ? 0 : 16), uc = u - 128, vc = v - 128;
                int out[3];
                for (int channel = 0; channel < 3; ++channel) {
                    // The nine floats are three groups of three: the gains of luma, Cb and Cr for
                    // red, then green, then blue.
                    const float* c = columns + channel * 3;
                    out[channel] = int(std::clamp(std::lround(c[0] * yc + c[1] * uc + c[2] * vc), 0L, 255L));
                }
                return Rgb{out[0], out[1], out[2]};
            };
            // Stays within 16..235 for luma and 16..240 for chroma, where the converter's clamps
            // change nothing.
            for (int y = 16; y <= 235; y += 3) {
                if (fullRange) {
                    expectWithinOne(channels(converter->convert(uint8_t(y), 128, 128)), gpu(y, 128, 128),
                                    "gpu", y, 128, 128);
                    continue;
                }
                for (int u = 16; u <= 240; u += 8)
                    for (int v = 16; v <= 240; v += 8)
                        expectWithinOne(channels(converter->convert(uint8_t(y), uint8_t(u), uint8_t(v))),
                                        gpu(y, u, v), "gpu", y, u, v);
            }
        }
}

TEST(YuvRgbConverter, FullRangeStillClampsLuma) {
    auto converter = converterFor(0, true);
    // The chroma values lie inside their own limits, so only the luma clamp can make these pixels
    // equal.
    EXPECT_EQ(converter->convert(0, 100, 150), converter->convert(16, 100, 150));
    EXPECT_EQ(converter->convert(255, 100, 150), converter->convert(235, 100, 150));
}

TEST(YuvRgbConverter, SetMatrixRebuildsOnlyOnChange) {
    auto converter = converterFor(0, false);
    const uint32_t bt601 = converter->convert(120, 60, 200);
    converter->setMatrix(1, false);
    EXPECT_NE(converter->convert(120, 60, 200), bt601);
    // Going back must restore the exact earlier pixel, so nothing of matrix 1 may linger in the
    // converter.
    converter->setMatrix(0, false);
    EXPECT_EQ(converter->convert(120, 60, 200), bt601);
}

namespace {

// A 5x3 picture (odd both ways) with its planes and a handle over them.
struct SmallPicture {
    static constexpr int32_t kWidth = 5, kHeight = 3;
    uint8_t y[kHeight][kWidth];
    uint8_t u[2][3], v[2][3], a[kHeight][kWidth];
    std::unique_ptr<YuvRgbConverter> converter = converterFor(0, false);
    SoftwareVideoHandle handle;

    SmallPicture() {
        for (int row = 0; row < kHeight; ++row)
            for (int column = 0; column < kWidth; ++column) {
                // Each sample has its own value, from 30 to 210, so a wrong row or column shows,
                // and the luma clamps never come into play.
                y[row][column] = uint8_t(30 + 40 * column + 10 * row);
                a[row][column] = uint8_t(column * 60);
            }
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column) {
                // U differs by column only, while V has six different values from 200 down to 100,
                // so V also exposes a wrong chroma row.
                u[row][column] = uint8_t(60 + 50 * column);
                v[row][column] = uint8_t(200 - 60 * row - 20 * column);
            }
        // The handle borrows the converter and the arrays of this object, so the object must stay
        // in place and outlive every use of the handle.
        handle.converter = converter.get();
        handle.width = kWidth;
        handle.height = kHeight;
        handle.planes = {&y[0][0], &u[0][0], &v[0][0], nullptr};
        handle.lumaStride = kWidth;
        handle.chromaStride = 3;
    }
    // Chroma is taken from the 2x2 block without interpolation: column 4, row 2 reads chroma
    // column 2, row 1.
    uint32_t expected(int column, int row) const {
        return converter->convert(y[row][column], u[row / 2][column / 2], v[row / 2][column / 2]);
    }
};

}  // namespace

TEST(YuvRgbConverter, WholeFramesTakeTheChromaOfTheirBlockAndHonourRowOrder) {
    SmallPicture picture;
    for (bool bottomUp : {false, true}) {
        // The destination is one pixel wider and one row taller than the picture. The fill value
        // shows that the surplus column and row are left as they were.
        std::vector<uint32_t> pixels(6 * 4, 0x12345678);
        PixelBufferDesc dest{
            PixelBufferDesc::kFormat32, 6, 4, bottomUp, 6 * 4, reinterpret_cast<uint8_t*>(pixels.data())};
        ASSERT_EQ(convertPictureToBuffer(&picture.handle, &dest), 0);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 6; ++column) {
                // Bottom-up order counts from the destination's height, not the picture's: picture
                // row 0 goes to memory row 3, and the untouched row comes first in memory.
                const int memoryRow = bottomUp ? 3 - row : row;
                const uint32_t expected = row < 3 && column < 5 ? picture.expected(column, row) : 0x12345678u;
                EXPECT_EQ(pixels[size_t(memoryRow) * 6 + column], expected)
                    << bottomUp << " " << column << "," << row;
            }
    }
}

// A return of 0 doesn't mean that pixels were written: a destination that is too narrow and a null
// one both return 0. Only the 24-bit format gives an error code.
TEST(YuvRgbConverter, DestinationsThatCannotHoldThePictureGetNothing) {
    SmallPicture picture;
    std::vector<uint32_t> pixels(5 * 3, 7);
    PixelBufferDesc narrow{
        PixelBufferDesc::kFormat32, 4, 3, 0, 16, reinterpret_cast<uint8_t*>(pixels.data())};
    EXPECT_EQ(convertPictureToBuffer(&picture.handle, &narrow), 0);
    PixelBufferDesc rgb24{PixelBufferDesc::kFormat24, 5, 3, 0, 20, reinterpret_cast<uint8_t*>(pixels.data())};
    EXPECT_EQ(convertPictureToBuffer(&picture.handle, &rgb24), kUnsupportedDestination);
    EXPECT_EQ(convertPictureToBuffer(&picture.handle, nullptr), 0);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 7; }));
}

// Both pixels are white and share one chroma sample, so only alpha tells them apart. Alpha 0
// clears the whole pixel, and alpha 128 gives 0x80 in all four bytes.
TEST(YuvRgbConverter, AlphaPlaneLowersColoursToAlpha) {
    auto converter = converterFor(0, false);
    const uint8_t y[2] = {235, 235}, u[1] = {128}, v[1] = {128}, a[2] = {0, 128};
    uint32_t out[2] = {};
    PixelBufferDesc dest{PixelBufferDesc::kFormat32, 2, 1, 0, 8, reinterpret_cast<uint8_t*>(out)};
    convertYuvFrame(*converter, 2, 1, {y, u, v, a}, 2, 1, 2, dest);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0x80808080u);
}

TEST(YuvRgbConverter, RowsAndPixelsIn32And16Bits) {
    SmallPicture picture;
    uint32_t row[4];
    // Start positions are 16.16 fixed point, so this begins at column 1 of row 2. Four pixels end
    // exactly on the last column, which is still inside.
    convertRow32(&picture.handle, 1 << 16, 2 << 16, 4, row);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row[i], picture.expected(1 + i, 2));
    // Columns 2 to 5 are asked for and column 5 doesn't exist. The whole row turns opaque black,
    // including the three pixels that the picture could supply.
    convertRow32(&picture.handle, 2 << 16, 0, 4, row);  // ends past the right edge
    for (uint32_t pixel : row) EXPECT_EQ(pixel, 0xFF000000u);
    uint32_t pixel = 0;
    // Column 4 exists but row 3 is one below the last, so the row alone makes this pixel black.
    convertPixel32(&picture.handle, 4, 3, &pixel);
    EXPECT_EQ(pixel, 0xFF000000u);

    const uint32_t colour = picture.expected(3, 1);
    // Keeps the top five bits of each channel: the shifts are the channel's position in the pixel
    // plus 3.
    const uint16_t r5 = uint16_t(colour >> 19 & 31), g5 = uint16_t(colour >> 11 & 31),
                   b5 = uint16_t(colour >> 3 & 31);
    uint16_t wide[2];
    // The last argument selects the packing. With 4, five bits per channel lie at 10, 5 and 0.
    convertRow16(&picture.handle, 3 << 16, 1 << 16, 1, wide, 4);
    EXPECT_EQ(wide[0], uint16_t(r5 << 10 | g5 << 5 | b5));
    convertPixel16(&picture.handle, 3, 1, &wide[1], 5);
    // With 5, red moves to bit 11 and green to bit 6. Green still has five bits, so bit 5, the
    // lowest of a six-bit green field, stays 0.
    EXPECT_EQ(wide[1], uint16_t(r5 << 11 | g5 << 6 | b5));
    // Starts on the last column and runs one past it, so both pixels become 0, as in the 32-bit
    // case but without alpha bits.
    convertRow16(&picture.handle, 4 << 16, 0, 2, wide, 5);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[1], 0);

    // A default handle, with no picture behind it, gives opaque black as well.
    SoftwareVideoHandle empty;
    convertRow32(&empty, 0, 0, 2, row);
    EXPECT_EQ(row[0], 0xFF000000u);
}

namespace {

struct CameraFrame {
    uint32_t width, height;
    std::vector<uint8_t> bytes;  // 24-bit rows, top-down
};

// Chroma sizes round down, so width and height must be even; the tests use 4x2 and 16x16. The
// pointers from out() are valid only while this object lives.
struct Planes420 {
    std::vector<uint8_t> y, u, v;
    Planes420(uint32_t width, uint32_t height)
        : y(size_t(width) * height),
          u(size_t(width / 2) * (height / 2)),
          v(size_t(width / 2) * (height / 2)) {}
    YuvPlanesOut out() { return {y.data(), u.data(), v.data()}; }
};

}  // namespace

TEST(YuvRgbConverter, CameraFramesToYuv) {
    struct Case {
        uint8_t r, g, b, y, u, v;
    };
    // White and black must land on the studio limits 235 and 16 with neutral chroma, not on 255
    // and 0.
    for (auto [r, g, b, y, u, v] : {Case{255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128}}) {
        std::vector<uint8_t> frame(4 * 2 * 4);
        // Bytes lie in memory as blue, green, red and a fourth that stays 0.
        for (size_t i = 0; i < frame.size(); i += 4) frame[i] = b, frame[i + 1] = g, frame[i + 2] = r;
        PixelBufferDesc src{PixelBufferDesc::kFormat32, 4, 2, 0, 16, frame.data()};
        Planes420 planes(4, 2);
        rgb32ToYuv420(src, 4, 2, planes.out());
        EXPECT_TRUE(std::all_of(planes.y.begin(), planes.y.end(), [&](uint8_t s) { return s == y; }));
        EXPECT_TRUE(std::all_of(planes.u.begin(), planes.u.end(), [&](uint8_t s) { return s == u; }));
        EXPECT_TRUE(std::all_of(planes.v.begin(), planes.v.end(), [&](uint8_t s) { return s == v; }));
    }
}

TEST(YuvRgbConverter, BottomUpCameraFramesEqualTheirFlippedCopies) {
    // A row has 5 * 3 = 15 bytes of pixels and one of padding, so the conversion has to step by
    // the stride.
    const uint32_t width = 5, height = 3, stride = 16;
    std::vector<uint8_t> topDown(stride * height), flipped(stride * height);
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t i = 0; i < width * 3; ++i) {
            // Values wrap past 255, which does no harm, as the two copies only need the same
            // bytes.
            topDown[row * stride + i] = uint8_t(row * 70 + i * 13);
            flipped[(height - 1 - row) * stride + i] = topDown[row * stride + i];
        }
    Planes420 fromTopDown(16, 16), fromBottomUp(16, 16);
    // The fourth field is the row order: 0 here for top-down, 1 below for the flipped copy. Both
    // describe the same image, so the planes must match.
    rgb24ToYuv420({PixelBufferDesc::kFormat24, width, height, 0, stride, topDown.data()}, 16, 16,
                  fromTopDown.out());
    rgb24ToYuv420({PixelBufferDesc::kFormat24, width, height, 1, stride, flipped.data()}, 16, 16,
                  fromBottomUp.out());
    EXPECT_EQ(fromTopDown.y, fromBottomUp.y);
    EXPECT_EQ(fromTopDown.u, fromBottomUp.u);
    EXPECT_EQ(fromTopDown.v, fromBottomUp.v);
    // The odd last column and row are repeated into the padding of the 16x16 planes.
    EXPECT_EQ(fromTopDown.y[5], fromTopDown.y[4]);
    EXPECT_EQ(fromTopDown.y[15], fromTopDown.y[4]);
    EXPECT_EQ(fromTopDown.y[15 * 16 + 3], fromTopDown.y[3 * 16 + 3]);
    // Row 2 is the last source row. With the line above, this shows that its samples reach down to
    // row 15.
    EXPECT_EQ(fromTopDown.y[3 * 16 + 3], fromTopDown.y[2 * 16 + 3]);
    // Chroma column 2, row 1 covers luma columns 4 and 5 and rows 2 and 3, the block with the last
    // source pixel. The far corner of the padding must repeat it.
    EXPECT_EQ(fromTopDown.u[7 * 8 + 7], fromTopDown.u[1 * 8 + 2]);
}

TEST(CodecMemory, AlignedBlocksAreAlignedAndReleaseTheirStart) {
    for (uint32_t alignment : {4u, 8u, 16u, 32u, 64u}) {
        uint8_t* block = codecAllocAligned(100, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        // Writes all 100 usable bytes before the release, which has to find the start of the
        // allocation from the aligned pointer alone.
        std::fill(block, block + 100, uint8_t(0xAB));
        codecFreeAligned(block);
    }
    // An alignment that isn't a power of two is refused with null, and releasing null does
    // nothing.
    EXPECT_EQ(codecAllocAligned(100, 6), nullptr);
    codecFreeAligned(nullptr);
}
