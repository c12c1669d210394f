#pragma once
// An atom table that does not keep its pointer keys alive. A key that points at
// collector memory (objects, strings, namespaces, double boxes) is stored as its
// object's weak reference with tag 7, so every tag-7 key here is a weak reference and
// the same object always gives the same key. Integers, booleans and null words are
// stored as they are. An entry whose weak reference was cleared is dead: enumeration
// deletes it when it walks past, and an insertion that would rebuild the table deletes
// every dead entry first, so the rebuild can reuse their slots.

#include "vm/core/HeapAtomHashtable.h"

namespace Quenvar {

class WeakKeyAtomHashtable : public HeapAtomHashtable {
public:
    using HeapAtomHashtable::HeapAtomHashtable;

    uint32_t next(uint32_t index) override;
    bool add(Atom key, Atom value, ErrorThrower* toplevel = nullptr) override;
    Atom get(Atom key) override;
    Atom remove(Atom key) override;
    bool contains(Atom key) override;
    bool weakKeys() const override { return true; }

private:
    // The stored form of a key for a lookup: 0 (which finds nothing) when the object
    // has no weak reference yet, so a lookup never allocates one.
    static Atom lookupKey(Atom key);
};

}  // namespace Quenvar
