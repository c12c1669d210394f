/*
 * Builds a type's metadata table as one collected block, keeps its base and pool reachable, and
 * answers lookups by climbing from the type to its bases.
 */
#include "vm/abc/TraitsMetadata.h"

#include <new>

#include "base/memory/GC.h"
#include "vm/abc/PoolObject.h"

namespace Quenvar {

TraitsMetadata* TraitsMetadata::create(Zunder::GC* gc, TraitsMetadata* base, PoolObject* pool,
                                       Position typePosition, uint32_t slotCount, uint32_t methodCount) {
    // Nothing to destroy; the positions are block addresses, not collected pointers.
    void* memory =
        gc->allocExtra(sizeof(TraitsMetadata), sizeof(Position) * (size_t(slotCount) + methodCount),
                       Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCExactlyTraced);
    // The constructor does not touch the trailing positions; they start as null because the block
    // was allocated with kGCZero.
    return ::new (memory) TraitsMetadata(base, pool, typePosition, slotCount, methodCount);
}

bool TraitsMetadata::gcTrace(Zunder::GC* gc, size_t cursor) {
    QCachedItem::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_base);
    gc->traceObjectPointer(m_pool);
    return false;
}

TraitsMetadata::Position TraitsMetadata::getSlotMetadataPos(uint32_t index, PoolObject*& pool) const {
    // The climb ends at the first level too short for the index: with 5 slots here and 3 in the
    // base, index 4 is looked up here only.
    for (const TraitsMetadata* level = this; level && index < level->m_slotCount; level = level->m_base) {
        if (Position found = level->positions()[index]) {
            pool = level->m_pool;
            return found;
        }
    }
    pool = nullptr;
    return nullptr;
}

TraitsMetadata::Position TraitsMetadata::getMethodMetadataPos(uint32_t index, PoolObject*& pool) const {
    for (const TraitsMetadata* level = this; level && index < level->m_methodCount; level = level->m_base) {
        // Each level skips its own slot positions: with 3 slots, method 1 lies at entry 4.
        if (Position found = level->positions()[level->m_slotCount + index]) {
            pool = level->m_pool;
            return found;
        }
    }
    pool = nullptr;
    return nullptr;
}

}  // namespace Quenvar
