#include "builtins/objects/ArrayClass.h"

#include <cassert>

#include "abc/Traits.h"
#include "abc/VTable.h"
#include "builtins/objects/ArrayObject.h"
#include "memory/GC.h"

namespace Quenvar {

namespace {

// The bytes an instance of the VTable's type needs beyond the C++ object.
template <class Instance>
size_t extraBytesOf(VTable* instanceVTable) {
    const size_t total = instanceVTable->traits()->totalSize();
    assert(total >= sizeof(Instance) && "the type is laid out for an Array instance");
    return total - sizeof(Instance);
}

Zunder::GC* gcOf(VTable* instanceVTable) {
    return Zunder::GC::gcOf(instanceVTable);
}

}  // namespace

ArrayObject* ArrayClass::newArray(VTable* instanceVTable, ScriptObject* prototype, uint32_t capacity) {
    return new (gcOf(instanceVTable), extraBytesOf<ArrayObject>(instanceVTable))
        ArrayObject(instanceVTable, prototype, capacity);
}

ArrayObject* ArrayClass::newArrayFromValues(VTable* instanceVTable, ScriptObject* prototype, const Atom* values,
                                            uint32_t count) {
    return new (gcOf(instanceVTable), extraBytesOf<ArrayObject>(instanceVTable))
        ArrayObject(instanceVTable, prototype, values, count);
}

SemiSealedArrayObject* ArrayClass::newSemiSealedArray(VTable* instanceVTable, ScriptObject* prototype) {
    return new (gcOf(instanceVTable), extraBytesOf<SemiSealedArrayObject>(instanceVTable))
        SemiSealedArrayObject(instanceVTable, prototype, 0);
}

}  // namespace Quenvar
