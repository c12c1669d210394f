#include "vm/core/WeakValueAtomHashtable.h"

#include "base/memory/GC.h"
#include "base/memory/GCWeakRef.h"
#include "vm/core/String.h"

namespace Quenvar {

namespace {

bool isWeaklyHeldValue(Atom value) {
    return (isObjectAtom(value) || isStringAtom(value) || isDoubleAtom(value)) && value > kAtomTagMask;
}

bool isWeakValue(Atom value) {
    return isDoubleAtom(value) && value > kAtomTagMask;
}

const Zunder::GCWeakRef* weakRefOf(Atom value) {
    return static_cast<const Zunder::GCWeakRef*>(atomPtr(value));
}

bool hasClearedValue(Atom /*key*/, Atom value) {
    return isWeakValue(value) && weakRefOf(value)->peek() == nullptr;
}

// Double boxes are the only referents outside reference-counted blocks; among counted
// referents the strings answer their own atom and every other one is a script object.
Atom atomOfReferent(void* referent) {
    if (!Zunder::headerOfPage(referent)->referenceCounted)
        return reinterpret_cast<Atom>(referent) | kAtomTagDouble;
    if (auto* string = dynamic_cast<const String*>(static_cast<const Zunder::RCObject*>(referent)))
        return string->toAtom();
    return reinterpret_cast<Atom>(referent) | kAtomTagObject;
}

}  // namespace

bool WeakValueAtomHashtable::add(Atom key, Atom value, ErrorThrower* toplevel) {
    Atom stored = value;
    if (isWeaklyHeldValue(value)) {
        void* referent = atomPtr(value);
        stored = reinterpret_cast<Atom>(Zunder::GC::gcOf(referent)->getWeakRef(referent)) | kAtomTagDouble;
    }
    if (!m_table.contains(key) && m_table.growsOnNextNewKey()) m_table.removeEntriesWhere(hasClearedValue);
    return m_table.add(key, stored, toplevel);
}

Atom WeakValueAtomHashtable::get(Atom key) {
    const Atom stored = m_table.get(key);
    if (!isWeakValue(stored)) return stored;
    void* referent = weakRefOf(stored)->get();
    if (!referent) {
        m_table.remove(key);
        return kUndefinedAtom;
    }
    return atomOfReferent(referent);
}

Atom WeakValueAtomHashtable::remove(Atom key) {
    const Atom stored = m_table.remove(key);
    if (!isWeakValue(stored)) return stored;
    void* referent = weakRefOf(stored)->get();
    return referent ? atomOfReferent(referent) : kUndefinedAtom;
}

}  // namespace Quenvar
