/*
 * Forwards lookups, changes, iteration and tracing to the embedded AtomHashtable, which the
 * constructor initializes and the destructor destroys.
 */
#include "vm/core/HeapAtomHashtable.h"

#include "base/memory/GC.h"

namespace Quenvar {

static_assert(sizeof(HeapAtomHashtable) == 24);

HeapAtomHashtable::HeapAtomHashtable(Zunder::GC* gc, uint32_t capacity) {
    m_table.initialize(gc, capacity);
}

HeapAtomHashtable::~HeapAtomHashtable() {
    m_table.destroy();
}

// The table is traced in one call, so the cursor is ignored and the result asks for no further
// step.
bool HeapAtomHashtable::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    m_table.gcTrace(gc);
    return false;
}

uint32_t HeapAtomHashtable::next(uint32_t index) {
    return m_table.nextIndex(index);
}

bool HeapAtomHashtable::add(Atom key, Atom value, ErrorThrower* toplevel) {
    return m_table.add(key, value, toplevel);
}

Atom HeapAtomHashtable::get(Atom key) {
    return m_table.get(key);
}

Atom HeapAtomHashtable::remove(Atom key) {
    return m_table.remove(key);
}

bool HeapAtomHashtable::contains(Atom key) {
    return m_table.contains(key);
}

// An array of 16 atoms adds 128 bytes to the object's own size.
size_t HeapAtomHashtable::bytesUsed() const {
    return Zunder::GC::sizeOf(this) + 8 * size_t(m_table.arrayAtoms());
}

}  // namespace Quenvar
