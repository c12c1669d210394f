#pragma once
// The decoded multinames of one pool, by multiname index (index 0 unused), so that
// compiled code reads a decoded name with one load. Each entry owns counted references
// to its name and namespace, stored through the barriers; when the table dies its
// finalizer procedure (when one is set) empties every entry.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCObject.h"
#include "vm/core/Multiname.h"

namespace Quenvar {

class ResolvedNameTable final : public Zunder::GCTraceableObject {
public:
    using Finalizer = void (*)(ResolvedNameTable* table);
    static constexpr uint32_t kTraceChunk = 250;

    // `count` empty entries.
    static ResolvedNameTable* create(Zunder::GC* gc, uint32_t count);
    ~ResolvedNameTable() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t count() const { return m_count; }
    const Multiname& at(uint32_t index) const { return entries()[index]; }
    void set(uint32_t index, const Multiname& name) { entries()[index].setMultiname(name, this); }
    void setFinalizer(Finalizer finalizer) { m_finalizer = finalizer; }
    // The finalizer pools install: copies an empty multiname over every entry.
    static void clearEntries(ResolvedNameTable* table);

private:
    explicit ResolvedNameTable(uint32_t count);
    Multiname* entries() { return reinterpret_cast<Multiname*>(this + 1); }
    const Multiname* entries() const { return reinterpret_cast<const Multiname*>(this + 1); }

    uint32_t m_count;
    Finalizer m_finalizer = nullptr;
    // gcTrace names each entry's name and namespace, 250 entries per step; the entries
    // follow the object.
};

}  // namespace Quenvar
