#include "vm/core/WeakKeyAtomHashtable.h"

#include "base/memory/GC.h"
#include "base/memory/GCWeakRef.h"

namespace Quenvar {

namespace {

bool isHeldWeakly(Atom key) {
    return isPointerAtom(key) && key > kAtomTagMask;
}

Atom weakKeyOf(Atom key) {
    void* object = atomPtr(key);
    return reinterpret_cast<Atom>(Zunder::GC::gcOf(object)->getWeakRef(object)) | kAtomTagDouble;
}

bool hasClearedKey(Atom key, Atom /*value*/) {
    return isDoubleAtom(key) && static_cast<const Zunder::GCWeakRef*>(atomPtr(key))->peek() == nullptr;
}

}  // namespace

Atom WeakKeyAtomHashtable::lookupKey(Atom key) {
    if (!isHeldWeakly(key)) return key;
    if (!(Zunder::GC::stateOf(atomPtr(key)) & Zunder::kGCHasWeakRef)) return 0;
    return weakKeyOf(key);
}

uint32_t WeakKeyAtomHashtable::next(uint32_t index) {
    for (;;) {
        const uint32_t found = m_table.nextIndex(index);
        if (found == 0 || !hasClearedKey(m_table.keyAt(found), 0)) return found;
        // The cache still holds this index, so the walk goes on from the deleted slot.
        m_table.removeAt(found);
        index = found;
    }
}

bool WeakKeyAtomHashtable::add(Atom key, Atom value, ErrorThrower* toplevel) {
    const Atom stored = isHeldWeakly(key) ? weakKeyOf(key) : key;
    if (!m_table.contains(stored) && m_table.growsOnNextNewKey()) m_table.removeEntriesWhere(hasClearedKey);
    return m_table.add(stored, value, toplevel);
}

Atom WeakKeyAtomHashtable::get(Atom key) {
    return m_table.get(lookupKey(key));
}

Atom WeakKeyAtomHashtable::remove(Atom key) {
    return m_table.remove(lookupKey(key));
}

bool WeakKeyAtomHashtable::contains(Atom key) {
    return m_table.contains(lookupKey(key));
}

}  // namespace Quenvar
