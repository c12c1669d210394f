#pragma once
// A collected object that only carries an atom table, for owners that call the table
// directly (domain environments, engine maps) and need no operations of their own on it.
// Its only virtual functions are the destructor, which destroys the table, and the
// tracer, which hands the table's array to the collector. An owner that needs
// per-entry behaviour (weak keys or values) uses HeapAtomHashtable instead.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCObject.h"
#include "vm/core/AtomHashtable.h"

namespace Quenvar {

class AtomTableHolder final : public Zunder::GCTraceableObject {
public:
    // The table starts with an array of `capacity` atoms, rounded as initialize does.
    AtomTableHolder(Zunder::GC* gc, uint32_t capacity);
    ~AtomTableHolder() override;
    AtomTableHolder(const AtomTableHolder&) = delete;
    AtomTableHolder& operator=(const AtomTableHolder&) = delete;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    AtomHashtable& table() { return m_table; }
    const AtomHashtable& table() const { return m_table; }

private:
    AtomHashtable m_table;
    // gcTrace names m_table's array, which traces the atoms.
};

}  // namespace Quenvar
