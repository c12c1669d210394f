#pragma once
// The rendering threads a paint may use and the scan allocators of each thread slot
// (slot 0 the main thread, slot n the rendering thread n - 1): run records, active
// edge records and a temporary arena for per-thread fill copies. Allocators are
// rewound after each pixel row or paint, never freed in between. The player keeps one
// of these for all its rasterizer contexts.

#include <cstdint>
#include <memory>

#include "render/soft/raster/BlockAllocator.h"

namespace Zunder {
class BackgroundThreadManager;
}

namespace render {

class RasterThreadSlots {
public:
    static constexpr int kMaxRenderingThreads = 15;
    static constexpr int kThreadSlots = kMaxRenderingThreads + 1;

    struct SlotAllocators {
        std::unique_ptr<BlockAllocator> runs;
        std::unique_ptr<BlockAllocator> activeEdges;
        std::unique_ptr<BlockAllocator> temporary;
        int32_t runScale = 0;
    };

    // Without a pool every paint runs on the calling thread alone.
    explicit RasterThreadSlots(Zunder::BackgroundThreadManager* threads = nullptr) : m_threads(threads) {}

    Zunder::BackgroundThreadManager* threads() const { return m_threads; }
    // Between paints the pool may change; null keeps the next paints on their caller.
    void useThreads(Zunder::BackgroundThreadManager* threads) { m_threads = threads; }
    // The slot's allocators, the run allocator rebuilt when the scale changed.
    SlotAllocators& allocatorsFor(int slot, int32_t aaScale);

private:
    Zunder::BackgroundThreadManager* m_threads;
    SlotAllocators m_slots[kThreadSlots];
};

}  // namespace render
