#pragma once
// The pools a core made from compiled-script records, one per record. Every movie and
// domain of the core that names a record shares its pool, and compiled code of a record
// finds the pool it runs against here. The table belongs to one core, so cores on other
// threads never touch it; it keeps its pools alive for the core's lifetime.

#include <cstdint>

#include "base/memory/GCMember.h"

namespace Quenvar {

struct CompiledBlockRecord;
class PoolObject;

class RecordPoolTable : public Zunder::GCTraceableObject {
public:
    static RecordPoolTable* create(Zunder::GC* gc, uint32_t capacity = 8);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }
    PoolObject* find(const CompiledBlockRecord* record) const;
    // The table to keep: this one, or a larger copy when this one is full.
    RecordPoolTable* add(const CompiledBlockRecord* record, PoolObject* pool);

private:
    struct Entry {
        const CompiledBlockRecord* record;
        Zunder::GCMember<PoolObject> pool;
    };

    explicit RecordPoolTable(uint32_t capacity) : m_capacity(capacity) {}
    static void* operator new(size_t, void* memory) { return memory; }

    uint32_t m_count = 0;
    uint32_t m_capacity;
    Entry m_entries[1];
    // gcTrace names every entry's pool; the records are linked into the program, and
    // the entries follow the object.
};

}  // namespace Quenvar
