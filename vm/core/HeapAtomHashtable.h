#pragma once
// An atom table of its own: a collected object holding one AtomHashtable, for owners
// that keep the table apart from themselves (dictionaries, engine maps). Its virtual
// operations let the weak-key and weak-value variants change how entries are stored.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCObject.h"
#include "vm/core/AtomHashtable.h"

namespace Quenvar {

class HeapAtomHashtable : public Zunder::GCTraceableObject {
public:
    HeapAtomHashtable(Zunder::GC* gc, uint32_t capacity);
    ~HeapAtomHashtable() override;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    virtual uint32_t next(uint32_t index);
    virtual bool add(Atom key, Atom value, ErrorThrower* toplevel = nullptr);
    virtual Atom get(Atom key);
    virtual Atom remove(Atom key);
    virtual bool contains(Atom key);
    virtual bool weakKeys() const { return false; }
    virtual bool weakValues() const { return false; }
    // The object plus 8 bytes per atom of the array.
    virtual size_t bytesUsed() const;

    AtomHashtable& table() { return m_table; }
    const AtomHashtable& table() const { return m_table; }

protected:
    AtomHashtable m_table;
    // gcTrace names m_table's array, which traces the atoms.
};

}  // namespace Quenvar
