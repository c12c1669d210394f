#pragma once
// Where the metadata of a type's slots and methods lies in its block: one position of a
// metadata list per slot index and per method index, 0 where there is none. Indices are
// shared along the base chain, so an index the type itself gives no metadata is looked
// up in the base's metadata, whose positions belong to the base's pool.
//
// A type holds its metadata weakly and the core's metadata cache keeps recent ones
// alive; metadata that was collected is read again from the block.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/core/QCache.h"

namespace Quenvar {

class PoolObject;

class TraitsMetadata final : public QCachedItem {
public:
    using Position = const uint8_t*;

    // Every position starts as none.
    static TraitsMetadata* create(Zunder::GC* gc, TraitsMetadata* base, PoolObject* pool,
                                  Position typePosition, uint32_t slotCount, uint32_t methodCount);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    TraitsMetadata* base() const { return m_base; }
    PoolObject* pool() const { return m_pool; }
    uint32_t slotCount() const { return m_slotCount; }
    uint32_t methodCount() const { return m_methodCount; }
    // The type's own metadata list, or null.
    Position typeMetadataPosition() const { return m_typePosition; }

    // The position of the metadata list of a slot or method, climbing to the bases;
    // `pool` becomes the pool the position belongs to. Null (and `pool` null) when none.
    Position getSlotMetadataPos(uint32_t index, PoolObject*& pool) const;
    Position getMethodMetadataPos(uint32_t index, PoolObject*& pool) const;

    void setSlotMetadataPos(uint32_t index, Position position) { positions()[index] = position; }
    void setMethodMetadataPos(uint32_t index, Position position) {
        positions()[m_slotCount + index] = position;
    }

private:
    TraitsMetadata(TraitsMetadata* base, PoolObject* pool, Position typePosition, uint32_t slotCount,
                   uint32_t methodCount)
        : m_base(base),
          m_pool(pool),
          m_slotCount(slotCount),
          m_methodCount(methodCount),
          m_typePosition(typePosition) {}
    Position* positions() { return reinterpret_cast<Position*>(this + 1); }
    const Position* positions() const { return reinterpret_cast<const Position*>(this + 1); }

    Zunder::GCMember<TraitsMetadata> m_base;
    Zunder::GCMember<PoolObject> m_pool;
    uint32_t m_slotCount;
    uint32_t m_methodCount;
    Position m_typePosition;
    // gcTrace names the cache link, m_base and m_pool; the positions (block addresses,
    // slots first, then methods) follow the object.
};

}  // namespace Quenvar
