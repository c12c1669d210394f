#pragma once
// An open-addressing table from interned names to 64-bit values, for accessor tables,
// bound-variable names and registered classes. Capacity is a power of two (at least
// 2). An entry's name is 0 when empty and 1 when deleted; probes follow the names'
// sequence (NameProbeSequence.h). `used` counts entries ever filled, deleted ones
// included; the table grows before a set when 5 x (used + 1) >= 4 x capacity: double,
// or the same size when 5 or more entries are deleted.
//
// The entries live in a conservatively scanned collected array, so names and values
// that are collected pointers stay alive through it; the table's holder traces the
// array itself.

#include <cstdint>

#include "base/memory/GC.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace Zunder {
class GC;
class StringRep16;
}  // namespace Zunder

namespace avm1 {

class ScriptNameTable;

class ScriptNameHashTable {
public:
    struct Entry {
        uintptr_t name;  // 0 empty, 1 deleted
        uint64_t value;
    };
    class Entries;

    ScriptNameHashTable(Zunder::GC* gc, uint32_t capacity);

    bool set(const ScriptNameTable& names, Zunder::StringRep16* name, uint64_t value, bool caseSensitive);
    bool lookup(const ScriptNameTable& names, Zunder::StringRep16* name, uint64_t& value,
                bool caseSensitive) const;
    bool remove(const ScriptNameTable& names, Zunder::StringRep16* name, bool caseSensitive);
    // The entry a probe for the name stops at: the name's own or the empty one.
    Entry* findSlot(const ScriptNameTable& names, Zunder::StringRep16* name, bool caseSensitive) const;

    uint32_t capacity() const { return m_capacity; }
    uint32_t used() const { return m_used; }
    uint32_t deleted() const { return m_deleted; }
    // Calls `visit(value)` for every live entry in slot order.
    template <class Visit>
    void forEachValue(Visit&& visit) const;

    void trace(Zunder::GC* gc) const { gc->traceObjectPointer(m_entries); }

private:
    void grow(const ScriptNameTable& names);

    Zunder::GCMember<Entries> m_entries;
    uint32_t m_capacity = 0;
    uint32_t m_used = 0;
    uint32_t m_deleted = 0;
};

class ScriptNameHashTable::Entries : public Zunder::GCObject {
public:
    static Entries* create(Zunder::GC* gc, uint32_t capacity);
    Entry* at(uint32_t index) { return reinterpret_cast<Entry*>(this + 1) + index; }
    const Entry* at(uint32_t index) const { return reinterpret_cast<const Entry*>(this + 1) + index; }
    uint64_t padding = 0;
};

template <class Visit>
void ScriptNameHashTable::forEachValue(Visit&& visit) const {
    for (uint32_t i = 0; i < m_capacity; ++i) {
        const Entry* entry = m_entries->at(i);
        if (entry->name > 1) visit(entry->value);
    }
}

// A collected holder of one table whose values are collected pointers (accessor
// records).
class HeapScriptNameHashTable : public Zunder::GCTraceableObject {
public:
    HeapScriptNameHashTable(Zunder::GC* gc, uint32_t capacity) : table(gc, capacity) {}
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        table.trace(gc);
        return false;
    }
    ScriptNameHashTable table;
};

}  // namespace avm1
