#pragma once
// The strings of one pool by string index. An entry whose value lies inside its pool's
// string section is the address of the string's length prefix in the block, not yet
// made a string; any other value is an interned string, made permanent, which the
// table traces. Entries change from raw to string once and never back. Entry 0 is the
// core's empty string.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace Quenvar {

class PoolObject;
class String;

class PoolStringTable final : public Zunder::GCTraceableObject {
public:
    // `count` entries (at least one), all 0.
    static PoolStringTable* create(Zunder::GC* gc, PoolObject* pool, uint32_t count);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t count() const { return m_count; }
    uintptr_t entry(uint32_t index) const { return entries()[index]; }
    // Whether the entry is still a position in the block.
    bool isRaw(uint32_t index) const;
    void setRaw(uint32_t index, const uint8_t* lengthPrefix) { entries()[index] = uintptr_t(lengthPrefix); }
    void setString(uint32_t index, String* string);
    String* stringAt(uint32_t index) const { return reinterpret_cast<String*>(entries()[index]); }
    // Every entry becomes 0.
    void clear();

private:
    PoolStringTable(PoolObject* pool, uint32_t count) : m_pool(pool), m_count(count) {}
    uintptr_t* entries() { return reinterpret_cast<uintptr_t*>(this + 1); }
    const uintptr_t* entries() const { return reinterpret_cast<const uintptr_t*>(this + 1); }

    Zunder::GCMember<PoolObject> m_pool;
    uint32_t m_count;
    // gcTrace names m_pool and every entry that is a string; the entries follow the
    // object.
};

}  // namespace Quenvar
