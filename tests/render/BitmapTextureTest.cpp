/*
 * Checks how a bitmap picks, fills, reuses and invalidates its GPU textures, using a fake GPU that
 * only writes down the calls it gets. The fake also hands the bitmap its cache and decoder, so
 * binding a smaller level runs without a real decoder or device. Log entries name a texture by its
 * bitmap's width, which tells the levels of one bitmap apart. Tests steer the outcome through the
 * fake's plain fields and compare the whole log, so an extra or reordered call fails too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/BitmapCacheItems.h"
#include "render/bitmaps/BitmapDecodeService.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/context/GpuSurface.h"

namespace render {
namespace {

// Levels are "decoded" by allocating their pixels.
struct AllocatingDecoder final : BitmapDecodeService {
    // Format and size must already be set on the bitmap, since the allocation reads them back from
    // it. No pixel values are written, so tests can check sizes and calls but not colours.
    void decodeNow(SBitmapCore& bitmap) override {
        bitmap.allocBits(bitmap.format.get(), bitmap.width.get(), bitmap.height.get(), nullptr, false, false);
    }
    void buildMipLevel(SBitmapCore& level) override { decodeNow(level); }
    void rebuildMipRect(SBitmapCore&, int32_t, int32_t, int32_t, int32_t) override {}
};

// A GPU whose textures log what is asked of them; textures narrower than
// `smallestWidth` cannot be created.
struct RecordingGpu final : GPURenderInterface {
    struct Texture final : GpuSurface {
        Texture(RecordingGpu& gpu, SBitmapCore* bitmap) : gpu(gpu), bitmap(bitmap) {}
        // Textures come from `new` in makeTexture, so they must live on the heap and end through
        // this call.
        void destroy() override { delete this; }
        void releaseFor(GPURenderInterface*, int32_t) override {}
        void willModify(GPURenderInterface*) override { gpu.log.push_back("modify " + name()); }
        void releaseMemory(GPURenderInterface*, int32_t) override {}
        int32_t query(int32_t a, int32_t b) override { return a + b; }
        uint32_t canUpdateInPlace(GPURenderInterface*) override { return gpu.updatesInPlace; }
        void discard(GPURenderInterface*) override { gpu.log.push_back("discard " + name()); }
        bool isCurrent() override { return current; }
        // Only the width decides, and a refusal logs nothing: levels that fail leave no trace in
        // the expected logs.
        bool create(int32_t width, int32_t height) override { return width >= gpu.smallestWidth; }
        bool upload(GPURenderInterface*, int32_t, int32_t, int32_t width, int32_t height,
                    const uint8_t* pixels, int32_t, int32_t textureFormat, const uint32_t*) override {
            gpu.log.push_back("upload " + std::to_string(width) + "x" + std::to_string(height) + " format " +
                              std::to_string(textureFormat));
            // Nothing in the fake clears this again; willModify and discard only log.
            current = pixels != nullptr;
            return current;
        }
        bool bind(GPURenderInterface*, int32_t, int32_t) override {
            gpu.log.push_back("bind " + name());
            return true;
        }
        std::string name() const { return std::to_string(bitmap->getWidth()); }

        // Textures refer back to the GPU, so each test declares it before its bitmaps: locals die
        // in reverse order and the GPU outlives them.
        RecordingGpu& gpu;
        SBitmapCore* bitmap;
        bool current = false;
    };

    void bitmapLeaves(SBitmapCore*) override {}
    void registerBitmap(SBitmapCore*) override { ++registered; }
    GpuSurface* makeTexture(SBitmapCore* bitmap) override { return new Texture(*this, bitmap); }
    uint32_t textureFlagsForFormat(int32_t textureFormat) override {
        return 0x20 | uint32_t(textureFormat) << 8;
    }
    BitmapCache* bitmapCache() override { return &cache; }
    BitmapDecodeService* bitmapDecoder() override { return &decoder; }

    BitmapCache cache;
    AllocatingDecoder decoder;
    std::vector<std::string> log;
    int32_t smallestWidth = 1;
    uint32_t updatesInPlace = 1;
    int registered = 0;
};

std::unique_ptr<SBitmapCore> bitmapOf(int32_t w, int32_t h) {
    auto bitmap = std::make_unique<SBitmapCore>();
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
    EXPECT_TRUE(bitmap->allocBits(SBitmapCore::kARGB32, w, h, nullptr, false, false));
    return bitmap;
}

TEST(BitmapTexture, BindingDrawsTheSmallerLevelAskedFor) {
    RecordingGpu gpu;
    auto bitmap = bitmapOf(8, 8);
    // Level 1 of 8x8 is 4x4; the full-size bitmap must get no texture of its own.
    ASSERT_TRUE(bitmap->bindTexture(&gpu, 0, 1, 0));
    EXPECT_EQ(gpu.log, (std::vector<std::string>{"upload 4x4 format 11", "bind 4"}));
    ASSERT_NE(bitmap->mipChild, nullptr);
    EXPECT_NE(bitmap->mipChild->gpuTexture, nullptr);
    EXPECT_EQ(bitmap->gpuTexture, nullptr);
    gpu.log.clear();
    ASSERT_TRUE(bitmap->bindTexture(&gpu, 0, 1, 0));
    EXPECT_EQ(gpu.log, (std::vector<std::string>{"bind 4"})) << "a current texture is not uploaded again";
    EXPECT_EQ(gpu.registered, 1);
}

TEST(BitmapTexture, AFailedLevelFallsBackToTheFullSizeDown) {
    RecordingGpu gpu;
    gpu.smallestWidth = 8;
    auto bitmap = bitmapOf(8, 8);
    // Level 2 would be 2 wide and level 1 is 4 wide, both under the limit of 8, so only the full
    // size can be created.
    ASSERT_TRUE(bitmap->bindTexture(&gpu, 0, 2, 0));
    EXPECT_EQ(gpu.log, (std::vector<std::string>{"upload 8x8 format 11", "bind 8"}));
    // Now even the full size, 4 wide, is refused, leaving nothing to bind.
    gpu.smallestWidth = 100;
    auto big = bitmapOf(4, 4);
    EXPECT_FALSE(big->bindTexture(&gpu, 0, 0, 0));
}

TEST(BitmapTexture, FlagsAddMipLevelsForEvenSizesAndTransparency) {
    RecordingGpu gpu;
    auto even = bitmapOf(4, 2);
    EXPECT_EQ(even->textureFlags(&gpu), 0x20u | 11 << 8);
    auto odd = bitmapOf(3, 2);
    // The fake offers 0x20 for every format, so its absence here comes from the bitmap's odd
    // width.
    EXPECT_EQ(odd->textureFlags(&gpu), 11u << 8);
    odd->noMipLevels = 1;
    odd->transparent = 1;
    EXPECT_EQ(odd->textureFlags(&gpu), 0x20u | 11 << 8 | 0x4);
}

TEST(BitmapTexture, StaleTexturesAreUpdatedInPlaceOrDiscarded) {
    RecordingGpu gpu;
    auto bitmap = bitmapOf(4, 4);
    EXPECT_EQ(bitmap->textureQuery(2, 3), 0);
    ASSERT_TRUE(bitmap->bindTexture(&gpu, 0, 0, 0));
    // The second bind gives the 2-wide level a texture too, so both levels have one to go stale.
    ASSERT_TRUE(bitmap->bindTexture(&gpu, 0, 1, 0));
    EXPECT_EQ(bitmap->textureQuery(2, 3), 5);
    gpu.log.clear();
    bitmap->markTexturesStale();
    // The log is not cleared between the rounds: answer 1 yields the modify pair, answer 2 the
    // discard pair, each with the full size first.
    gpu.updatesInPlace = 2;
    bitmap->markTexturesStale();
    EXPECT_EQ(gpu.log, (std::vector<std::string>{"modify 4", "modify 2", "discard 4", "discard 2"}));
}

}  // namespace
}  // namespace render
