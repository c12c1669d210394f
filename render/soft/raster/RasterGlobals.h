#pragma once
// What every RasterContext of the process shares: the reciprocal tables of the edge
// steppers, the pool of background workers that paint bands, and the scan allocators
// of each thread slot (slot 0 the main thread, slot n the rendering thread n - 1).
// The tables are built once, by the first context, and only read afterwards.

#include <cstdint>
#include <memory>

#include "soft/raster/BlockAllocator.h"

namespace Zunder {
class BackgroundThreadManager;
}

namespace coreplayer {

class RasterGlobals {
public:
    static constexpr int kMaxRenderingThreads = 15;
    static constexpr int kThreadSlots = kMaxRenderingThreads + 1;

    // The scan allocators of one thread slot.
    struct SlotAllocators {
        std::unique_ptr<BlockAllocator> runs;
        std::unique_ptr<BlockAllocator> activeEdges;
        std::unique_ptr<BlockAllocator> temporary;
        int32_t runScale = 0;
    };

    // Without a pool every paint runs on the calling thread alone.
    explicit RasterGlobals(Zunder::BackgroundThreadManager* threads = nullptr);
    ~RasterGlobals();

    void buildTables();
    bool tablesBuilt() const { return m_tablesBuilt; }
    Zunder::BackgroundThreadManager* threads() const { return m_threads; }
    // The slot's allocators, the run allocator rebuilt when the scale changed.
    SlotAllocators& allocatorsFor(int slot, int32_t aaScale);

    uint32_t reciprocal24[513];
    float reciprocalFloat[513];
    uint32_t reciprocalAlpha[256];

private:
    Zunder::BackgroundThreadManager* m_threads;
    bool m_tablesBuilt = false;
    SlotAllocators m_slots[kThreadSlots];
};

// How many rendering threads a paint may use: min(processors, 15). It sizes the
// per-thread slots of every colour.
int renderingThreadCount();

}  // namespace coreplayer
