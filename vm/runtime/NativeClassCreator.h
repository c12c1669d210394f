#pragma once
// The creator a native-class row names for a class whose class object has a C++ class
// of its own: the object is made with the class type's slot area after it, by the C++
// class's constructor over the class VTable.

#include <cstddef>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

template <class ClassObject>
ClassClosure* createNativeClassObject(VTable* classVTable) {
    Traits* type = classVTable->traits();
    const size_t slotArea =
        type->totalSize() > type->instanceSize() ? type->totalSize() - type->instanceSize() : 0;
    return new (Zunder::GC::gcOf(classVTable), slotArea) ClassObject(classVTable);
}

}  // namespace Quenvar
