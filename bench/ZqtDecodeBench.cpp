// Decoding one 2048x2048 ZQT texture of format 12 for the ETC2 family (LZMA fields and
// a lossless 512x1024 colour image in 16 hard tile rows, then an empty second level) on the calling thread
// alone against the same decode sharing its tile rows with a pool of 16 workers. Before timing, both outputs
// are checked to be the same bytes. Wall time is compared.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/SpinLock.h"
#include "bench/RatioReporter.h"
#include "stage3d/zqt/ZqtDecoder.h"
#include "tests/stage3d/ZqtTestStreams.h"
#include "tools/zqt/ZqtWriter.h"

namespace {

constexpr uint8_t kLog2Side = 11;
constexpr uint32_t kImageColumns = 512, kImageRows = 1024, kTileRows = 16;

std::vector<uint8_t> s_texture;
Zunder::BackgroundThreadManager* s_pool = nullptr;

// Block fields as an encoder leaves them: few distinct values, so that they pack well.
std::vector<uint8_t> bytesOf(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t((state >> 30) * 0x55);
    }
    return bytes;
}

std::vector<uint8_t> makeTexture() {
    std::vector<uint32_t> pixels(size_t(kImageColumns) * kImageRows);
    for (uint32_t y = 0; y < kImageRows; ++y)
        for (uint32_t x = 0; x < kImageColumns; ++x)
            pixels[size_t(y) * kImageColumns + x] =
                0xFF000000u | ((x * 3 + y) & 0xFF) << 16 | ((x ^ y) & 0xFF) << 8 | ((x * y / 7) & 0xFF);
    const std::vector<uint8_t> image = zqttest::tiledJxrFile(kImageColumns, kImageRows, pixels, 1, kTileRows);
    if (image.empty()) return {};
    const size_t blocks = size_t(kImageColumns) * (kImageRows / 2);
    // Sides of 2048 need a second level, which is left empty here.
    zqtwriter::ZqtWriter writer({12, false, kLog2Side, kLog2Side, 2, 3});
    writer.absent(2).absent(3).absent(3);
    writer.subStream(zqttest::lzmaStream(bytesOf(blocks, 1)))
        .subStream(zqttest::lzmaStream(bytesOf((blocks + 3) / 4, 2)))
        .subStream(zqttest::lzmaStream(bytesOf(blocks * 4, 3)))
        .subStream(image);
    writer.absent(2).absent(3).absent(3).absent(4);
    return writer.bytes();
}

std::vector<uint8_t> decoded(Zunder::BackgroundThreadManager* pool) {
    stage3d::ZqtDecoder decoder(50, s_texture.data(), s_texture.size(), true, 3);
    decoder.useWorkers(pool);
    if (!decoder.decode(stage3d::ZqtTarget::Etc2)) return {};
    return std::vector<uint8_t>(decoder.output(), decoder.output() + decoder.outputSize());
}

bool decodeOnce(Zunder::BackgroundThreadManager* pool) {
    stage3d::ZqtDecoder decoder(50, s_texture.data(), s_texture.size(), true, 3);
    decoder.useWorkers(pool);
    return decoder.decode(stage3d::ZqtTarget::Etc2);
}

void serial(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decodeOnce(nullptr));
}

void parallel(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decodeOnce(s_pool));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The workers' threads run in the heap's entry frames.
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    Zunder::setPlatformProcessorCount(Zunder::BackgroundThreadManager::kMaxWorkers);
    bool checked = false;
    {
        Zunder::SpinLock acquisition;
        Zunder::BackgroundThreadManager pool(acquisition);
        s_pool = &pool;
        s_texture = makeTexture();
        std::printf("checks: the 2048x2048 texture decodes to the same bytes with the pool as without\n");
        const std::vector<uint8_t> alone = decoded(nullptr);
        checked = !s_texture.empty() && !pool.disabled() && !alone.empty() && decoded(&pool) == alone;
        if (checked) {
            benchmark::RegisterBenchmark("ZqtDecoder/serial", serial)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("ZqtDecoder/tileRows", parallel)->Unit(benchmark::kMillisecond);
            bench::RatioReporter reporter(bench::RatioReporter::Clock::kWall);
            reporter.addPair("tile rows on 16 workers / one thread, 2048x2048 format 12",
                             "ZqtDecoder/tileRows", "ZqtDecoder/serial");
            benchmark::RunSpecifiedBenchmarks(&reporter);
        } else {
            std::printf("check failed: the decodes differ, or one of them failed\n");
        }
        s_pool = nullptr;
    }
    Zunder::setPlatformProcessorCount(0);
    benchmark::Shutdown();
    Zunder::GCHeap::destroy();
    return checked ? 0 : 1;
}
