#include "soft/raster/RasterGlobals.h"

#include <algorithm>
#include <atomic>

#include "platform/PlatformProcessor.h"
#include "soft/raster/REdge.h"
#include "soft/raster/RasterContext.h"

namespace coreplayer {

namespace {

constexpr int32_t kRunsPerBlock = 282;
constexpr int32_t kActiveEdgesPerBlock = 819;
constexpr int32_t kTemporaryBlockBytes = 65536;
constexpr int32_t kMaxBlocks = 1024;

}  // namespace

int renderingThreadCount() {
    return int(std::min<uint32_t>(Zunder::platformProcessorCount(), RasterGlobals::kMaxRenderingThreads));
}

RasterGlobals::RasterGlobals(Zunder::BackgroundThreadManager* threads) : m_threads(threads) {}

RasterGlobals::~RasterGlobals() = default;

void RasterGlobals::buildTables() {
    reciprocal24[0] = 0;
    reciprocalFloat[0] = 0;
    for (int i = 1; i < 513; ++i) {
        reciprocal24[i] = 0x1000000u / uint32_t(i);
        reciprocalFloat[i] = 1.0f / float(i);
    }
    reciprocalAlpha[0] = 0;
    for (int i = 1; i < 256; ++i) reciprocalAlpha[i] = 0xFF00u / uint32_t(i);
    m_tablesBuilt = true;
}

RasterGlobals::SlotAllocators& RasterGlobals::allocatorsFor(int slot, int32_t aaScale) {
    SlotAllocators& allocators = m_slots[slot];
    if (!allocators.runs || allocators.runScale != aaScale) {
        allocators.runs = std::make_unique<BlockAllocator>(RRun::recordSize(aaScale), kRunsPerBlock, kMaxBlocks);
        allocators.runScale = aaScale;
    }
    if (!allocators.activeEdges)
        allocators.activeEdges = std::make_unique<BlockAllocator>(sizeof(RActiveEdge), kActiveEdgesPerBlock, kMaxBlocks);
    if (!allocators.temporary) allocators.temporary = std::make_unique<BlockAllocator>(1, kTemporaryBlockBytes, kMaxBlocks);
    return allocators;
}

}  // namespace coreplayer
