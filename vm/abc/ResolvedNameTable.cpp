/*
 * Places multinames directly behind the table object in one collected block, constructs them empty
 * and traces them in bounded steps.
 */
#include "vm/abc/ResolvedNameTable.h"

#include <algorithm>
#include <new>

#include "base/memory/GC.h"

namespace Quenvar {

ResolvedNameTable* ResolvedNameTable::create(Zunder::GC* gc, uint32_t count) {
    void* memory = gc->allocExtra(
        sizeof(ResolvedNameTable), sizeof(Multiname) * size_t(count),
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    return ::new (memory) ResolvedNameTable(count);
}

ResolvedNameTable::ResolvedNameTable(uint32_t count) : m_count(count) {
    // The entries are raw memory past the object, so each must be constructed before set or
    // gcTrace touches it.
    for (uint32_t i = 0; i < count; ++i) ::new (&entries()[i]) Multiname();
}

ResolvedNameTable::~ResolvedNameTable() {
    if (m_finalizer) m_finalizer(this);
}

void ResolvedNameTable::clearEntries(ResolvedNameTable* table) {
    for (uint32_t i = 0; i < table->m_count; ++i) table->entries()[i].clear();
}

bool ResolvedNameTable::gcTrace(Zunder::GC* gc, size_t cursor) {
    // With 600 entries, cursors 0 and 1 return true for another step, and cursor 2 covers 500 to
    // 599 and returns false.
    const size_t start = size_t(kTraceChunk) * cursor;
    if (start >= m_count) return false;
    const size_t end = std::min<size_t>(start + kTraceChunk, m_count);
    for (size_t i = start; i < end; ++i) entries()[i].gcTrace(gc);
    return end < m_count;
}

}  // namespace Quenvar
