#pragma once
// An atom table that does not keep its object, string and double values alive. Such a
// value is stored as its referent's weak reference with tag 7, so every tag-7 value
// here is a weak reference. Reading one gives the referent's atom while it lives; once
// the weak reference is cleared, `get` deletes the entry and answers undefined. An
// insertion that would rebuild the table first deletes every entry whose value was
// cleared. Namespace values are held strongly: the atom of a referent is rebuilt from
// what the referent is, and the tag-7 word keeps no other trace of the original tag.

#include "vm/core/HeapAtomHashtable.h"

namespace Quenvar {

class WeakValueAtomHashtable : public HeapAtomHashtable {
public:
    using HeapAtomHashtable::HeapAtomHashtable;

    bool add(Atom key, Atom value, ErrorThrower* toplevel = nullptr) override;
    Atom get(Atom key) override;
    Atom remove(Atom key) override;
    bool weakValues() const override { return true; }
};

}  // namespace Quenvar
