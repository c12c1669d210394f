#pragma once
// Script vectors made from C++ values, for tests that hand typed vectors to natives. The
// caller keeps the atom alive (a fixture's `keep`).

#include <cstdint>
#include <vector>

#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

inline Atom numberVectorAtom(Toplevel* toplevel, const std::vector<double>& values) {
    auto* vectors = static_cast<DoubleVectorClass*>(toplevel->builtinClass(DoubleVectorKind::kClassId));
    auto* vector = vectors->newVector(uint32_t(values.size()));
    for (uint32_t i = 0; i < values.size(); ++i) vector->setNativeUintProperty(i, values[i]);
    return vector->toAtom();
}

inline Atom uintVectorAtom(Toplevel* toplevel, const std::vector<uint32_t>& values) {
    auto* vectors = static_cast<UIntVectorClass*>(toplevel->builtinClass(UIntVectorKind::kClassId));
    auto* vector = vectors->newVector(uint32_t(values.size()));
    for (uint32_t i = 0; i < values.size(); ++i) vector->setNativeUintProperty(i, values[i]);
    return vector->toAtom();
}

// A Vector of String of the interned names, in order. The vector has its length before
// the names are made, so no allocation comes between a name and its store.
inline Atom stringVectorAtom(Toplevel* toplevel, const std::vector<const char*>& names) {
    ClassClosure* stringClass = toplevel->builtinClass(Toplevel::kStringClass)->asClassClosure();
    auto* vectors =
        static_cast<ObjectVectorClass*>(VectorClass::of(toplevel)->getTypedVectorClass(stringClass));
    ObjectVectorObject* vector = vectors->newVector(uint32_t(names.size()));
    for (uint32_t i = 0; i < names.size(); ++i)
        vector->setUintProperty(i, stringToAtom(toplevel->core()->internStringLatin1(names[i])));
    return vector->toAtom();
}

}  // namespace Quenvar
