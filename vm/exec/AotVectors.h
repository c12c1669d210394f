#pragma once
// The helpers through which code compiled ahead of time reads and writes the elements
// of typed vectors with native values: no atom boxing and no name classification, only
// the vector's bounds check (RangeError 1125) and, for stores, its append and fixed
// rules. They are inline so that a compiled loop over a vector costs little more than
// the loop itself. The vector is not null: compiled code has checked it.

#include <cstdint>

#include "vm/builtins/objects/VectorObject.h"

namespace Quenvar {

class MethodFrame;

inline int32_t aotVectorIntGet(MethodFrame* /*frame*/, uint32_t index, IntVectorObject* vector) {
    return vector->getNativeUintProperty(index);
}
inline int32_t aotVectorIntGetSigned(MethodFrame* /*frame*/, int32_t index, IntVectorObject* vector) {
    return vector->getNativeIntProperty(index);
}
inline uint32_t aotVectorUintGet(MethodFrame* /*frame*/, uint32_t index, UIntVectorObject* vector) {
    return vector->getNativeUintProperty(index);
}
inline uint32_t aotVectorUintGetSigned(MethodFrame* /*frame*/, int32_t index, UIntVectorObject* vector) {
    return vector->getNativeIntProperty(index);
}
inline double aotVectorDoubleGet(MethodFrame* /*frame*/, uint32_t index, DoubleVectorObject* vector) {
    return vector->getNativeUintProperty(index);
}
inline double aotVectorDoubleGetSigned(MethodFrame* /*frame*/, int32_t index, DoubleVectorObject* vector) {
    return vector->getNativeIntProperty(index);
}

// A store at the length appends, unless the vector is fixed.
inline void aotVectorIntSet(MethodFrame* /*frame*/, uint32_t index, IntVectorObject* vector, int32_t value) {
    vector->setNativeUintProperty(index, value);
}
inline void aotVectorUintSet(MethodFrame* /*frame*/, uint32_t index, UIntVectorObject* vector,
                             uint32_t value) {
    vector->setNativeUintProperty(index, value);
}
inline void aotVectorDoubleSet(MethodFrame* /*frame*/, uint32_t index, DoubleVectorObject* vector,
                               double value) {
    vector->setNativeUintProperty(index, value);
}

inline uint32_t aotVectorLength(MethodFrame* /*frame*/, VectorBaseObject* vector) {
    return vector->getLength();
}

// push of one native value: RangeError 1126 on a fixed vector; answers the new length.
template <class Vector, class Element>
inline uint32_t aotVectorPush(MethodFrame* /*frame*/, Vector* vector, Element value) {
    if (vector->isFixed()) vector->throwFixed();
    vector->setNativeUintProperty(vector->getLength(), value);
    return vector->getLength();
}

}  // namespace Quenvar
