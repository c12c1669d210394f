/*
 * Tests pixel scaling, ordered dithering, the frame type check and the pointer rules of a triangle
 * list without a GL context. The scaling tests mostly run `scaleRows` between two in-memory images
 * that check their bounds and count their calls, so both the pixels and the number of reads can be
 * verified. Source pixels are numbered by position, so a value in the destination tells which
 * pixel it was taken from. The other tests compare tables of inputs and results, or call the
 * setters of one record in turn.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/gpu/context/IndependentFrame.h"
#include "render/gpu/draw/OrderedDither.h"
#include "render/gpu/draw/TriangleListRecord.h"
#include "render/gpu/textures/RowScaler.h"

using namespace render;

namespace {

// An image in memory whose accessors fail the test on any access outside it.
class MemoryImage : public PixelAccessor {
public:
    // The fill value differs from the small numbers that `numbered` produces, so a pixel left
    // unwritten shows up in a comparison.
    MemoryImage(uint32_t w, uint32_t h) : pixels(size_t(w) * h, 0xDEADBEEF) {
        width = w;
        height = h;
    }
    void readRow(uint32_t x, uint32_t y, uint32_t* buffer, uint32_t count) override {
        // A failed ASSERT returns from the function, so a bad access is reported without the
        // vector being touched.
        ASSERT_TRUE(inside(x, y, count)) << x << "," << y << " +" << count;
        for (uint32_t i = 0; i < count; ++i) buffer[i] = pixels[size_t(y) * width + x + i];
        ++reads;
    }
    void writeRow(uint32_t x, uint32_t y, const uint32_t* buffer, uint32_t count) override {
        ASSERT_TRUE(inside(x, y, count)) << x << "," << y << " +" << count;
        for (uint32_t i = 0; i < count; ++i) pixels[size_t(y) * width + x + i] = buffer[i];
        ++writes;
    }
    bool inside(uint32_t x, uint32_t y, uint32_t count) const {
        // `x < width` is tested first so that `width - x` cannot wrap, whereas `x + count` could.
        // A start at `width` is refused even for a count of 0.
        return y < height && x < width && count <= width - x;
    }
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }

    std::vector<uint32_t> pixels;
    int reads = 0, writes = 0;
};

// Pixel (2, 3) holds 3002. The values are unique as long as the image is at most 1000 pixels wide.
MemoryImage numbered(uint32_t w, uint32_t h) {
    MemoryImage image(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) image.pixels[size_t(y) * w + x] = y * 1000 + x;
    return image;
}

}  // namespace

TEST(RowScaler, TakesTheNearestSourcePixelInEightEightSteps) {
    struct Case {
        uint32_t sourceWidth, sourceHeight, width, height;
        std::vector<uint32_t> firstRow;
        uint32_t lastRowSource;
    };
    // A step is the source size times 256 divided by the target size. For 3 to 6 columns it is
    // 128, so column 3 stands at 384, and 384 / 256 cut to a whole number is source column 1. Rows
    // work the same way: 2 to 4 rows puts row 3 at 384, which is source row 1.
    const Case cases[] = {
        {3, 1, 6, 2, {0, 0, 1, 1, 2, 2}, 0},  // steps of 128 repeat each pixel twice
        {6, 4, 3, 2, {0, 2, 4}, 2},           // steps of 512 take every other pixel
        {3, 3, 2, 3, {0, 1}, 2},              // step 384: columns 0 and 1
        {5, 2, 5, 4, {0, 1, 2, 3, 4}, 1},     // equal widths copy whole rows
    };
    for (const Case& c : cases) {
        MemoryImage source = numbered(c.sourceWidth, c.sourceHeight);
        MemoryImage destination(c.width, c.height);
        EXPECT_TRUE(scaleRows(source, destination));
        for (uint32_t x = 0; x < c.width; ++x) EXPECT_EQ(destination.at(x, 0), c.firstRow[x]) << x;
        EXPECT_EQ(destination.at(0, c.height - 1), c.lastRowSource * 1000);
    }
}

TEST(RowScaler, EqualWidthsCopyInChunksOfAtMost256Pixels) {
    MemoryImage source = numbered(600, 1);
    MemoryImage destination(600, 1);
    scaleRows(source, destination);
    // The row is read as 256, 256 and 88 pixels.
    EXPECT_EQ(source.reads, 3);
    EXPECT_EQ(destination.at(599, 0), 599u);
}

TEST(RowScaler, EmptyImagesScaleNothingAndDivideByNothing) {
    struct Case {
        uint32_t sourceWidth, sourceHeight, width, height;
    };
    for (auto [sw, sh, w, h] : {Case{0, 0, 4, 4}, {3, 0, 3, 2}, {0, 2, 5, 2}, {4, 4, 0, 4}, {4, 4, 4, 0}}) {
        MemoryImage source(sw, sh);
        MemoryImage destination(w, h);
        // An empty image on either side counts as success, not as a failure.
        EXPECT_TRUE(scaleRows(source, destination));
        EXPECT_EQ(source.reads, 0) << sw << "x" << sh << " -> " << w << "x" << h;
    }
}

TEST(RowScaler, WideSourcesKeepTheirSteps) {
    // 2^24 pixels × 256 overflows 32 bits.
    struct WideRow : PixelAccessor {
        // Fills one pixel whatever the count, so it fits only a scaler that reads this source
        // pixel by pixel.
        void readRow(uint32_t x, uint32_t, uint32_t* buffer, uint32_t) override { *buffer = x; }
        void writeRow(uint32_t, uint32_t, const uint32_t*, uint32_t) override {}
    } source;
    source.width = 1u << 24;
    source.height = 1;
    MemoryImage destination(2, 1);
    scaleRows(source, destination);
    // The step is 2^24 * 256 / 2 = 2^31, which puts column 1 at source pixel 2^31 / 256 = 2^23.
    // With the product cut to 32 bits the step would be 0 and the result pixel 0.
    EXPECT_EQ(destination.at(1, 0), 1u << 23);
}

TEST(OrderedDither, AddsTheMatrixEntrySaturating) {
    struct Case {
        int32_t x, y;
        uint8_t in, out;
    };
    // The matrix repeats after four columns, for negative positions too: x = -3 uses column 1,
    // whose entry 8 turns 10 into 18. The same entry would take 250 to 258, which stops at 255.
    for (auto [x, y, in, out] : {Case{1, 0, 250, 255},
                                 {0, 0, 250, 250},
                                 {3, 1, 100, 106},
                                 {4, 3, 200, 215},
                                 {2, 2, 254, 255},
                                 {-3, 0, 10, 18}}) {
        uint8_t pixel[4] = {in, in, in, in};
        ditherRgba(pixel, x, y, 1);
        for (uint8_t channel : pixel) EXPECT_EQ(channel, out) << x << "," << y;
    }
    uint8_t run[16] = {};
    // On zeroed pixels the results are the matrix entries of row 1 themselves, and x moves on by
    // one with each pixel.
    ditherRgba(run, 0, 1, 4);
    EXPECT_EQ(run[0], 12);
    EXPECT_EQ(run[4], 4);
    EXPECT_EQ(run[8], 14);
    EXPECT_EQ(run[12], 6);
}

TEST(IndependentFrame, ReadsTheFrameTypeByCodecWithinTheFrame) {
    struct Case {
        uint32_t codec;
        std::vector<uint8_t> bytes;
        bool independent;
    };
    // In the H.263 rows, byte 3 shifted right by 5 gives the selector: 0x20 is 1 and 0x40 is 2.
    // The two selected bytes are read high byte first, and 31 is the largest value that counts as
    // independent: 0, 31 passes, while 1, 0 is 256 and does not.
    const Case cases[] = {
        {kCodecKeyFlagged, {0x7F}, true},
        {kCodecKeyFlagged, {0x80}, false},
        {kCodecKeyFlagged, {}, false},
        {kCodecH263, {0, 0, 0, 0x00, 31}, true},  // selector 0: bytes 3 and 4
        {kCodecH263, {0, 0, 0, 0x00, 32}, false},
        {kCodecH263, {0, 0, 7, 0x40, 0}, true},  // selector 2: bytes 1 and 2
        {kCodecH263, {0, 0, 40, 0x40, 0}, false},
        {kCodecH263, {0, 9, 0, 0xE0, 0}, false},
        {kCodecH263, {0, 0, 0, 0x20, 9, 0, 31}, true},  // selector 1: bytes 5 and 6
        {kCodecH263, {0, 0, 0, 0x20, 9, 1, 0}, false},
        {kCodecH263, {0, 0, 0, 0x20, 9, 0}, false},  // byte 6 lies past the frame
        {kCodecH263, {0, 0, 0, 0x20, 9}, false},     // so does byte 5
        {kCodecH263, {0, 0, 0, 0x00}, false},
        {7, {}, true},
    };
    for (const Case& c : cases) {
        // The frame is copied into a buffer of exactly its length.
        std::vector<uint8_t> frame(c.bytes);
        EXPECT_EQ(isIndependentFrame(c.codec, frame.data(), frame.size()), c.independent)
            << c.codec << " length " << frame.size();
    }
}

TEST(TriangleListRecord, KeepsPointersOnlyWhereTheirCountsSaySo) {
    const float vertices[] = {0, 0, 1, 0, 0, 1};
    // Nine floats are enough for three vertices in either form, with two or three values each.
    const float uvt[] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
    const int32_t indices[] = {0, 1, 2};
    TriangleListRecord record;
    record.setVertices(vertices, 3);
    // The pointer is valid but the count is 0, so null is stored. Where a pointer is kept it is
    // the caller's own, not a copy, so the array must outlive its use through the record.
    record.setIndices(indices, 0);
    EXPECT_EQ(record.indices, nullptr);
    record.setIndices(indices, 3);
    EXPECT_EQ(record.indices, indices);
    record.setUvt(uvt, kUvtNone);
    EXPECT_EQ(record.uvt, nullptr);
    record.setUvt(uvt, kUvtUV);
    EXPECT_EQ(record.uvt, uvt);
    EXPECT_EQ(record.hasT, 0);
    record.setUvt(uvt, kUvtUVT);
    EXPECT_EQ(record.hasT, 1);
    // Set to a nonzero value first, so that the reset by `init` can be seen.
    record.setCulling(2);
    record.init();
    EXPECT_EQ(record.vertices, nullptr);
    EXPECT_EQ(record.vertexCount, 0u);
    EXPECT_EQ(record.culling, 0u);
}
