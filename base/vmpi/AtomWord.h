#pragma once

// The word an atom is held in, on its own so that declarations that pass atoms
// (the generated prototypes of compiled methods among them) need not include the
// lists and the collector. What each tag means to script code is the VM's
// (vm/core/Atom.h); what the collector and the atom lists need of them is here.
//
// The low 3 bits are the tag. Tags 1, 2 and 3 (object, string, namespace) carry a
// pointer to a reference-counted object, tag 7 a pointer to a leaf box, the others no
// pointer. A counted atom is one of tags 1, 2, 3 whose word is above 7: its pointer is
// not null.

#include <cstdint>

namespace Zunder {

using Atom = uintptr_t;

constexpr Atom kAtomTagMask = 7;

// The word refers to collector memory (its pointer may still be null).
constexpr bool isPointerAtom(Atom atom) {
    const Atom tag = atom & kAtomTagMask;
    return (tag >= 1 && tag <= 3) || tag == 7;
}
// The word holds one reference of a reference-counted object.
constexpr bool isCountedAtom(Atom atom) {
    const Atom tag = atom & kAtomTagMask;
    return tag >= 1 && tag <= 3 && atom > kAtomTagMask;
}

}  // namespace Zunder
