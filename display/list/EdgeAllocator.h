#pragma once
// The player's store of edge records: every REdge of every display object's render
// cache comes from here and goes back here when the cache is freed. Records are carved
// from blocks of 256 and recycled through a free list; blocks live as long as the
// allocator, so a freed record costs nothing and a busy frame allocates no memory once
// the blocks are warm.

#include <cstddef>
#include <memory>
#include <vector>

#include "soft/raster/REdge.h"

namespace coreplayer {

class EdgeAllocator {
public:
    static constexpr size_t kEdgesPerBlock = 256;

    EdgeAllocator() = default;
    EdgeAllocator(const EdgeAllocator&) = delete;
    EdgeAllocator& operator=(const EdgeAllocator&) = delete;

    // A cleared record; null when memory runs out.
    render::REdge* allocate();
    void free(render::REdge* edge);
    // Every record of the chain linked through `next`.
    void freeChain(render::REdge* head);

private:
    std::vector<std::unique_ptr<render::REdge[]>> m_blocks;
    size_t m_usedInLastBlock = kEdgesPerBlock;
    render::REdge* m_freeList = nullptr;
};

}  // namespace coreplayer
