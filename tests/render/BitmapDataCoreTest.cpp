/*
 * Checks the bitmap core and its pixel block functions against expected stored words, clipped
 * rectangles and byte-for-byte results. TestHost backs bitmaps with plain memory canvases, so
 * pixelsOf and wordAt can read the premultiplied words directly, beside what getPixel32 gives
 * back. The banded tests run the same seeded operation through bytesAfter with different worker
 * limits and compare whole destinations, which needs the heap and the processor count set before
 * the pool is built. The last test writes randomised cases to a folder for an outside checker and
 * is skipped when no folder is named.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/SpinLock.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/surfaces/PixelBlocks.h"
#include "tests/render/MemoryCanvas.h"

namespace render {
namespace {

using Zunder::ColorTransform;
using Zunder::SPOINT;
using Zunder::SRECT;

// Each canvas gets the address of `factory`, so a host has to be declared before its bitmaps and
// outlive them. Tests change `allow` or `workers` on the host before they build a bitmap.
struct TestHost final : BitmapDataHost {
    bool isBitmapSizeAllowed(int32_t width, int32_t height) override { return allow(width, height); }
    std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t kind) override {
        return std::make_unique<MemoryCanvas>(&factory, width, height, kind);
    }
    PixelBandWorkers pixelBandWorkers() override { return workers; }

    TestCanvasFactory factory;
    // Limits each side by itself and not the area; a test that wants another rule assigns its own
    // function.
    std::function<bool(int32_t, int32_t)> allow = [](int32_t w, int32_t h) { return w <= 8191 && h <= 8191; };
    // Left as constructed except in bytesAfter, which sets the pool and the worker limit.
    PixelBandWorkers workers;
};

// The cast holds because TestHost creates nothing but MemoryCanvas. Needs a bitmap that has a
// canvas, and returns the live bytes, so writing through the reference changes the bitmap without
// telling its users.
std::vector<uint8_t>& pixelsOf(BitmapDataCore& bitmap) {
    return static_cast<MemoryCanvas*>(bitmap.canvas())->memory;
}

// Reads the word as stored, before getPixel32 undoes the premultiplication. Rows are getWidth()
// words long with row 0 first: in a bitmap 3 wide, pixel (2, 1) starts at byte (1 * 3 + 2) * 4 =
// 20. There is no bounds check.
uint32_t wordAt(BitmapDataCore& bitmap, int32_t x, int32_t y) {
    uint32_t word;
    std::memcpy(&word, pixelsOf(bitmap).data() + (int64_t(y) * bitmap.getWidth() + x) * 4, 4);
    return word;
}

// Random pixels in the stored form: premultiplied for a transparent bitmap, with
// alpha 0 and 255 common.
void fillRandom(BitmapDataCore& bitmap, std::mt19937& random) {
    auto& memory = pixelsOf(bitmap);
    for (size_t i = 0; i < memory.size(); i += 4) {
        uint32_t a = random() & 255;
        // Of the 256 draws, 0 to 39 become 0 and 216 to 255 become 255, so each extreme gets 40
        // draws beside its own share of special cases in the blending code.
        if (a < 40) a = 0;
        if (a > 215) a = 255;
        if (!bitmap.isTransparent()) a = 255;
        // Each colour channel is drawn from 0 to alpha, because a premultiplied channel can't
        // exceed its alpha. Alpha 0 therefore gives the word 0, and alpha 255 allows the full
        // range.
        const uint32_t word =
            a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 | random() % (a + 1);
        std::memcpy(memory.data() + i, &word, 4);
    }
}

// Takes the four multipliers first and then the four offsets, both in the order alpha, red, green,
// blue, while the transform keeps them as {multiplier, offset} pairs. The flags are updated last,
// once the pairs they describe are in place.
ColorTransform makeTransform(int16_t am, int16_t rm, int16_t gm, int16_t bm, int16_t ao, int16_t ro,
                             int16_t go, int16_t bo) {
    ColorTransform t;
    t.pairs[ColorTransform::kAlpha] = {am, ao};
    t.pairs[ColorTransform::kRed] = {rm, ro};
    t.pairs[ColorTransform::kGreen] = {gm, go};
    t.pairs[ColorTransform::kBlue] = {bm, bo};
    t.updateFlags();
    return t;
}

// round(c * a / 255), with the channel exact for a of 255.
uint32_t premultipliedChannel(uint32_t c, uint32_t a) {
    // Doubling both sides puts the rounding half into whole numbers. For c = 1, alpha 128 gives
    // (256 + 255) / 510 = 1, and alpha 127 gives (254 + 255) / 510 = 0.
    return (2 * c * a + 255) / 510;
}

// Writes six colours at every alpha to a transparent and an opaque bitmap. The opaque one must
// drop the alpha given and read back 255; the transparent one is checked both as stored and as
// read.
TEST(BitmapDataCore, SetPixel32AndGetPixel32RoundTripEveryAlpha) {
    TestHost host;
    BitmapDataCore transparent(host, 3, 1, true, 0);
    BitmapDataCore opaque(host, 3, 1, false, 0);
    const uint32_t colours[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x123456, 0x80FF01, 0x7F7F80};
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t colour : colours) {
            const uint32_t argb = a << 24 | colour;
            transparent.setPixel32(1, 0, argb);
            opaque.setPixel32(1, 0, argb);
            EXPECT_EQ(opaque.getPixel32(1, 0), colour | 0xFF000000u) << std::hex << argb;
            const uint32_t stored = wordAt(transparent, 1, 0), read = transparent.getPixel32(1, 0);
            EXPECT_EQ(stored >> 24, a) << std::hex << argb;
            // Alpha 0 stores no colour, so the read gives 0 whatever was written. Skipping the
            // channel checks also keeps the tolerance below from dividing by zero.
            if (a == 0) {
                EXPECT_EQ(read, 0u) << std::hex << argb;
                continue;
            }
            EXPECT_EQ(read >> 24, a) << std::hex << argb;
            // At alpha 1 the tolerance is 255 / 2 + 1 = 128: channel 0x7F is stored as 0 and so
            // comes back 127 too low. At alpha 255 it shrinks to 1.
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t c = (colour >> shift) & 255, s = (stored >> shift) & 255,
                               r = (read >> shift) & 255;
                EXPECT_EQ(s, premultipliedChannel(c, a)) << std::hex << argb << " shift " << shift;
                // Premultiplying keeps 1/255 of a channel per alpha step: reading back is
                // off by at most half a stored step.
                EXPECT_LE(std::abs(int(r) - int(c)), int(255 / (2 * a)) + 1) << std::hex << argb;
            }
        }
    }
}

TEST(BitmapDataCore, SizesAndSinglePixelsAtTheEdges) {
    TestHost host;
    // Limits the area instead of the sides; the product is widened first so that large sides can't
    // overflow it.
    host.allow = [](int32_t w, int32_t h) { return int64_t(w) * h <= 100; };
    struct Case {
        int32_t width, height;
        bool hasCanvas;
    };
    // 11 x 10 is refused for its 110 pixels and 10 x 10 just fits. The sizes with a zero or
    // negative side pass the host's rule, as 0 and -5 are not above 100, so it falls to the bitmap
    // itself to go without a canvas.
    for (const Case& c : {Case{0, 5, false}, Case{5, 0, false}, Case{-1, 5, false}, Case{11, 10, false},
                          Case{10, 10, true}, Case{1, 1, true}}) {
        BitmapDataCore bitmap(host, c.width, c.height, true, 0xFFFFFFFF);
        EXPECT_EQ(bitmap.hasCanvas(), c.hasCanvas) << c.width << "x" << c.height;
        // A bitmap without a canvas reports width 0, not the width asked for, and its pixels read
        // as 0.
        EXPECT_EQ(bitmap.getWidth(), c.hasCanvas ? c.width : 0);
        EXPECT_EQ(bitmap.getPixel32(0, 0), c.hasCanvas ? 0xFFFFFFFFu : 0u);
        // x equal to the width is the first column outside. Without a canvas that is (0, 0) again,
        // which must read 0 as well.
        EXPECT_EQ(bitmap.getPixel32(bitmap.getWidth(), 0), 0u);
        EXPECT_EQ(bitmap.getPixel32(-1, 0), 0u);
        // One column past the right edge and one row above the top: the test asks only that such
        // writes return.
        bitmap.setPixel32(bitmap.getWidth(), 0, 0xFF000000);
        bitmap.setPixel32(0, -1, 0xFF000000);
    }
    BitmapDataCore filled(host, 3, 3, true, 0x80FF0000);
    // Red 255 at alpha 128 is stored as 128, so 0x80FF0000 becomes 0x80800000.
    EXPECT_EQ(wordAt(filled, 2, 2), 0x80800000u);
    BitmapDataCore clear(host, 3, 3, true, 0);
    // setPixel keeps the alpha already there. On a clear pixel white premultiplies to nothing and
    // the word stays 0; on the pixel of alpha 128 below, green 255 is stored as 0x80.
    clear.setPixel(1, 1, 0xFFFFFF);
    EXPECT_EQ(wordAt(clear, 1, 1), 0u);
    filled.setPixel(1, 1, 0x00FF00);
    EXPECT_EQ(wordAt(filled, 1, 1), 0x80008000u);
}

TEST(BitmapDataCore, ChannelOperationsAtTheirEdges) {
    TestHost host;
    // SRECT lists xmin, xmax, ymin, ymax with the max edges exclusive, so this covers both pixels
    // of the single row.
    const SRECT all{0, 2, 0, 1};
    BitmapDataCore opaque(host, 2, 1, false, 0x123456);
    BitmapDataCore target(host, 2, 1, true, 0x80FFFFFF);
    opaque.setPixel32(1, 0, 0xFF654321);
    using Test = BitmapDataCore::ThresholdTest;
    // Only the first source pixel equals 0xFF123456, so the count is 1 and that pixel takes the
    // replacement colour. The second keeps its own value, 0x80FFFFFF stored as 0x80808080, because
    // copySource is false.
    EXPECT_EQ(target.threshold(opaque, all, {}, 0xFF123456, 0xFF00FF00, 0xFFFFFFFF, Test::kEqual, false), 1u);
    EXPECT_EQ(wordAt(target, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(wordAt(target, 1, 0), 0x80808080u);
    // With copySource true the pixel that fails the test takes the source's pixel instead of
    // keeping its own; it isn't counted.
    EXPECT_EQ(target.threshold(opaque, all, {}, 0xFF123456, 0xFF00FF00, 0xFFFFFFFF, Test::kEqual, true), 1u);
    EXPECT_EQ(wordAt(target, 1, 0), 0xFF654321u);
    // The tests are numbered 0 to 5. A number beyond them must match no pixel rather than fall
    // into one of the six.
    EXPECT_EQ(target.threshold(opaque, all, {}, 0, 0, 0, Test(6), true), 0u);

    BitmapDataCore copy(host, 2, 1, false, 0);
    // A null table leaves its channel as it is, so four nulls make a plain copy.
    copy.paletteMap(opaque, all, {}, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(pixelsOf(copy), pixelsOf(opaque));

    BitmapDataCore half(host, 2, 1, true, 0x80204060);
    BitmapDataCore merged(host, 2, 1, true, 0xFF000000);
    // The multipliers weigh the source from 0 to 256: 0 keeps the destination and 256 replaces it
    // entirely, alpha included.
    merged.merge(half, all, {}, 0, 0, 0, 0);
    EXPECT_EQ(merged.getPixel32(0, 0), 0xFF000000u);
    merged.merge(half, all, {}, 256, 256, 256, 256);
    EXPECT_EQ(merged.getPixel32(0, 0), half.getPixel32(0, 0));

    BitmapDataCore red(host, 1, 1, true, 0x80000000);
    BitmapDataCore alphaSource(host, 1, 1, true, 0xC0000000);
    // The source's alpha 0xC0 = 192 becomes the red of a pixel whose alpha is 128, and is
    // premultiplied when stored: 192 * 128 / 255 rounds to 96 = 0x60.
    red.copyChannel(alphaSource, SRECT{0, 1, 0, 1}, {}, BitmapDataCore::kAlphaChannel,
                    BitmapDataCore::kRedChannel);
    EXPECT_EQ(wordAt(red, 0, 0), 0x80600000u);

    BitmapDataCore a(host, 3, 2, true, 0x80FF0000), b(host, 3, 2, true, 0x80FF0000);
    EXPECT_EQ(BitmapDataCore::compare(a, b), nullptr);
    // Only the alpha differs here, so the result pixel is white with the alpha difference, 0x80 -
    // 0x30 = 0x50. Pixels that match come out as 0.
    b.setPixel32(2, 1, 0x30FF0000);
    const std::unique_ptr<BitmapDataCore> difference = BitmapDataCore::compare(a, b);
    ASSERT_NE(difference, nullptr);
    EXPECT_EQ(difference->getPixel32(2, 1), 0x50FFFFFFu);
    EXPECT_EQ(difference->getPixel32(0, 0), 0u);
    // Bitmaps of different sizes also give null, so a null result alone doesn't tell equal bitmaps
    // from ones that can't be compared.
    BitmapDataCore wide(host, 4, 2, true, 0);
    EXPECT_EQ(BitmapDataCore::compare(a, wide), nullptr);
}

// Keeps each reported rectangle in order of arrival, so a test can check how many reports came as
// well as what they covered.
struct RecordingUser final : BitmapDataUser {
    void bitmapDataChanged(const SRECT& pixels) override { told.push_back(pixels); }
    std::vector<SRECT> told;
};

TEST(BitmapDataCore, ALockedBitmapTellsItsUsersOnlyWhenUnlocked) {
    TestHost host;
    BitmapDataCore bitmap(host, 8, 8, true, 0);
    RecordingUser user;
    bitmap.addUser(&user);
    // Unlocked, a write is reported at once as its one-pixel rectangle. The max edges are
    // exclusive, hence ymax 3 for row 2.
    bitmap.setPixel32(1, 2, 0xFFFFFFFF);
    ASSERT_EQ(user.told.size(), 1u);
    EXPECT_EQ(user.told[0].xmin, 1);
    EXPECT_EQ(user.told[0].ymax, 3);
    // While locked, the two writes only widen a pending rectangle. Unlocking reports their union
    // once: pixels (4, 4) and (6, 5) give x from 4 to 7 and y from 4 to 6.
    bitmap.lock();
    bitmap.setPixel32(4, 4, 0xFFFFFFFF);
    bitmap.setPixel32(6, 5, 0xFFFFFFFF);
    EXPECT_EQ(user.told.size(), 1u);
    bitmap.unlock();
    ASSERT_EQ(user.told.size(), 2u);
    const SRECT& both = user.told[1];
    EXPECT_EQ((std::vector<int32_t>{both.xmin, both.xmax, both.ymin, both.ymax}),
              (std::vector<int32_t>{4, 7, 4, 6}));
    // The bitmap was given the user's address, and the user, declared later, is destroyed first;
    // it has to be removed before the test ends.
    bitmap.removeUser(&user);
    bitmap.setPixel32(0, 0, 0);
    EXPECT_EQ(user.told.size(), 2u);
}

// clipCopyRects gets a 10 x 10 source and a 16 x 16 destination. It returns whether anything is
// left to copy, with `from` and `to` cut to matching parts.
TEST(PixelBlocks, CopyClippingNeverWraps) {
    struct Case {
        const char* name;
        SRECT source;
        SPOINT point;
        bool copies;
        SRECT from, to;
    };
    // Close enough to the int32 limits that adding a width of 10 to `big`, or negating or
    // subtracting around `small`, leaves the range unless the clipping works in wider numbers.
    const int32_t big = INT32_MAX - 2, small = INT32_MIN + 2;
    // Cutting one side moves the other. At point x = -3 the source columns 0 to 10 would land on
    // -3 to 7, so the first three go and 3 to 10 land on 0 to 7. In the huge case the source
    // starts at INT32_MIN and lands at INT32_MIN + 2, a shift of 2, so source columns 0 to 10 land
    // on 2 to 12.
    const Case cases[] = {
        {"inside", {1, 4, 2, 5}, {3, 3}, true, {1, 4, 2, 5}, {3, 6, 3, 6}},
        {"inverted source is normalised", {4, 1, 5, 2}, {3, 3}, true, {1, 4, 2, 5}, {3, 6, 3, 6}},
        {"negative point clips the source", {0, 10, 0, 10}, {-3, -4}, true, {3, 10, 4, 10}, {0, 7, 0, 6}},
        {"point past the edge", {0, 10, 0, 10}, {16, 0}, false, {}, {}},
        {"point near 2^31", {0, 10, 0, 10}, {big, big}, false, {}, {}},
        {"point near -2^31", {0, 10, 0, 10}, {small, 0}, false, {}, {}},
        {"source near 2^31", {big, INT32_MAX, 0, 10}, {0, 0}, false, {}, {}},
        {"huge source and negative point",
         {INT32_MIN, INT32_MAX, 0, 2},
         {small, 0},
         true,
         {0, 10, 0, 2},
         {2, 12, 0, 2}},
    };
    for (const Case& c : cases) {
        SRECT from, to;
        const bool copies = clipCopyRects(10, 10, 16, 16, c.source, c.point, from, to);
        EXPECT_EQ(copies, c.copies) << c.name;
        // The rectangles are compared only when a copy was both expected and reported; a wrong
        // answer has already failed above.
        if (!copies || !c.copies) continue;
        EXPECT_EQ((std::vector<int32_t>{from.xmin, from.xmax, from.ymin, from.ymax}),
                  (std::vector<int32_t>{c.from.xmin, c.from.xmax, c.from.ymin, c.from.ymax}))
            << c.name;
        EXPECT_EQ((std::vector<int32_t>{to.xmin, to.xmax, to.ymin, to.ymax}),
                  (std::vector<int32_t>{c.to.xmin, c.to.xmax, c.to.ymin, c.to.ymax}))
            << c.name;
    }
}

// Runs single pixels through the function for a pair of formats. In this table kind 0 is 5-5-5,
// kind 1 is opaque 32-bit and kind 2 is premultiplied 32-bit.
TEST(PixelBlocks, RowFunctionsOfTheSmallFormats) {
    struct Case {
        const char* name;
        uint32_t destinationKind, sourceKind;
        uint32_t source, destination, expected;
    };
    // In the first case each channel loses its low three bits, 0x10, 0x20, 0x30 becoming 2, 4, 6,
    // and the dither at (0, 0) lifts none of them. In the half alpha case the source adds red 0x80
    // and leaves 127 / 255 of the destination: blue 255 becomes 0x7F and alpha 128 + 127 = 255. An
    // opaque source counts as alpha 255 whatever its top byte holds.
    const Case cases[] = {
        {"to 5-5-5 with the dither of (0, 0)", 0, 1, 0xFF102030, 0, (2u << 10) | (4u << 5) | 6u},
        {"5-5-5 white expands to 255", 2, 0, 0x7FFF, 0, 0xFFFFFFFF},
        {"5-5-5 zero stays 0", 1, 0, 0, 0x12345678, 0xFF000000},
        {"transparent source leaves the destination", 2, 2, 0x00000000, 0x80402010, 0x80402010},
        {"half alpha over opaque", 1, 2, 0x80800000, 0xFF0000FF, 0xFF80007F},
        {"opaque onto premultiplied forces alpha", 2, 1, 0x00123456, 0, 0xFF123456},
    };
    for (const Case& c : cases) {
        uint32_t source = c.source, destination = c.destination;
        pixelRowFunction(c.destinationKind, c.sourceKind)({&destination, &source, 1, 0, 0});
        // A 5-5-5 pixel is 16 bits wide, so only that half of the destination word is compared.
        const uint32_t mask = c.destinationKind == 0 ? 0xFFFF : 0xFFFFFFFF;
        EXPECT_EQ(destination & mask, c.expected) << c.name;
    }
    // A format without a row function yields null, which a caller has to check before calling the
    // result.
    EXPECT_EQ(pixelRowFunction(3, 0), nullptr);
}

TEST(PixelBlocks, FillOnlyTouchesWordCanvasesInsideTheRectangle) {
    TestCanvasFactory factory;
    MemoryCanvas small(&factory, 4, 4, Canvas::kRGB555);
    // A canvas of 16-bit pixels must be turned down before it is mapped, which the map count
    // shows. The rectangle wholly outside the word canvas below must likewise cost no mapping.
    fillCanvasRect(&small, SRECT{0, 4, 0, 4}, 0xFFFFFFFF);
    EXPECT_EQ(small.maps, 0);
    MemoryCanvas words(&factory, 4, 4, Canvas::kAlpha32, true);
    fillCanvasRect(&words, SRECT{5, 9, 0, 4}, 0xFFFFFFFF);
    EXPECT_EQ(words.maps, 0);
    // Clipped to the 4 x 4 canvas, x from -2 to 1 leaves column 0 and y from 3 to 9 leaves row 3:
    // one pixel.
    fillCanvasRect(&words, SRECT{-2, 1, 3, 9}, 0x80808080);
    // Bottom-up rows: canvas row 3 is the first row of memory.
    uint32_t first;
    std::memcpy(&first, words.memory.data(), 4);
    EXPECT_EQ(first, 0x80808080u);
    // Counts bytes, not pixels: four bytes of 0x80 are the one filled word, so its neighbours were
    // left alone.
    EXPECT_EQ(std::count(words.memory.begin(), words.memory.end(), 0x80), 4);
}

// Worker threads run inside the collector's heap and leave at once without one, which
// would leave every band on the caller. Declared before the pool, it outlives the workers.
struct HeapForWorkers {
    HeapForWorkers() {
        if (owned) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    }
    ~HeapForWorkers() {
        if (owned) Zunder::GCHeap::destroy();
    }
    // Decided once, before the constructor body runs. Asking again in the destructor would find
    // the heap just made, so the answer is kept: a heap that was already there is neither set up
    // again nor destroyed.
    const bool owned = !Zunder::GCHeap::instance();
};

// A pool made while it lives has the workers of a machine of `count` processors, however
// few processors the test run may use; the system's count comes back afterwards.
struct PoolProcessors {
    // The count is global and matters when the pool is constructed, so this object has to be
    // declared before the pool.
    explicit PoolProcessors(uint32_t count) { Zunder::setPlatformProcessorCount(count); }
    ~PoolProcessors() { Zunder::setPlatformProcessorCount(0); }
};

using BandedOperation =
    std::function<void(BitmapDataCore& destination, BitmapDataCore& source, BitmapDataCore& alpha)>;

// The jobs the pool's workers have run so far.
uint64_t jobsRunBy(const Zunder::BackgroundThreadManager& pool) {
    uint64_t jobs = 0;
    // Slots without a worker are null and are skipped. The counts add up over the life of the
    // pool, so a caller takes the difference of two readings.
    for (int32_t i = 0; i < Zunder::BackgroundThreadManager::kMaxWorkers; ++i)
        if (const Zunder::BackgroundThread* worker = pool.worker(i)) jobs += worker->jobsRun();
    return jobs;
}

// The destination's bytes after `apply` over random bitmaps from `seed`, with at most
// `workers` of `pool` taking bands; `bandsOnWorkers` gets the bands the workers ran.
std::vector<uint8_t> bytesAfter(Zunder::BackgroundThreadManager& pool, int32_t workers, uint32_t seed,
                                const BandedOperation& apply, uint64_t* bandsOnWorkers = nullptr) {
    // The operation has to finish all its bands before it returns, since the job count and the
    // pixels are read straight after it.
    TestHost host;
    host.workers = {&pool, workers};
    // The same seed and the same order of filling give every run identical inputs, so the results
    // can differ only through the worker limit.
    std::mt19937 random(seed);
    // The three sizes all differ, so the edges of destination, source and alpha cut the copy at
    // different places.
    BitmapDataCore destination(host, 311, 263, true, 0);
    BitmapDataCore source(host, 307, 269, true, 0);
    BitmapDataCore alpha(host, 301, 271, true, 0);
    for (BitmapDataCore* b : {&destination, &source, &alpha}) fillRandom(*b, random);
    const uint64_t before = jobsRunBy(pool);
    apply(destination, source, alpha);
    // Only jobs run between the two readings are counted. That equals the operation's bands
    // because nothing else in these tests uses the pool.
    if (bandsOnWorkers) *bandsOnWorkers = jobsRunBy(pool) - before;
    // Returns a copy, since the bitmap and its memory end with this function.
    return pixelsOf(destination);
}

// The same copies and colour transforms on the calling thread alone and cut into bands
// for the workers give the same bytes.
TEST(PixelBlocks, BandsGiveTheSameBytesForAnyWorkerCount) {
    // Destruction runs in reverse order: the pool goes first, then the lock it was given, then the
    // processor count and last the heap its workers ran in.
    const HeapForWorkers heap;
    const PoolProcessors processors(Zunder::BackgroundThreadManager::kMaxWorkers);
    Zunder::SpinLock acquisition;
    Zunder::BackgroundThreadManager pool(acquisition);
    auto run = [&](int32_t workers) {
        return bytesAfter(
            pool, workers, 7, [](BitmapDataCore& destination, BitmapDataCore& source, BitmapDataCore& alpha) {
                // The steps run on one destination, each on the result of the one before. This one
                // starts outside the source and above the destination, so clipping comes before
                // the cut into bands.
                destination.copyPixels(source, SRECT{-3, 305, 2, 268}, SPOINT{5, -1}, &alpha, SPOINT{1, 0},
                                       true);
                destination.copyPixels(source, SRECT{0, 300, 0, 260}, SPOINT{4, 2}, nullptr, SPOINT{}, false);
                // Copies the bitmap onto itself, shifted by (3, 7), so the areas read and written
                // overlap. A band that read rows another had already written would change the
                // bytes.
                destination.copyPixels(destination, SRECT{0, 290, 0, 250}, SPOINT{3, 7}, nullptr, SPOINT{},
                                       true);
                destination.colorTransform(SRECT{1, 310, 0, 262},
                                           makeTransform(200, 300, 128, 256, -20, 30, -5, 0));
                destination.colorTransform(SRECT{0, 311, 0, 263},
                                           makeTransform(100, 256, 256, 256, 0, 0, 0, 0));
            });
    };
    // With a limit of 0 the calling thread does all the work, which makes this the reference for
    // the other limits.
    const std::vector<uint8_t> alone = run(0);
    EXPECT_EQ(run(PixelBandWorkers::kMaxWorkers), alone);
    EXPECT_EQ(run(3), alone);
}

// Each banded operation gives the caller's own bytes with one worker and with the most a
// host may ask for (up to sixteen bands, as the pool allows). Noise is in the table so that
// cutting it into bands keeps its bytes.
TEST(PixelBlocks, EachOperationGivesTheSameBytesWithOneAndTheMostWorkers) {
    struct Case {
        const char* name;
        BandedOperation apply;
    };
    BitmapDataCore::PerlinNoiseOptions noise;
    noise.baseX = 37.5;
    noise.baseY = 21;
    noise.octaves = 3;
    noise.seed = 11;
    noise.stitch = true;
    noise.fractalNoise = true;
    noise.channelOptions =
        BitmapDataCore::kRedChannel | BitmapDataCore::kBlueChannel | BitmapDataCore::kAlphaChannel;
    noise.offsetsX = {3.5, -7};
    const Case cases[] = {
        {"copyPixels",
         [](BitmapDataCore& d, BitmapDataCore& s, BitmapDataCore& a) {
             d.copyPixels(s, SRECT{-3, 305, 2, 268}, SPOINT{5, -1}, &a, SPOINT{1, 0}, true);
         }},
        {"colorTransform",
         [](BitmapDataCore& d, BitmapDataCore&, BitmapDataCore&) {
             d.colorTransform(SRECT{1, 310, 0, 262}, makeTransform(200, 300, 128, 256, -20, 30, -5, 0));
         }},
        {"perlinNoise",
         [&](BitmapDataCore& d, BitmapDataCore&, BitmapDataCore&) {
             d.perlinNoise(SRECT{2, 309, 1, 260}, noise);
         }},
    };
    const HeapForWorkers heap;
    const PoolProcessors processors(Zunder::BackgroundThreadManager::kMaxWorkers);
    Zunder::SpinLock acquisition;
    Zunder::BackgroundThreadManager pool(acquisition);
    // The band counts below can't hold without workers. The test before this one needs no such
    // exit, as its bytes must agree either way.
    if (pool.disabled()) GTEST_SKIP() << "no background workers on a single processor";
    for (const Case& c : cases) {
        uint64_t bands = 0;
        const std::vector<uint8_t> alone = bytesAfter(pool, 0, 5, c.apply, &bands);
        EXPECT_EQ(bands, 0u) << c.name;
        EXPECT_EQ(bytesAfter(pool, 1, 5, c.apply, &bands), alone) << c.name;
        // A limit of one worker gives it exactly one band, and the caller works through the rest
        // itself.
        EXPECT_EQ(bands, 1u) << c.name;
        EXPECT_EQ(bytesAfter(pool, PixelBandWorkers::kMaxWorkers, 5, c.apply, &bands), alone) << c.name;
        // More than one band ran on the workers beside the caller's own.
        EXPECT_GT(bands, 1u) << c.name;
    }
}

// Writes seeded copies and colour transforms, each with its inputs and result, for the
// independent pixel model (bitmapdata_model.py), which runs this test with the folder
// in BITMAPDATA_MODEL_DIR and checks every result.
TEST(BitmapDataModel, WritesCasesForThePixelModel) {
    const char* folder = std::getenv("BITMAPDATA_MODEL_DIR");
    if (!folder) GTEST_SKIP() << "run by bitmapdata_model.py";
    TestHost host;
    // A fixed seed makes every run write the same cases. All sections draw from this one
    // generator, so adding or moving a draw changes every case after it.
    std::mt19937 random(2026);
    FILE* manifest = std::fopen((std::string(folder) + "/cases.txt").c_str(), "w");
    ASSERT_NE(manifest, nullptr);
    int caseNumber = 0;
    // Writes the raw stored bytes with no header; the size and format go in the manifest. It
    // returns the name so that it can be called inside the fprintf that needs it. A file that
    // can't be opened is recorded as a failure and the run goes on.
    auto save = [&](BitmapDataCore& bitmap, const std::string& name) {
        FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
        if (!file) {
            ADD_FAILURE() << "cannot write " << name;
            return name;
        }
        std::fwrite(pixelsOf(bitmap).data(), 1, pixelsOf(bitmap).size(), file);
        std::fclose(file);
        return name;
    };
    // Gives width, height and format as three fields in one string, with 2 for transparent and 1
    // for opaque.
    auto describe = [](BitmapDataCore& b) {
        return std::to_string(b.getWidth()) + " " + std::to_string(b.getHeight()) + " " +
               std::to_string(b.isTransparent() ? 2 : 1);
    };
    for (bool destinationTransparent : {true, false}) {
        for (bool sourceTransparent : {true, false}) {
            // 0 copies without an alpha bitmap, 1 with a transparent one and 2 with an opaque one.
            // For 0 the alpha bitmap is still made, filled and saved, so each copy case has the
            // same files and fields.
            for (int alphaUse : {0, 1, 2}) {
                for (bool merge : {true, false}) {
                    const std::string id = "c" + std::to_string(caseNumber++);
                    BitmapDataCore destination(host, 37, 23, destinationTransparent, 0);
                    BitmapDataCore source(host, 29, 31, sourceTransparent, 0);
                    BitmapDataCore alpha(host, 33, 19, alphaUse == 1, 0);
                    for (BitmapDataCore* b : {&destination, &source, &alpha}) fillRandom(*b, random);
                    // xmin runs from -4 to 4 and xmax from 20 to 31 on a source 29 wide, so the
                    // rectangle may stick out on either side. Braced lists are evaluated left to
                    // right, which keeps the order of the draws fixed.
                    const SRECT rect{int32_t(random() % 9) - 4, 20 + int32_t(random() % 12),
                                     int32_t(random() % 7) - 3, 25 + int32_t(random() % 9)};
                    const SPOINT point{int32_t(random() % 21) - 6, int32_t(random() % 15) - 5};
                    const SPOINT alphaPoint{int32_t(random() % 11) - 3, int32_t(random() % 7) - 2};
                    // The inputs must be saved before the copy, which changes the destination in
                    // place.
                    save(destination, id + ".before");
                    save(source, id + ".source");
                    save(alpha, id + ".alpha");
                    destination.copyPixels(source, rect, point, alphaUse ? &alpha : nullptr, alphaPoint,
                                           merge);
                    std::fprintf(manifest, "copy %s %s %s %s %s %d %d %d %d %d %d %d %d %d %d\n", id.c_str(),
                                 describe(destination).c_str(), describe(source).c_str(),
                                 describe(alpha).c_str(), save(destination, id + ".after").c_str(), rect.xmin,
                                 rect.xmax, rect.ymin, rect.ymax, point.x, point.y, alphaUse ? 1 : 0,
                                 alphaPoint.x, alphaPoint.y, merge ? 1 : 0);
                }
            }
        }
    }
    const ColorTransform transforms[] = {
        makeTransform(128, 256, 256, 256, 0, 0, 0, 0),    makeTransform(-40, 256, 256, 256, 0, 0, 0, 0),
        makeTransform(256, 300, 128, 0, 0, 10, -30, 255), makeTransform(200, 256, 256, 256, -60, 0, 0, 0),
        makeTransform(256, 256, 256, 256, 40, 0, 0, 0),   makeTransform(512, 77, 256, 1000, 10, -255, 5, -7),
    };
    for (bool transparent : {true, false}) {
        for (const ColorTransform& t : transforms) {
            const std::string id = "c" + std::to_string(caseNumber++);
            BitmapDataCore bitmap(host, 41, 17, transparent, 0);
            fillRandom(bitmap, random);
            const SRECT rect{int32_t(random() % 9) - 4, 30 + int32_t(random() % 15),
                             int32_t(random() % 5) - 2, 12 + int32_t(random() % 9)};
            save(bitmap, id + ".before");
            bitmap.colorTransform(rect, t);
            // The manifest lists the four multipliers and then the four offsets by index in
            // `pairs`. That order follows the channel constants, not the argument order of
            // makeTransform.
            const auto& p = t.pairs;
            std::fprintf(manifest, "transform %s %s %s %d %d %d %d %d %d %d %d %d %d %d %d\n", id.c_str(),
                         describe(bitmap).c_str(), save(bitmap, id + ".after").c_str(), rect.xmin, rect.xmax,
                         rect.ymin, rect.ymax, p[0].multiplier, p[1].multiplier, p[2].multiplier,
                         p[3].multiplier, p[0].offset, p[1].offset, p[2].offset, p[3].offset);
        }
    }
    // The channel operations: one line each of "operation id destination source after
    // rect point" and the operation's own numbers.
    std::vector<uint32_t> tables(1024);
    // Four palette tables of 256 words each, shared by all palette cases and written once at the
    // end.
    for (uint32_t& word : tables) word = random();
    for (bool destinationTransparent : {true, false}) {
        for (bool sourceTransparent : {true, false}) {
            // Operations 0 to 5 are the six threshold tests, 6 and 7 palette maps, 8 a merge and 9
            // a channel copy.
            for (int operation = 0; operation < 10; ++operation) {
                const std::string id = "c" + std::to_string(caseNumber++);
                BitmapDataCore destination(host, 23, 19, destinationTransparent, 0);
                BitmapDataCore source(host, 21, 25, sourceTransparent, 0);
                fillRandom(destination, random);
                fillRandom(source, random);
                const SRECT rect{int32_t(random() % 7) - 3, 14 + int32_t(random() % 10),
                                 int32_t(random() % 5) - 2, 17 + int32_t(random() % 9)};
                const SPOINT point{int32_t(random() % 11) - 4, int32_t(random() % 9) - 3};
                save(destination, id + ".before");
                save(source, id + ".source");
                std::string numbers;
                // Each number brings its own leading space, which is why the manifest format below
                // ends in "%d%s".
                auto add = [&](int64_t n) { numbers += " " + std::to_string(n); };
                const char* name = "";
                if (operation < 6) {
                    name = "threshold";
                    const uint32_t masks[] = {0xFFFFFFFF, 0xFF000000, 0x00FF00FF, 0x0000FF00};
                    const uint32_t mask = masks[random() % 4], against = random(), colour = 0x80402010;
                    const bool copySource = random() & 1;
                    const auto test = BitmapDataCore::ThresholdTest(operation);
                    // The call runs inside add, so the count of matching pixels is the first
                    // number on the line, ahead of the test's inputs.
                    add(destination.threshold(source, rect, point, against, colour, mask, test, copySource));
                    add(against), add(colour), add(mask), add(operation), add(copySource);
                } else if (operation < 8) {
                    name = "palette";
                    // Bit i says whether table i is given. Operation 6 passes none and so makes a
                    // plain copy, while 7 passes a random choice of the four; present = 5 gives
                    // tables 0 and 2.
                    const uint32_t present = operation == 6 ? 0 : random() & 15;
                    auto table = [&](int i) {
                        return present & (1u << i) ? tables.data() + 256 * i : nullptr;
                    };
                    destination.paletteMap(source, rect, point, table(0), table(1), table(2), table(3));
                    add(present);
                } else if (operation == 8) {
                    name = "merge";
                    // Weights run from 0 to 256 inclusive, hence the remainder by 257. Blue is
                    // fixed at 256 so that the full weight occurs in every merge case.
                    const uint32_t rm = random() % 257, gm = random() % 257, bm = 256, am = random() % 257;
                    destination.merge(source, rect, point, rm, gm, bm, am);
                    add(rm), add(gm), add(bm), add(am);
                } else {
                    name = "channel";
                    // The last entry has two bits set, which covers a value that is not a single
                    // channel.
                    const uint32_t channels[] = {1, 2, 4, 8, 3};
                    const uint32_t from = channels[random() % 5], to = channels[random() % 5];
                    destination.copyChannel(source, rect, point, from, to);
                    add(from), add(to);
                }
                std::fprintf(manifest, "%s %s %s %s %s %d %d %d %d %d %d%s\n", name, id.c_str(),
                             describe(destination).c_str(), describe(source).c_str(),
                             save(destination, id + ".after").c_str(), rect.xmin, rect.xmax, rect.ymin,
                             rect.ymax, point.x, point.y, numbers.c_str());
            }
            const std::string id = "c" + std::to_string(caseNumber++);
            BitmapDataCore a(host, 13, 11, destinationTransparent, 0), b(host, 13, 11, sourceTransparent, 0);
            fillRandom(a, random);
            // Both bitmaps have the same size, so b starts with a's exact bytes. The writes that
            // follow touch at most twenty pixels, fewer when positions repeat.
            pixelsOf(b) = pixelsOf(a);
            for (int i = 0; i < 20; ++i) b.setPixel32(random() % 13, random() % 11, random());
            const std::unique_ptr<BitmapDataCore> differences = BitmapDataCore::compare(a, b);
            // A null result has no file, and "-" stands in its field.
            std::fprintf(manifest, "compare %s %s %s %s %s %s\n", id.c_str(), describe(a).c_str(),
                         std::to_string(b.isTransparent() ? 2 : 1).c_str(), save(a, id + ".a").c_str(),
                         save(b, id + ".b").c_str(),
                         differences ? save(*differences, id + ".after").c_str() : "-");
        }
    }
    FILE* tableFile = std::fopen((std::string(folder) + "/tables").c_str(), "wb");
    ASSERT_NE(tableFile, nullptr);
    std::fwrite(tables.data(), 4, tables.size(), tableFile);
    std::fclose(tableFile);
    std::fclose(manifest);
}

}  // namespace
}  // namespace render
