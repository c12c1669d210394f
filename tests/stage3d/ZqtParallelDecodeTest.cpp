// ZQT decoding shared with a worker pool: tiled endpoint and texture images decoded by
// tile rows on the workers, and the DXT1 index stream unpacked beside the endpoint
// image, give the bytes of the calling thread alone; a broken tile row fails the
// decode and leaves every worker idle.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/SpinLock.h"
#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "stage3d/zqt/ZqtDecoder.h"
#include "tests/stage3d/ZqtTestStreams.h"
#include "tools/zqt/ZqtWriter.h"

namespace stage3d::paralleldecode {
namespace {

using zqttest::lzmaStream;
using zqtwriter::ZqtWriter;

constexpr int32_t kApplicationSwfVersion = 50;

std::vector<uint8_t> pattern(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 0x9E3779B9u + 1;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

std::vector<uint32_t> pixels(uint32_t width, uint32_t height, uint32_t seed, bool alpha = false) {
    const std::vector<uint8_t> bytes = pattern(size_t(width) * height * 4, seed);
    std::vector<uint32_t> words(size_t(width) * height);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    if (!alpha)
        for (uint32_t& word : words) word |= 0xFF000000u;
    return words;
}

std::vector<uint8_t> jxr(uint32_t width, uint32_t height, uint32_t seed, bool alpha = false) {
    return zqttest::jxrFile(width, height, pixels(width, height, seed, alpha), alpha);
}

std::vector<uint8_t> tiled(uint32_t width, uint32_t height, uint32_t seed, uint32_t tileColumns,
                           uint32_t tileRows, bool hardTiles = true) {
    return zqttest::tiledJxrFile(width, height, pixels(width, height, seed), tileColumns, tileRows,
                                 hardTiles);
}

// ETC2 colour sections of format 12 (mode codes) or, from version 3, format 2 (modes
// from the samples): one level of 4^log2 pixels whose colour image is `image`.
std::vector<uint8_t> etc2Texture(uint8_t code, uint8_t log2, const std::vector<uint8_t>& image) {
    const size_t n = size_t(1) << (2 * (log2 - 2));
    ZqtWriter writer({code, false, log2, log2, 1, 3});
    writer.absent(2).absent(3).absent(3);
    writer.subStream(lzmaStream(pattern(n, 1)));
    if (code == 12) writer.subStream(lzmaStream(pattern((n + 3) / 4, 2)));
    writer.subStream(lzmaStream(pattern(n * 4, 3))).subStream(image);
    return writer.bytes();
}

// Format 13 (alpha, mode codes): the ETC2 RGBA colour image is `image`.
std::vector<uint8_t> etc2AlphaTexture(uint8_t log2, const std::vector<uint8_t>& image) {
    const size_t n = size_t(1) << (2 * (log2 - 2));
    ZqtWriter writer({13, false, log2, log2, 1, 3});
    writer.absent(4).absent(3).absent(3);
    writer.subStream(lzmaStream(pattern(n, 4))).subStream(lzmaStream(pattern(n * 6, 5))).absent();
    writer.subStream(lzmaStream(pattern(n, 6)))
        .subStream(lzmaStream(pattern((n + 3) / 4, 7)))
        .subStream(lzmaStream(pattern(n * 4, 8)))
        .subStream(image);
    return writer.bytes();
}

struct Fixture {
    std::string name;
    std::vector<uint8_t> bytes;
    // The workers must have run jobs for it.
    bool usesWorkers;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> all;
    // The blocks the section and decoder tests decode: raw families, coded LZMA fields
    // with small untiled endpoint images, a mip chain and a cube of uncompressed images.
    ZqtWriter raw({3, false, 3, 3, 1, -1});
    raw.subStream(pattern(32, 1)).subStream(pattern(32, 2)).subStream(pattern(32, 3));
    all.push_back({"raw families", raw.bytes(), false});
    ZqtWriter rawAlpha({11, false, 3, 3, 1, 3});
    rawAlpha.subStream(pattern(64, 4))
        .subStream(pattern(32, 5))
        .subStream(pattern(64, 6))
        .subStream(pattern(64, 7));
    all.push_back({"raw alpha, version 3", rawAlpha.bytes(), false});
    ZqtWriter fields({2, false, 3, 3, 1, -1});
    fields.subStream(lzmaStream(pattern(16, 8))).absent();
    fields.subStream(lzmaStream(pattern(4, 9))).subStream(lzmaStream(pattern(16, 10))).absent();
    fields.subStream(lzmaStream(pattern(4, 11))).subStream(lzmaStream(pattern(16, 12))).absent();
    all.push_back({"LZMA fields of each family", fields.bytes(), true});
    ZqtWriter empty({2, false, 3, 3, 1, -1});
    empty.absent(2).absent(3).absent(3);
    all.push_back({"every sub-stream absent", empty.bytes(), false});
    all.push_back({"format 12, untiled image", etc2Texture(12, 3, jxr(2, 4, 13)), false});
    all.push_back({"format 2 version 3, untiled image", etc2Texture(2, 3, jxr(2, 4, 14)), false});
    all.push_back({"format 13, untiled image", etc2AlphaTexture(3, jxr(2, 4, 15)), false});
    ZqtWriter chain({1, false, 3, 2, 3, 2});
    chain.subStream(jxr(8, 4, 16, true)).subStream(jxr(4, 2, 17, true)).subStream(jxr(2, 1, 18, true));
    all.push_back({"RGBA mip chain", chain.bytes(), false});
    ZqtWriter rgb({0, false, 2, 1, 2, -1});
    rgb.subStream(jxr(4, 2, 19)).subStream(jxr(1, 1, 20));
    all.push_back({"RGB levels", rgb.bytes(), false});
    ZqtWriter cube({9, true, 2, 2, 1, 0});
    for (int face = 0; face < 6; ++face) cube.subStream(pattern(32, uint32_t(face)));
    all.push_back({"raw 5:6:5 cube", cube.bytes(), false});

    // Tiled images with several tile rows: 256 x 256 levels (64 x 128 colour images of
    // 8 macroblock rows), and an uncompressed 256 x 256 image in 16 tile rows.
    all.push_back({"format 12, 8 tile rows", etc2Texture(12, 8, tiled(64, 128, 21, 1, 8)), true});
    all.push_back({"format 12, 2 x 5 tiles", etc2Texture(12, 8, tiled(64, 128, 22, 2, 5)), true});
    all.push_back({"format 2 version 3, 8 tile rows", etc2Texture(2, 8, tiled(64, 128, 23, 1, 8)), true});
    all.push_back({"format 13, 8 tile rows", etc2AlphaTexture(8, tiled(64, 128, 24, 1, 8)), true});
    all.push_back({"format 13, 7 uneven tile rows", etc2AlphaTexture(8, tiled(64, 128, 25, 1, 7)), true});
    all.push_back({"format 12, frequency order",
                   etc2Texture(12, 8, zqttest::tiledJxrFile(64, 128, pixels(64, 128, 31), 1, 8, true, true)),
                   true});
    all.push_back({"format 12, narrower image", etc2Texture(12, 8, tiled(63, 128, 26, 1, 8)), true});
    all.push_back(
        {"format 12, 3 tile rows (one per batch)", etc2Texture(12, 8, tiled(64, 128, 32, 1, 3)), false});
    all.push_back({"format 13, 2 tile rows", etc2AlphaTexture(8, tiled(64, 128, 33, 1, 2)), true});
    all.push_back({"format 12, soft tiles", etc2Texture(12, 8, tiled(64, 128, 27, 1, 8, false)), false});
    ZqtWriter tall({0, false, 4, 9, 1, -1});
    tall.subStream(tiled(16, 512, 28, 1, 17));
    all.push_back({"RGB in 17 tile rows", tall.bytes(), false});
    ZqtWriter big({0, false, 8, 8, 1, -1});
    big.subStream(tiled(256, 256, 29, 2, 16));
    all.push_back({"RGB 256 x 256, 16 tile rows", big.bytes(), true});
    return all;
}

class ZqtParallelDecode : public ::testing::Test {
protected:
    void SetUp() override {
        if (pool.disabled()) GTEST_SKIP() << "no worker pool on this machine";
    }

    uint64_t jobsRunByPool() const {
        uint64_t jobs = 0;
        for (int32_t i = 0; i < Zunder::BackgroundThreadManager::kMaxWorkers; ++i)
            if (const Zunder::BackgroundThread* worker = pool.worker(i)) jobs += worker->jobsRun();
        return jobs;
    }
    bool everyWorkerIdle() const {
        for (int32_t i = 0; i < Zunder::BackgroundThreadManager::kMaxWorkers; ++i)
            if (const Zunder::BackgroundThread* worker = pool.worker(i))
                if (worker->isBusy() || !worker->isAvailable()) return false;
        return true;
    }

    // The workers' threads run in the heap's entry frames. The pool has the workers of a
    // machine of sixteen processors, however few the run may use; the system's count
    // comes back once the pool is gone.
    struct PoolWorld {
        bool ownHeap = Zunder::GCHeap::instance() == nullptr;
        PoolWorld() {
            if (ownHeap) Zunder::GCHeap::init(Zunder::GCHeapConfig());
            Zunder::setPlatformProcessorCount(Zunder::BackgroundThreadManager::kMaxWorkers);
        }
        ~PoolWorld() {
            Zunder::setPlatformProcessorCount(0);
            if (ownHeap) Zunder::GCHeap::destroy();
        }
    } world;
    Zunder::SpinLock acquisition;
    Zunder::BackgroundThreadManager pool{acquisition};
};

constexpr ZqtTarget kTargets[] = {ZqtTarget::Dxt,         ZqtTarget::Pvrtc,     ZqtTarget::Etc1,
                                  ZqtTarget::Etc2,        ZqtTarget::Rgba,      ZqtTarget::DxtToRgba,
                                  ZqtTarget::PvrtcToRgba, ZqtTarget::Etc1ToRgba};

TEST_F(ZqtParallelDecode, EveryFixtureGivesTheSameBytesWithWorkers) {
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        ASSERT_FALSE(fixture.bytes.empty());
        uint64_t jobs = 0;
        bool anyDecoded = false;
        for (ZqtTarget target : kTargets) {
            SCOPED_TRACE(int(target));
            ZqtDecoder serial(kApplicationSwfVersion, fixture.bytes.data(), fixture.bytes.size(), true, 0);
            ZqtDecoder shared(kApplicationSwfVersion, fixture.bytes.data(), fixture.bytes.size(), true, 0);
            shared.useWorkers(&pool);
            const bool decoded = serial.decode(target);
            const uint64_t before = jobsRunByPool();
            ASSERT_EQ(shared.decode(target), decoded);
            jobs += jobsRunByPool() - before;
            EXPECT_TRUE(everyWorkerIdle());
            if (!decoded) continue;
            anyDecoded = true;
            ASSERT_EQ(shared.outputSize(), serial.outputSize());
            EXPECT_EQ(std::memcmp(shared.output(), serial.output(), size_t(serial.outputSize())), 0);
            for (uint32_t level = 0; level < serial.levelCount(); ++level)
                EXPECT_EQ(shared.levelEmpty(level), serial.levelEmpty(level)) << level;
        }
        EXPECT_TRUE(anyDecoded);
        EXPECT_EQ(jobs > 0, fixture.usesWorkers) << jobs << " jobs";
    }
}

// A tiled frequency-order image whose last tile row lost its highpass packets: the
// codestream ends before the last tile's highpass packet starts.
std::vector<uint8_t> imageWithBrokenLastTileRow(uint32_t seed) {
    std::vector<uint8_t> image = zqttest::tiledJxrFile(64, 128, pixels(64, 128, seed), 1, 8, true, true);
    auto container = codecs::jpegxr::JxrContainer::create();
    if (image.empty() || container->parse(image.data(), int32_t(image.size())) != 0) return {};
    const uint32_t offset = container->getImageOffset(0);
    codecs::jpegxr::JxrCodec::Owned codec(codecs::jpegxr::JxrCodec::create());
    codec->setContainerInfo(1, 64, 128, 0, container->getImageBandPresence(0), 0, 0);
    if (codec->decodeImage(image.data() + offset, uint32_t(image.size() - offset), 0) != 0 ||
        codec->indexEntryCount != 8 * 4)
        return {};
    // Entries count from the end of the header, so the cut falls before the packet.
    image.resize(offset + size_t(codec->indexTable[7 * 4 + 2]));
    return image;
}

TEST_F(ZqtParallelDecode, ABrokenTileRowFailsTheWholeDecodeAndNoJobOutlivesIt) {
    for (uint8_t code : {uint8_t(12), uint8_t(13)}) {
        SCOPED_TRACE(int(code));
        const std::vector<uint8_t> image = imageWithBrokenLastTileRow(30);
        ASSERT_FALSE(image.empty());
        const std::vector<uint8_t> data = code == 12 ? etc2Texture(12, 8, image) : etc2AlphaTexture(8, image);
        ZqtDecoder serial(kApplicationSwfVersion, data.data(), data.size(), true, 0);
        EXPECT_FALSE(serial.decode(ZqtTarget::Etc2));
        ZqtDecoder shared(kApplicationSwfVersion, data.data(), data.size(), true, 0);
        shared.useWorkers(&pool);
        const uint64_t before = jobsRunByPool();
        EXPECT_FALSE(shared.decode(ZqtTarget::Etc2));
        EXPECT_GT(jobsRunByPool(), before);
        EXPECT_TRUE(everyWorkerIdle());
        // The same decoder decodes intact data afterwards.
        const std::vector<uint8_t> intact = etc2Texture(12, 8, tiled(64, 128, 30, 1, 8));
        ZqtDecoder again(kApplicationSwfVersion, intact.data(), intact.size(), true, 0);
        again.useWorkers(&pool);
        EXPECT_TRUE(again.decode(ZqtTarget::Etc2));
    }
}

TEST_F(ZqtParallelDecode, ABrokenDxt1IndexStreamFailsAfterItsJobEnded) {
    // The index stream cut short of its properties, and one with impossible ones.
    for (const std::vector<uint8_t>& indices :
         {std::vector<uint8_t>{0x5D, 0, 0}, std::vector<uint8_t>{0xFF, 0, 0, 1, 0, 1, 2, 3, 4}}) {
        ZqtWriter writer({2, false, 6, 6, 1, -1});
        writer.subStream(indices).absent().absent(3).absent(3);
        const std::vector<uint8_t> data = writer.bytes();
        ZqtDecoder shared(kApplicationSwfVersion, data.data(), data.size(), true, 0);
        shared.useWorkers(&pool);
        EXPECT_FALSE(shared.decode(ZqtTarget::Dxt));
        EXPECT_TRUE(everyWorkerIdle());
    }
}

}  // namespace
}  // namespace stage3d::paralleldecode
