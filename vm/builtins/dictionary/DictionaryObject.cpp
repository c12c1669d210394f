#include "vm/builtins/dictionary/DictionaryObject.h"

#include "base/memory/GC.h"
#include "base/memory/GCWeakRef.h"
#include "vm/abc/Traits.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/WeakKeyAtomHashtable.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

DictionaryObject::DictionaryObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

HeapAtomHashtable** DictionaryObject::tablePlace() {
    return reinterpret_cast<HeapAtomHashtable**>(reinterpret_cast<char*>(this) +
                                                 traits()->dynamicTableOffset());
}

void DictionaryObject::init(bool weakKeys) {
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    HeapAtomHashtable* table = weakKeys ? new (gc) WeakKeyAtomHashtable(gc, kInitialCapacity)
                                        : new (gc) HeapAtomHashtable(gc, kInitialCapacity);
    Zunder::GC::writeBarrier(gc, this, tablePlace(), table);
}

HeapAtomHashtable* DictionaryObject::heapTable() {
    getTable();
    return *tablePlace();
}

Atom DictionaryObject::getAtomProperty(Atom name) {
    if (!isObjectKey(name)) return ScriptObject::getAtomProperty(name);
    return heapTable()->get(name);
}

void DictionaryObject::setAtomProperty(Atom name, Atom value) {
    if (!isObjectKey(name)) return ScriptObject::setAtomProperty(name, value);
    heapTable()->add(name, value, toplevel());
}

bool DictionaryObject::deleteAtomProperty(Atom name) {
    if (!isObjectKey(name)) return ScriptObject::deleteAtomProperty(name);
    heapTable()->remove(name);
    return true;
}

bool DictionaryObject::hasAtomProperty(Atom name) {
    if (!isObjectKey(name)) return ScriptObject::hasAtomProperty(name);
    return heapTable()->contains(name);
}

int DictionaryObject::nextNameIndex(int index) {
    return int(heapTable()->next(uint32_t(index)));
}

// A weakly held key is its object while that lives and undefined once it was collected.
Atom DictionaryObject::nextName(int index) {
    HeapAtomHashtable* table = heapTable();
    const Atom key = table->table().keyAt(uint32_t(index));
    if (key < 5) return kNullStringAtom;
    if (!table->weakKeys() || !isDoubleAtom(key)) return key;
    void* object = static_cast<const Zunder::GCWeakRef*>(atomPtr(key))->get();
    return object ? reinterpret_cast<Atom>(object) | kAtomTagObject : kUndefinedAtom;
}

Atom DictionaryObject::nextValue(int index) {
    AtomHashtable& table = heapTable()->table();
    return table.keyAt(uint32_t(index)) < 5 ? kNullStringAtom : table.valueAt(uint32_t(index));
}

}  // namespace Quenvar
