/*
 * Stores record and pool pairs inline in one collected block, searched front to back; the block
 * cannot grow in place, so a full one is replaced by a copy twice as large.
 */
#include "vm/abc/RecordPoolTable.h"

#include <new>

#include "base/memory/GC.h"

namespace Quenvar {

RecordPoolTable* RecordPoolTable::create(Zunder::GC* gc, uint32_t capacity) {
    if (capacity < 1) capacity = 1;
    // The class itself already holds one entry, so the default capacity of 8 adds room for 7 more.
    void* memory = gc->alloc(
        sizeof(RecordPoolTable) + (capacity - 1) * sizeof(Entry),
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    return ::new (memory) RecordPoolTable(capacity);
}

bool RecordPoolTable::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    for (uint32_t i = 0; i < m_count; ++i) gc->traceObjectPointer(m_entries[i].pool);
    return false;
}

PoolObject* RecordPoolTable::find(const CompiledBlockRecord* record) const {
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_entries[i].record == record) return m_entries[i].pool;
    return nullptr;
}

RecordPoolTable* RecordPoolTable::add(const CompiledBlockRecord* record, PoolObject* pool) {
    RecordPoolTable* table = this;
    // The full table is left as it was, so a caller still holding it would miss the new pair.
    if (m_count == m_capacity) {
        table = create(Zunder::GC::gcOf(this), m_capacity * 2);
        for (uint32_t i = 0; i < m_count; ++i) {
            table->m_entries[i].record = m_entries[i].record;
            table->m_entries[i].pool = m_entries[i].pool;
        }
        table->m_count = m_count;
    }
    Entry& entry = table->m_entries[table->m_count++];
    entry.record = record;
    entry.pool = pool;
    return table;
}

}  // namespace Quenvar
