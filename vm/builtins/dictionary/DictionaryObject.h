#pragma once
// A Dictionary: a dynamic object whose property table takes objects as keys by
// identity. Its type keeps the table behind a pointer, so the table can be the
// weak-key variant, which holds object keys as weak references and drops an entry once
// its key is collected; until then the entry enumerates its key as undefined. Keys
// that are not objects (strings, numbers, booleans, null, undefined) take the ordinary
// dynamic-property path, with its name conversion, over the same table.

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class HeapAtomHashtable;

class DictionaryObject : public ScriptObject {
public:
    static constexpr uint32_t kInitialCapacity = 2;

    DictionaryObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    void init(bool weakKeys);

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom nextName(int index) override;
    Atom nextValue(int index) override;
    int nextNameIndex(int index) override;

    // The object's table; a plain one is made when it has none yet.
    HeapAtomHashtable* heapTable();

private:
    static bool isObjectKey(Atom name) { return isObjectAtom(name); }
    HeapAtomHashtable** tablePlace();
};

}  // namespace Quenvar
