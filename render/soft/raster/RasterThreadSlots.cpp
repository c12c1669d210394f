/*
 * Creates a thread slot's allocators when the slot is first asked for, so an unused slot holds
 * none.
 */
#include "render/soft/raster/RasterThreadSlots.h"

#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"

namespace render {

namespace {

constexpr int32_t kRunsPerBlock = 282;
constexpr int32_t kActiveEdgesPerBlock = 819;
constexpr int32_t kTemporaryBlockBytes = 65536;
constexpr int32_t kMaxBlocks = 1024;

}  // namespace

RasterThreadSlots::SlotAllocators& RasterThreadSlots::allocatorsFor(int slot, int32_t aaScale) {
    SlotAllocators& allocators = m_slots[slot];
    // A run record holds one stack pointer per sub-row, so its size follows the scale. Replacing
    // the allocator destroys the old one: no run taken from it may still be in use.
    if (!allocators.runs || allocators.runScale != aaScale) {
        allocators.runs =
            std::make_unique<BlockAllocator>(RRun::recordSize(aaScale), kRunsPerBlock, kMaxBlocks);
        allocators.runScale = aaScale;
    }
    if (!allocators.activeEdges)
        allocators.activeEdges =
            std::make_unique<BlockAllocator>(sizeof(RActiveEdge), kActiveEdgesPerBlock, kMaxBlocks);
    // One-byte records make this arena count in bytes.
    if (!allocators.temporary)
        allocators.temporary = std::make_unique<BlockAllocator>(1, kTemporaryBlockBytes, kMaxBlocks);
    return allocators;
}

}  // namespace render
