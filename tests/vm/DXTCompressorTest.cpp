/*
 * Feeds small BGRA images to compressToDXT and checks the blocks that come back by their exact
 * bits, by comparing two encodings, or by decoding them with squish. Image holds the pixels,
 * compress() makes the call and takes over the encoder's buffer, and word(), colourCode() and
 * alphaCode() read fields out of a block. Larger inputs come from collinearBlocks, whose fixed
 * seeds make each run see the same pixels. The pool tests need a heap and a forced processor count
 * before a pool is built, and compare its output with an encoding made without one.
 */
#include "vm/textures/DXTCompressor.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/SpinLock.h"
#include "base/vmpi/VMPI.h"

namespace Quenvar {
namespace {

// A BGRA image in a 16-byte-aligned buffer; `stride` may exceed width * 4 and `offset`
// moves the first pixel off the alignment.
struct Image {
    int32_t width;
    int32_t height;
    // Bytes per row. It is declared before storage because members initialise in declaration order
    // and the size of storage is computed from it.
    uint32_t stride;
    std::vector<uint8_t> storage;
    // Points into storage. Moving an Image keeps the vector's buffer and so this pointer, but a
    // copy would still point into the source's buffer.
    uint8_t* first;

    // A rowBytes of 0 means packed rows. The 32 spare bytes cover the up to 15 lost to alignment,
    // and offset is added so that the shifted last row still fits.
    Image(int32_t w, int32_t h, uint32_t rowBytes = 0, size_t offset = 0)
        : width(w),
          height(h),
          stride(rowBytes ? rowBytes : uint32_t(w) * 4),
          storage(size_t(stride) * size_t(h) + 32 + offset) {
        // Rounds up to a multiple of 16: an address ending in 0x08 becomes 0x17 after the addition
        // and 0x10 after the mask.
        auto aligned = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15);
        first = reinterpret_cast<uint8_t*>(aligned) + offset;
    }
    // Rows advance by stride, not by width * 4, so row padding is stepped over. Coordinates are
    // not checked.
    uint8_t* at(int32_t x, int32_t y) { return first + size_t(y) * stride + 4 * size_t(x); }
    void set(int32_t x, int32_t y, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
        uint8_t* pixel = at(x, y);
        pixel[0] = blue, pixel[1] = green, pixel[2] = red, pixel[3] = alpha;
    }
};

// bytes stays empty unless ok is true.
struct Compressed {
    bool ok = false;
    std::vector<uint8_t> bytes;
};

// Passes the image's own stride, so padded rows reach the encoder as they are. Without a thread
// manager the encoder is given null.
Compressed compress(Image& image, int32_t format, Zunder::BackgroundThreadManager* threads = nullptr) {
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    Compressed result;
    result.ok =
        compressToDXT(image.first, image.width, image.height, image.stride, format, &buffer, &size, threads);
    if (result.ok) {
        // The encoder's buffer belongs to the caller on success, so it is copied into the vector
        // and then released with vmpiFree, the allocator's own call.
        result.bytes.assign(buffer, buffer + size);
        Zunder::vmpiFree(buffer);
    }
    return result;
}

// Reads the 8-byte word at index as little-endian. Byte 7 is taken first so that byte 0 ends in
// the low bits: 02 31 00 ... becomes 0x3102. In a DXT5 block word 0 is the alpha half and word 1
// the colour half.
uint64_t word(const std::vector<uint8_t>& bytes, size_t index) {
    uint64_t value = 0;
    for (int byte = 7; byte >= 0; --byte) value = value << 8 | bytes[index * 8 + byte];
    return value;
}

// The two 16-bit endpoints fill the low 32 bits, then come 2 bits per pixel, row by row. Pixel (1,
// 2) is number 9 and starts at bit 50.
uint32_t colourCode(uint64_t block, int x, int y) {
    return uint32_t(block >> (32 + 2 * (4 * y + x))) & 3;
}
// Two 8-bit endpoints come first, then 3 bits per pixel. Pixel (3, 3) is number 15 and takes bits
// 61 to 63, the top of the word.
uint32_t alphaCode(uint64_t block, int x, int y) {
    return uint32_t(block >> (16 + 3 * (4 * y + x))) & 7;
}

// Blocks of collinear colours within 60 of each other per channel and alphas anywhere,
// from a fixed pseudo-random sequence.
Image collinearBlocks(int32_t width, int32_t height, uint32_t seed) {
    Image image(width, height);
    // A linear congruential step that relies on unsigned wraparound. The low 8 bits are dropped
    // because they repeat with a short period. The order of the calls fixes the image, so adding
    // one changes every later pixel.
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int32_t by = 0; by < height; by += 4)
        for (int32_t bx = 0; bx < width; bx += 4) {
            // base is at most 195 and delta at most 60, so no channel passes 255 and the casts
            // below lose nothing.
            uint32_t base[3], delta[3];
            for (int channel = 0; channel < 3; ++channel)
                base[channel] = next(196), delta[channel] = next(61);
            for (int32_t y = by; y < std::min(by + 4, height); ++y)
                for (int32_t x = bx; x < std::min(bx + 4, width); ++x) {
                    // One t serves all three channels, which is what keeps a block's colours on a
                    // line. With base 100, delta 60 and t 5 a channel is 120.
                    const uint32_t t = next(16);
                    image.set(x, y, uint8_t(base[0] + delta[0] * t / 15),
                              uint8_t(base[1] + delta[1] * t / 15), uint8_t(base[2] + delta[2] * t / 15),
                              uint8_t(next(256)));
                }
        }
    return image;
}

TEST(DXTCompressor, FlatOnePixelImageIsOneSingleColourBlock) {
    Image image(1, 1);
    image.set(0, 0, 0x10, 0x20, 0x30, 0xFF);
    // Red 0x30 >> 3 is 6, green 0x20 >> 2 is 8 and blue 0x10 >> 3 is 2, which pack to 0x3102 and
    // are stored low byte first. The second endpoint and all codes are 0.
    const std::vector<uint8_t> colour = {0x02, 0x31, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(compress(image, kDXTFormatDXT1).bytes, colour);
    // The alpha half comes before the colour half: both endpoints are 255 and every code is 0.
    std::vector<uint8_t> withAlpha = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    withAlpha.insert(withAlpha.end(), colour.begin(), colour.end());
    EXPECT_EQ(compress(image, kDXTFormatDXT5).bytes, withAlpha);
}

TEST(DXTCompressor, CheckerboardTakesGroupMeansWithTheLargerEndpointFirst) {
    Image image(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Pixels whose x + y is even are white, so row 0 has codes 0, 1, 0, 1, which is the
            // byte 0x44, and row 1 has the reverse, 0x11.
            const uint8_t value = (x + y) % 2 == 0 ? 0xFF : 0x00;
            image.set(x, y, value, value, value, 0xFF);
        }
    Compressed result = compress(image, kDXTFormatDXT1);
    ASSERT_EQ(result.bytes.size(), 8u);
    EXPECT_EQ(word(result.bytes, 0), 0x11441144'0000FFFFull);  // white code 0, black code 1
}

TEST(DXTCompressor, RangeBelowThreeGivesASingleColourBlock) {
    Image image(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) image.set(x, y, x % 2 ? 0x12 : 0x10, 0x40, 0x80, 0xFF);
    const uint64_t block = word(compress(image, kDXTFormatDXT1).bytes, 0);
    // Only blue varies, by 2. The expected endpoint is 0x8202, with the second endpoint and all
    // codes 0.
    EXPECT_EQ(block, uint64_t((0x80 >> 3) << 11 | (0x40 >> 2) << 5 | (0x12 >> 3)));
}

TEST(DXTCompressor, AlphaRampSpansTheEightValueMode) {
    Image image(4, 4);
    // Alpha climbs from 0 at pixel (0, 0) to 17 * 15 = 255 at pixel (3, 3).
    for (int index = 0; index < 16; ++index) image.set(index % 4, index / 4, 0, 0, 0, uint8_t(17 * index));
    const uint64_t alphaWord = word(compress(image, kDXTFormatDXT5).bytes, 0);
    // A first endpoint above the second selects the mode with eight values. Code 0 then means the
    // first endpoint, 255, and code 1 the second, 0.
    EXPECT_EQ(alphaWord & 0xFF, 0xFFu);
    EXPECT_EQ(alphaWord >> 8 & 0xFF, 0x00u);
    EXPECT_EQ(alphaCode(alphaWord, 0, 0), 1u);
    EXPECT_EQ(alphaCode(alphaWord, 3, 3), 0u);
}

TEST(DXTCompressor, RefusedCallsStoreAndAllocateNothing) {
    Image image(4, 4);
    // A marker address that is only compared, never read through. Together with size 77 it shows
    // whether a refused call wrote to its outputs.
    uint8_t* buffer = reinterpret_cast<uint8_t*>(uintptr_t(0x1234));
    uint32_t size = 77;
    struct Case {
        const uint8_t* pixels;
        int32_t width, height;
        uint32_t stride;
        int32_t format;
        bool outs;
    };
    // Each row breaks one argument of a valid 4x4 call. Stride 15 is one byte short of a row. In
    // the 0x40000000 row, width * 4 is 2^32, which wraps to 0, so a 32-bit comparison would find
    // stride 0 wide enough.
    const Case cases[] = {
        {nullptr, 4, 4, 16, kDXTFormatDXT1, true},
        {image.first, 0, 4, 16, kDXTFormatDXT1, true},
        {image.first, 4, 0, 16, kDXTFormatDXT1, true},
        {image.first, 4, -1, 16, kDXTFormatDXT1, true},
        {image.first, 4, 4, 15, kDXTFormatDXT1, true},
        {image.first, 0x40000000, 1, 0, kDXTFormatDXT1, true},  // width * 4 wraps in 32 bits
        {image.first, 4, 4, 16, kDXTFormatDXT1, false},
        {image.first, 4, 4, 16, 0, true},
        {image.first, 4, 4, 16, 3, true},
        {image.first, 4, 4, 16, 4, true},
        {image.first, 4, 4, 16, 6, true},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(compressToDXT(c.pixels, c.width, c.height, c.stride, c.format,
                                   c.outs ? &buffer : nullptr, c.outs ? &size : nullptr, nullptr))
            << c.width << "x" << c.height << " stride " << c.stride << " format " << c.format;
        EXPECT_EQ(buffer, reinterpret_cast<uint8_t*>(uintptr_t(0x1234)));
        EXPECT_EQ(size, 77u);
    }
    // Here only the size pointer is missing, whereas the table drops both outputs together.
    EXPECT_FALSE(compressToDXT(image.first, 4, 4, 16, kDXTFormatDXT1, &buffer, nullptr, nullptr));
}

TEST(DXTCompressor, AlternateDXT1CodeGivesTheSameOutput) {
    Image image = collinearBlocks(12, 8, 7);
    EXPECT_EQ(compress(image, kDXTFormatDXT1Alternate).bytes, compress(image, kDXTFormatDXT1).bytes);
}

// A 5x5 image encodes as the 8x8 image whose columns 5-7 repeat column 4 and whose
// rows 5-7 repeat row 4.
TEST(DXTCompressor, PartialBlocksRepeatTheLastColumnAndRow) {
    Image small = collinearBlocks(5, 5, 11);
    Image padded(8, 8);
    // Clamping the source coordinate to 4 builds by hand the padding that the encoder is expected
    // to apply.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) std::memcpy(padded.at(x, y), small.at(std::min(x, 4), std::min(y, 4)), 4);
    for (int32_t format : {kDXTFormatDXT1, kDXTFormatDXT5}) {
        Compressed result = compress(small, format);
        ASSERT_TRUE(result.ok);
        // Two by two blocks, at 16 bytes each for DXT5 and 8 for DXT1.
        EXPECT_EQ(result.bytes.size(), format == kDXTFormatDXT5 ? 64u : 32u);
        EXPECT_EQ(result.bytes, compress(padded, format).bytes) << format;
    }
}

// Whole aligned blocks are read in place; a wider stride or an unaligned start goes
// through the copy, with the same result.
TEST(DXTCompressor, InPlaceAndCopiedImagesEncodeAlike) {
    Image aligned = collinearBlocks(16, 8, 3);
    // Stride 68 puts row 1 off the 16-byte alignment, offset 4 moves the start off it, and stride
    // 80 keeps every row aligned but leaves 16 bytes between rows.
    for (auto [stride, offset] : {std::pair<uint32_t, size_t>{68, 0}, {64, 4}, {80, 0}}) {
        Image other(16, 8, stride, offset);
        // Copies just the 64 pixel bytes of a row. The padding stays zero and must not show in the
        // result.
        for (int y = 0; y < 8; ++y) std::memcpy(other.at(0, y), aligned.at(0, y), 64);
        EXPECT_EQ(compress(other, kDXTFormatDXT5).bytes, compress(aligned, kDXTFormatDXT5).bytes)
            << stride << " " << offset;
    }
}

// Decoded by an independent decoder, every pixel lies within the encoder's error of
// its source: truncation to 5 or 6 bits plus half a third of the endpoint span for
// colour, half a seventh of the block's alpha span for alpha.
TEST(DXTCompressor, DecodedBlocksStayWithinTheFormatsError) {
    // Neither side is a multiple of 4, so the right and bottom blocks are partial.
    const int32_t width = 37, height = 22;
    Image source = collinearBlocks(width, height, 2024);
    for (int32_t format : {kDXTFormatDXT1, kDXTFormatDXT5}) {
        Compressed result = compress(source, format);
        ASSERT_TRUE(result.ok);
        std::vector<uint8_t> decoded(size_t(width) * height * 4);
        squish::DecompressImage(decoded.data(), width, height, result.bytes.data(),
                                format == kDXTFormatDXT5 ? squish::kDxt5 : squish::kDxt1);
        for (int32_t by = 0; by < height; by += 4)
            for (int32_t bx = 0; bx < width; bx += 4) {
                // The alpha range of this block, over the pixels inside the image; repeated edge
                // pixels cannot widen it.
                int lo = 255, hi = 0;
                for (int32_t y = by; y < std::min(by + 4, height); ++y)
                    for (int32_t x = bx; x < std::min(bx + 4, width); ++x)
                        lo = std::min<int>(lo, source.at(x, y)[3]),
                        hi = std::max<int>(hi, source.at(x, y)[3]);
                for (int32_t y = by; y < std::min(by + 4, height); ++y)
                    for (int32_t x = bx; x < std::min(bx + 4, width); ++x) {
                        const uint8_t* want = source.at(x, y);
                        const uint8_t* got = &decoded[(size_t(y) * width + x) * 4];
                        // squish writes red, green, blue, alpha; the source is blue, green, red, alpha.
                        EXPECT_LE(std::abs(got[0] - want[2]), 20) << "red at " << x << "," << y;
                        // Dropping 3 bits loses up to 7 and half a third of a span of 60 is 10, so
                        // 17 of the 20 allowed are accounted for in red and blue, less in green.
                        EXPECT_LE(std::abs(got[1] - want[1]), 20) << "green at " << x << "," << y;
                        EXPECT_LE(std::abs(got[2] - want[0]), 20) << "blue at " << x << "," << y;
                        if (format == kDXTFormatDXT5) {
                            // Half a seventh of the span plus 2 for rounding: a full span of 255
                            // allows 18 + 2 = 20.
                            EXPECT_LE(std::abs(got[3] - want[3]), (hi - lo) / 14 + 2)
                                << "alpha at " << x << "," << y;
                        }
                    }
            }
    }
}

TEST(DXTCompressor, ColourBlockDecodesInFourColourModeWithItsCodes) {
    Image image(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.set(x, y, uint8_t(20 * x), uint8_t(40 + 20 * x), uint8_t(200 - 20 * x), 0xFF);
    const uint64_t block = word(compress(image, kDXTFormatDXT1).bytes, 0);
    // The order of the endpoints selects the mode: a first one above the second gives four
    // colours.
    EXPECT_GT(block & 0xFFFF, block >> 16 & 0xFFFF);
    for (int y = 0; y < 4; ++y) {
        // Columns 0 and 3 are the endpoints, 1 and 2 the thirds between them.
        EXPECT_EQ(colourCode(block, 0, y) ^ colourCode(block, 3, y), 1u) << y;
        // An XOR of 1 fits the pairs 0, 1 and 2, 3. The next check leaves only 2 and 3, without
        // fixing which endpoint the encoder put first.
        EXPECT_EQ(colourCode(block, 1, y) ^ colourCode(block, 2, y), 1u) << y;
        EXPECT_GE(colourCode(block, 1, y), 2u) << y;
    }
}

// The pool's workers run their loop inside a heap entry frame, so the pool needs a heap.
class DXTCompressorPool : public ::testing::Test {
protected:
    void SetUp() override {
        // The heap is shared by the whole process, so only the first test to need it creates it.
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    }
    // Clears the count forced by makePool so that it does not carry over to later tests.
    void TearDown() override { Zunder::setPlatformProcessorCount(0); }

    // The processor count is set before the pool is constructed, so the constructor already runs
    // under it.
    std::unique_ptr<Zunder::BackgroundThreadManager> makePool(uint32_t processors) {
        Zunder::setPlatformProcessorCount(processors);
        return std::make_unique<Zunder::BackgroundThreadManager>(acquisitionLock);
    }

    // A fixture member, so it outlives the pools, which are locals of the test bodies.
    Zunder::SpinLock acquisitionLock;
};

TEST_F(DXTCompressorPool, OutputDoesNotDependOnTheWorkersThatRanTheBands) {
    // 17 block rows: the bands do not divide them evenly, so the last band is longer.
    Image image = collinearBlocks(64, 68, 99);
    for (int32_t format : {kDXTFormatDXT1, kDXTFormatDXT5}) {
        const Compressed alone = compress(image, format);
        ASSERT_TRUE(alone.ok);
        for (uint32_t processors : {1u, 2u, 4u}) {
            // The pool ends with each pass, before the next processor count is set.
            auto pool = makePool(processors);
            EXPECT_EQ(compress(image, format, pool.get()).bytes, alone.bytes) << processors << " processors";
        }
    }
}

TEST_F(DXTCompressorPool, BusyWorkersLeaveEveryBandToTheCaller) {
    Image image = collinearBlocks(32, 32, 5);
    const Compressed alone = compress(image, kDXTFormatDXT1);
    auto pool = makePool(2);
    Zunder::BackgroundThread* workers[2];
    // Holds both workers while compress runs, so the pool has none left to lend it.
    ASSERT_EQ(pool->acquireThreads(2, workers, true), 2);
    EXPECT_EQ(compress(image, kDXTFormatDXT1, pool.get()).bytes, alone.bytes);
    for (Zunder::BackgroundThread* worker : workers) {
        // Each held worker is given an empty job and waited for before the pool goes out of scope.
        worker->startJob(Zunder::kBackgroundJobNothing, nullptr);
        EXPECT_TRUE(worker->waitForJob());
    }
}

}  // namespace
}  // namespace Quenvar
