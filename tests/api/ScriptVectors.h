#pragma once
// Script vectors made from C++ values, for tests that hand typed vectors to natives. The
// caller keeps the atom alive (a fixture's `keep`).

#include <cstdint>
#include <vector>

#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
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

}  // namespace Quenvar
