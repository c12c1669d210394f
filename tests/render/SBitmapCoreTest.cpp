/*
 * Exercises a bitmap's pixel buffer through allocation, locking, fetching, smoothed sampling,
 * release and rebuilding, together with the cache that purges buffers by age or by size. Bitmaps
 * tied to a cache come from decodedBitmap, whose cache item links the bitmap to a BitmapCache and
 * a CountingDecoder. A released buffer comes back through that decoder at the next lock, so the
 * decode count and the cache's byte totals show what happened. The cache and decoder are declared
 * ahead of the bitmaps that point to them, so they are destroyed later. The closing death test
 * overwrites guarded fields and expects the process to stop.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/vmpi/RandomBlock.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/BitmapCacheItems.h"
#include "render/bitmaps/BitmapDecodeService.h"
#include "render/bitmaps/FrameSource.h"
#include "render/bitmaps/SBitmapCore.h"

namespace render {
namespace {

// Guarded fields take their shadows from the random block, which a process fills
// before it writes any.
const bool kRandomBlockFilled = (Zunder::fillRandomBlock(), true);

// Decoding stand-in: "decodes" by allocating the bitmap's pixels again and writing its
// decode count into the first pixel.
struct CountingDecoder final : BitmapDecodeService {
    // Takes the format and size from the bitmap itself, so these must be set beforehand. When the
    // allocation is refused the count still rises, but nothing is written and the item is not
    // listed in the cache.
    void decodeNow(SBitmapCore& bitmap) override {
        ++decodes;
        if (bitmap.allocBits(bitmap.format.get(), bitmap.width.get(), bitmap.height.get(), nullptr, false,
                             false)) {
            std::memcpy(bitmap.bits.get(), &decodes, sizeof decodes);
            // Bitmaps without a cache item still get their pixels; they are just not registered
            // anywhere.
            if (bitmap.cacheItem) bitmap.cacheItem->addToCache();
        }
    }
    void buildMipLevel(SBitmapCore& level) override { decodeNow(level); }
    // Records the call and leaves the pixels alone. The level's width comes first in the record so
    // that a test can tell which level was asked for.
    void rebuildMipRect(SBitmapCore& level, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
        rebuilt.push_back({level.getWidth(), x0, y0, x1, y1});
    }
    uint32_t decodes = 0;
    std::vector<std::array<int32_t, 5>> rebuilt;  // level width and rectangle
};

// A bitmap whose pixels exist and are registered with `cache` as an image.
std::unique_ptr<SBitmapCore> decodedBitmap(BitmapCache& cache, CountingDecoder& decoder, int32_t w,
                                           int32_t h) {
    auto bitmap = std::make_unique<SBitmapCore>();
    bitmap->setFormat(SBitmapCore::kARGB32);
    bitmap->width = w;
    bitmap->height = h;
    // The item has to be in place before decodeNow runs, because that is where it is added to the
    // cache; the size and format set above are what the decoder allocates.
    bitmap->cacheItem = new ImageCacheItem(&cache, &decoder, bitmap.get());
    decoder.decodeNow(*bitmap);
    return bitmap;
}

// Suits the 32-bit formats, since x is scaled by 4 bytes. It writes straight through `bits`
// without a lock or a bounds check, so the bitmap must have a buffer, (x, y) must lie inside it,
// and state that a writing lock would reset stays as it was.
void storeWord(SBitmapCore& bitmap, int32_t x, int32_t y, uint32_t word) {
    std::memcpy(bitmap.bits.get() + y * bitmap.rowBytes.get() + 4 * x, &word, 4);
}

TEST(SBitmapCore, RowBytesFollowTheFormat) {
    struct Case {
        int32_t format, width;
        int64_t rowBytes;
    };
    // Rows are padded to whole 32-bit words. The first five widths are one pixel more than fills a
    // word: 33 pixels of 1 bit need 33 bits, hence two words or 8 bytes, and 3 pixels of 16 bits
    // need 6 bytes, also rounded to 8. The last two formats take 4 bytes a pixel, so 3 pixels give
    // 12 with no padding.
    const Case cases[] = {{0, 33, 8}, {1, 17, 8}, {2, 9, 8}, {3, 5, 8}, {4, 3, 8}, {5, 3, 12}, {6, 3, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(SBitmapCore::rowBytesFor(c.format, c.width), c.rowBytes) << c.format;
    SBitmapCore bitmap;
    // Five 32-bit pixels take 20 bytes, yet the row comes out at 32: with the fifth argument true,
    // rows get more padding than rowBytesFor's whole words.
    ASSERT_TRUE(bitmap.allocBits(SBitmapCore::kARGB32, 5, 2, nullptr, true, false));
    EXPECT_EQ(bitmap.rowBytes.get(), 32);
    bitmap.releaseBits(true);
}

TEST(SBitmapCore, BuffersOfTwoGigabytesOrNoneAreRefused) {
    SBitmapCore bitmap;
    // A row is 280,000 bytes, and 70,000 of them make 19.6 billion, which does not fit in 32 bits,
    // so the size check must work on a wider product.
    EXPECT_FALSE(bitmap.allocBits(SBitmapCore::kARGB32, 70000, 70000, nullptr, false, false));
    EXPECT_EQ(bitmap.bits.get(), nullptr);
    EXPECT_FALSE(bitmap.allocBits(SBitmapCore::kARGB32, 0, 10, nullptr, false, false));
    EXPECT_EQ(bitmap.fetch(0, 0), (RGBI{0, 0, 0, 255})) << "a bitmap with no size fetches opaque black";
    // An external bitmap has a size but no buffer of its own, so here success goes together with a
    // null `bits`.
    EXPECT_TRUE(bitmap.allocBits(SBitmapCore::kExternal, 4, 4, nullptr, false, false));
    EXPECT_EQ(bitmap.bits.get(), nullptr);
}

TEST(SBitmapCore, EachFormatFetchesThroughItsOwnPath) {
    // Element 0 holds the number of entries and the colours start at element 1, so colour i sits
    // at palette[1 + i]; 257 leaves room for the count and 256 colours.
    uint32_t palette[257] = {8};
    for (uint32_t i = 0; i < 8; ++i) palette[1 + i] = 0xFF000000u | (i * 0x10);
    // The one counted entry whose alpha is below 255. Each bitmap made with this palette is
    // expected to report itself transparent although both flags passed to allocBits are false.
    palette[1 + 7] = 0x80402010;
    struct Case {
        int32_t format;
        uint8_t firstByte;
        int32_t x;
        RGBI expected;
    };
    // The byte selects an index and the index a colour: 0x40 is 01000000, so pixel 1 has index 1
    // and blue 0x10; 0x0C is 00001100, so pixel 2 has index 3 and blue 0x30. The last two reach
    // entry 7, whose word 0x80402010 reads as blue 0x10, green 0x20, red 0x40, alpha 0x80.
    const Case cases[] = {
        {SBitmapCore::kIndexed1, 0x40, 1, RGBI{0x10, 0, 0, 255}},         // bit 6 is pixel 1
        {SBitmapCore::kIndexed2, 0x0C, 2, RGBI{0x30, 0, 0, 255}},         // third pair
        {SBitmapCore::kIndexed4, 0x70, 0, RGBI{0x10, 0x20, 0x40, 0x80}},  // high nibble first
        {SBitmapCore::kIndexed8, 0x07, 0, RGBI{0x10, 0x20, 0x40, 0x80}},  // entry 7 after the count
    };
    for (const Case& c : cases) {
        SBitmapCore bitmap;
        ASSERT_TRUE(bitmap.allocBits(c.format, 8, 2, palette, false, false));
        EXPECT_TRUE(bitmap.transparent);
        bitmap.bits.get()[0] = c.firstByte;
        bitmap.lockBits(false);
        EXPECT_EQ(bitmap.fetch(c.x, 0), c.expected) << c.format;
        bitmap.unlockBits();
    }
    SBitmapCore rgb;
    ASSERT_TRUE(rgb.allocBits(SBitmapCore::kRGB555, 2, 1, nullptr, false, false));
    // Red occupies bits 10 to 14. The expected 95 pins down how 5 bits widen to 8: multiplying by
    // 8 would give 96, and repeating the top bits would give 99.
    const uint16_t red12 = 12 << 10;
    std::memcpy(rgb.bits.get(), &red12, 2);
    rgb.lockBits(false);
    EXPECT_EQ(rgb.fetch(0, 0), (RGBI{0, 0, 95, 255}));
    rgb.unlockBits();
}

// A frame whose pixel at (x, y) is 0xFF000000 | x << 8 | y.
struct CoordinateFrame final : FrameSource {
    void attach() override { ++attached; }
    void detach() override { --attached; }
    // The column lands in the green byte and the row in the blue one, so a fetched colour reveals
    // the position that was asked for, as long as both stay below 256.
    void readPixel32(int32_t column, int32_t row, uint32_t& out) override {
        out = 0xFF000000u | uint32_t(column) << 8 | uint32_t(row);
    }
    int attached = 0;
};

TEST(SBitmapCore, ExternalPixelsComeFromTheFrameSourceAtClampedPositions) {
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.allocBits(SBitmapCore::kExternal, 4, 3, nullptr, false, false));
    EXPECT_EQ(bitmap.fetch(1, 1), RGBI{}) << "no source: transparent black";
    CoordinateFrame frame;
    bitmap.setFrameSource(&frame);
    // Setting the same source again must not attach it a second time, otherwise the single detach
    // at release would leave the count at 1.
    bitmap.setFrameSource(&frame);
    EXPECT_EQ(frame.attached, 1);
    // In a 4 x 3 bitmap (9, -2) clamps to column 3, row 0, which the frame answers with
    // 0xFF000300.
    EXPECT_EQ(bitmap.fetch(9, -2), RGBI::fromWord(0xFF000300));
    bitmap.releaseBits(false);
    EXPECT_EQ(frame.attached, 0);
    EXPECT_EQ(bitmap.frameSource, nullptr);
}

TEST(SBitmapCore, FetchesClampToTheBitmapUnlessItsBorderIsTransparent) {
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.allocBits(SBitmapCore::kARGB32, 4, 4, nullptr, false, false));
    storeWord(bitmap, 0, 3, 0xFF112233);
    // An interior pixel, so its partial alpha has no say in the border check; it is read back at
    // the end to show that positions inside are unaffected.
    storeWord(bitmap, 1, 1, 0x40102030);
    bitmap.lockBits(false);
    EXPECT_EQ(bitmap.fetch(-5, 7), RGBI::fromWord(0xFF112233));
    bitmap.unlockBits();
    bitmap.checkTransparentBorder();
    EXPECT_FALSE(bitmap.borderTransparent) << "(0, 3) is opaque";
    EXPECT_TRUE(bitmap.borderChecked);
    // With the corner cleared, no border pixel holds a stored colour. The other border pixels were
    // not written, so the expectation below also depends on allocBits handing out cleared memory.
    storeWord(bitmap, 0, 3, 0);
    bitmap.lockBits(true);  // writing invalidates the check
    EXPECT_FALSE(bitmap.borderChecked);
    bitmap.unlockBits();
    bitmap.checkTransparentBorder();
    EXPECT_TRUE(bitmap.borderTransparent);
    bitmap.lockBits(false);
    EXPECT_EQ(bitmap.fetch(-5, 7), RGBI{});
    EXPECT_EQ(bitmap.fetch(1, 1), RGBI::fromWord(0x40102030));
    bitmap.unlockBits();
}

TEST(SBitmapCore, PixelsAreReadOnlyWhileLocked) {
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.allocBits(SBitmapCore::kARGB32, 2, 2, nullptr, false, false));
    // The buffer exists at this point, but getBits answers null because nobody holds a lock.
    EXPECT_EQ(bitmap.getBits(), nullptr);
    bitmap.lockBits(false);
    // Locks are counted: two locks need two unlocks, and the locked pointer goes back to null with
    // the second.
    bitmap.lockBits(false);
    EXPECT_EQ(bitmap.getBits(), bitmap.bits.get());
    bitmap.unlockBits();
    EXPECT_NE(bitmap.getBits(), nullptr) << "still locked once";
    bitmap.unlockBits();
    EXPECT_EQ(bitmap.lockedBits.get(), nullptr);
}

TEST(SBitmapCore, ReleasedPixelsKeepTheSizeAndComeBackOnTheNextLock) {
    BitmapCache cache;
    CountingDecoder decoder;
    auto bitmap = decodedBitmap(cache, decoder, 3, 2);
    // 3 x 2 pixels of 4 bytes. The image category's own slot is checked further down and moves by
    // the same amount.
    EXPECT_EQ(cache.bytes[0], 24u);
    bitmap->releaseBits(false);
    EXPECT_EQ(bitmap->bits.get(), nullptr);
    EXPECT_EQ(bitmap->width.get(), 3);
    EXPECT_EQ(bitmap->height.get(), 2);
    EXPECT_EQ(bitmap->format.get(), SBitmapCore::kARGB32);
    EXPECT_EQ(cache.bytes[0], 0u);
    EXPECT_EQ(cache.newest, nullptr);
    // Locking a bitmap that has no pixels makes its cache item call the decoder. This is the
    // second decode, so the first pixel holds the word 2, and the bytes are counted again.
    bitmap->lockBits(false);
    ASSERT_NE(bitmap->getBits(), nullptr);
    EXPECT_EQ(decoder.decodes, 2u);
    EXPECT_EQ(bitmap->fetch(0, 0), RGBI::fromWord(2));
    EXPECT_EQ(cache.bytes[ImageCacheItem::kCategory], 24u);
    bitmap->unlockBits();
}

// Items are purged once they have gone unused for more than 300 ticks: an item stamped
// at clock c stays through the tick to c + 300 and goes at the tick to c + 301.
TEST(BitmapCache, TicksPurgeWhatHasNotBeenUsedForThreeHundredFrames) {
    BitmapCache cache;
    CountingDecoder decoder;
    auto old = decodedBitmap(cache, decoder, 2, 2);
    // Separates the two bitmaps by 150 ticks. The touches that follow give both the same stamp, so
    // the difference in age no longer counts.
    for (int i = 0; i < 150; ++i) cache.tick();
    auto touched = decodedBitmap(cache, decoder, 2, 2);
    cache.touch(old->cacheItem);
    cache.touch(touched->cacheItem);
    const uint32_t stamped = cache.clock;
    while (cache.clock < stamped + 300) cache.tick();
    EXPECT_NE(old->bits.get(), nullptr);
    EXPECT_NE(touched->bits.get(), nullptr);
    // Restamps one bitmap at the last tick at which both survive; the next tick then takes the
    // other one alone.
    cache.touch(touched->cacheItem);
    cache.tick();
    EXPECT_EQ(old->bits.get(), nullptr);
    EXPECT_NE(touched->bits.get(), nullptr);
    EXPECT_EQ(cache.oldest, touched->cacheItem);
    EXPECT_EQ(cache.counts[ImageCacheItem::kCategory], 1u);
}

TEST(BitmapCache, AWrappingClockPurgesEverythingPurgeable) {
    BitmapCache cache;
    CountingDecoder decoder;
    // Two ticks before the counter returns to 0. The second bitmap is one tick old when that
    // happens, so it goes because of the wrap and not because of the 300-tick limit.
    cache.clock = 0xFFFFFFFE;
    auto first = decodedBitmap(cache, decoder, 2, 2);
    cache.tick();
    auto second = decodedBitmap(cache, decoder, 2, 2);
    cache.tick();
    EXPECT_EQ(cache.clock, 0u);
    EXPECT_EQ(first->bits.get(), nullptr);
    EXPECT_EQ(second->bits.get(), nullptr);
    EXPECT_EQ(cache.bytes[0], 0u);
}

TEST(BitmapCache, PurgingBytesStopsOnceEnoughIsFreedAndSkipsLockedBitmaps) {
    BitmapCache cache;
    CountingDecoder decoder;
    auto locked = decodedBitmap(cache, decoder, 4, 4);  // 64 bytes, oldest
    auto small = decodedBitmap(cache, decoder, 2, 2);   // 16 bytes
    auto big = decodedBitmap(cache, decoder, 4, 2);     // 32 bytes
    locked->lockBits(false);
    // The oldest bitmap is locked and gets passed over, the next one frees 16 bytes, which covers
    // the 10 asked for, and the walk ends before the 32-byte one.
    EXPECT_EQ(cache.purgeBytes(10), 16u);
    EXPECT_EQ(small->bits.get(), nullptr);
    EXPECT_NE(big->bits.get(), nullptr);
    // Locking decodes the purged bitmap anew and lists it again, so the next purge finds 32 + 16 =
    // 48 bytes to free and returns that, not the 1000 requested.
    small->lockBits(false);  // rebuilt
    small->unlockBits();
    EXPECT_EQ(cache.purgeBytes(1000), 48u);
    EXPECT_NE(locked->bits.get(), nullptr);
    EXPECT_EQ(cache.purgeOlderThan(BitmapCache::kEverything), 0u);
    // 400 ticks is well past the age limit, yet a lock also protects against purging by age.
    for (int i = 0; i < 400; ++i) cache.tick();
    EXPECT_NE(locked->bits.get(), nullptr);
    EXPECT_EQ(cache.bytes[0], 64u);
    locked->unlockBits();
    EXPECT_EQ(cache.purgeOlderThan(BitmapCache::kEverything), 64u);
}

TEST(BitmapCache, AddingTwiceListsAnItemOnceAndRemovingAnUnlistedOneDoesNothing) {
    BitmapCache cache;
    CountingDecoder decoder;
    auto first = decodedBitmap(cache, decoder, 2, 2);
    auto second = decodedBitmap(cache, decoder, 2, 2);
    // Adding a listed item moves it to the newest end, which leaves the other as oldest; count and
    // bytes stay at two items of 16 bytes each.
    cache.add(first->cacheItem);
    EXPECT_EQ(cache.newest, first->cacheItem);
    EXPECT_EQ(cache.oldest, second->cacheItem);
    EXPECT_EQ(cache.counts[ImageCacheItem::kCategory], 2u);
    EXPECT_EQ(cache.bytes[0], 32u);
    EXPECT_EQ(cache.quiet, 0);
    // Refers to the same bitmap as a listed item but was not added itself, so removal has to go by
    // the item and not by its bitmap.
    ImageCacheItem stranger(&cache, &decoder, first.get());
    cache.remove(&stranger);
    EXPECT_EQ(cache.bytes[0], 32u);
    EXPECT_EQ(cache.newest, first->cacheItem);
}

TEST(BitmapCache, CategoriesReportUnderTheirTelemetryNames) {
    EXPECT_STREQ(BitmapCache::telemetryName(2), ".mem.bitmap.image");
    EXPECT_STREQ(BitmapCache::telemetryName(3), ".mem.bitmap.data");
    EXPECT_STREQ(BitmapCache::telemetryName(15), ".mem.script");
    EXPECT_STREQ(BitmapCache::telemetryName(17), ".mem.bitmap.source");
    // Categories without a name, and numbers out of range, yield an empty string and not null,
    // which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(BitmapCache::telemetryName(8), "");
    EXPECT_STREQ(BitmapCache::telemetryName(99), "");
}

TEST(SBitmapCore, HalfSizeLevelsExistOnlyForEvenSizes) {
    BitmapCache cache;
    CountingDecoder decoder;
    // One odd dimension is enough to rule out a level: the width is 3 although the height of 4 is
    // even.
    auto odd = decodedBitmap(cache, decoder, 3, 4);
    EXPECT_EQ(odd->getHalfSizeLevel(&cache, &decoder), nullptr);
    auto even = decodedBitmap(cache, decoder, 4, 4);
    SBitmapCore* level = even->getHalfSizeLevel(&cache, &decoder);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getWidth(), 2);
    EXPECT_EQ(level->getHeight(), 2);
    EXPECT_EQ(level->rowBytes.get(), 8);
    EXPECT_EQ(level->mipParent, even.get());
    EXPECT_EQ(level->cacheItem->getCategory(), MipLevelCacheItem::kCategory);
    EXPECT_EQ(level->bits.get(), nullptr) << "built on first use";
    // The level is made once and kept, so a repeated call returns the same pointer.
    EXPECT_EQ(even->getHalfSizeLevel(&cache, &decoder), level);
    level->lockBits(false);
    EXPECT_NE(level->getBits(), nullptr);
    level->unlockBits();
    EXPECT_EQ(cache.counts[MipLevelCacheItem::kCategory], 1u);
    // Each coordinate is halved with the fraction dropped, so (1, 1, 3, 3) becomes (0, 0, 1, 1) on
    // the level of width 2.
    even->propagateDirtyRect(&decoder, 1, 1, 3, 3);
    ASSERT_EQ(decoder.rebuilt.size(), 1u);
    EXPECT_EQ(decoder.rebuilt[0], (std::array<int32_t, 5>{2, 0, 0, 1, 1}));
}

TEST(SBitmapCore, SmoothedSamplingAveragesWhereTheFillShrinksTheBitmap) {
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.allocBits(SBitmapCore::kARGB32, 4, 1, nullptr, false, false));
    // The red values are 0, 100, 200 and 255, all opaque.
    const uint32_t reds[4] = {0xFF000000, 0xFF640000, 0xFFC80000, 0xFFFF0000};
    std::memcpy(bitmap.bits.get(), reds, sizeof reds);
    RGBI out;
    // Bilinear halfway between the first two pixels; at the last column the right
    // neighbour is the pixel itself.
    bitmap.sampleClamped(0x8000, 0, out, 0, 0x10000, 0, 0, 0x10000);
    // 0x8000 is one half in 16.16 fixed point, so red is (0 + 100) / 2 = 50.
    EXPECT_EQ(out, (RGBI{0, 0, 50, 255}));
    bitmap.sampleClamped(0x38000, 0, out, 0, 0x10000, 0, 0, 0x10000);
    EXPECT_EQ(out, (RGBI{0, 0, 255, 255}));
    // Halved: the first column weighs 254, the second 255, the third 0, and the
    // reciprocal of the total truncates.
    bitmap.sampleClamped(0, 0, out, 0, 0x20000, 0, 0, 0);
    // Red is (254 * 0 + 255 * 100) / 509, about 50.1. An exact division would give alpha 255; the
    // truncated reciprocal leaves 254.
    EXPECT_EQ(out, (RGBI{0, 0, 50, 254}));
}

TEST(SBitmapCore, SmoothedSamplingOfTransparentPixelsDependsOnTheBlendMode) {
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.allocBits(SBitmapCore::kARGB32, 4, 1, nullptr, false, false));
    // Blue 10 under alpha 0: a colour that cannot be seen but shows whether the sampler copied a
    // pixel or averaged.
    const uint32_t clear[4] = {0x0000000A, 0x0000000A, 0, 0};
    std::memcpy(bitmap.bits.get(), clear, sizeof clear);
    RGBI out;
    bitmap.sampleClamped(0, 0, out, 0, 0x20000, 0, 0, 0);
    EXPECT_EQ(out, (RGBI{10, 0, 0, 0})) << "nothing counted: the nearest pixel";
    bitmap.sampleClamped(0, 0, out, 1, 0x20000, 0, 0, 0);
    EXPECT_EQ(out, RGBI{}) << "counted, all transparent";
    SBitmapCore empty;
    empty.sampleClamped(0, 0, out, 0, 0, 0, 0, 0);
    EXPECT_EQ(out, (RGBI{0, 0, 0, 255}));
}

TEST(SBitmapCore, HandlesDeleteTheBitmapWithTheLastHolder) {
    BitmapCache cache;
    CountingDecoder decoder;
    // release() gives up the unique_ptr's ownership, since the handle deletes the bitmap and a
    // second owner would delete it twice.
    SBitmapCore* bitmap = decodedBitmap(cache, decoder, 2, 2).release();
    SBitmapCoreHandle* handle = SBitmapCoreHandle::create(bitmap);
    handle->holders = 3;
    // With this mark the pixels go as soon as one holder remains: 3 to 2 keeps them, 2 to 1 drops
    // them but keeps the bitmap object, and the last release deletes it. After that `bitmap` and
    // `handle` dangle, so just the cache is examined.
    markReleaseWhenUnshared(bitmap);
    SBitmapCoreHandle::release(handle, false);
    EXPECT_NE(bitmap->bits.get(), nullptr);
    SBitmapCoreHandle::release(handle, false);
    EXPECT_EQ(bitmap->bits.get(), nullptr) << "one holder left";
    SBitmapCoreHandle::release(handle, false);
    EXPECT_EQ(cache.newest, nullptr);
}

TEST(SBitmapCoreDeathTest, AGuardedFieldWhoseShadowDoesNotMatchStopsTheProcess) {
    struct Field {
        const char* name;
        std::function<void(SBitmapCore&)> corrupt;
        std::function<void(SBitmapCore&)> read;
    };
    // Copies the value over the start of the field object and bypasses its assignment operator, so
    // the shadow keeps describing the old value.
    auto overwrite = [](auto& field, auto value) {
        std::memcpy(static_cast<void*>(&field), &value, sizeof value);
    };
    // Each entry pairs a damaged field with an operation that reads it, because the mismatch is
    // noticed on reading and not at the moment of the overwrite.
    const Field fields[] = {
        {"width", [&](SBitmapCore& b) { overwrite(b.width, int32_t(1 << 20)); },
         [](SBitmapCore& b) { b.getWidth(); }},
        {"height", [&](SBitmapCore& b) { overwrite(b.height, int32_t(-1)); },
         [](SBitmapCore& b) { b.fetch(0, 0); }},
        {"rowBytes", [&](SBitmapCore& b) { overwrite(b.rowBytes, int32_t(4096)); },
         [](SBitmapCore& b) {
             b.lockBits(false);
             b.fetch(1, 1);
         }},
        {"bits", [&](SBitmapCore& b) { overwrite(b.bits, reinterpret_cast<uint8_t*>(16)); },
         [](SBitmapCore& b) { b.lockBits(false); }},
    };
    for (const Field& f : fields) {
        SBitmapCore bitmap;
        ASSERT_TRUE(bitmap.allocBits(SBitmapCore::kARGB32, 4, 4, nullptr, false, false));
        bitmap.lockBits(false);
        bitmap.unlockBits();
        bitmap.fetch(1, 1);  // the intact fields read without stopping
        // The statement runs in a child process, so the bitmap in this process stays intact and
        // can be destroyed normally. The empty pattern accepts whatever the dying process prints.
        EXPECT_DEATH(
            {
                f.corrupt(bitmap);
                f.read(bitmap);
            },
            "")
            << f.name;
    }
}

}  // namespace
}  // namespace render
