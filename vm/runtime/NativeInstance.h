#pragma once
// A new instance of a native class: the C++ object with the type's script slots after
// it, made over the class's instance VTable and prototype as the class's create
// procedure makes its instances.

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

template <typename Instance>
ScriptObject* createNativeInstance(ScriptObject* classObject) {
    auto* self = static_cast<ClassClosure*>(classObject);
    VTable* instances = self->ivtable();
    const size_t extra = instances->traits()->totalSize() - sizeof(Instance);
    return new (Zunder::GC::gcOf(self), extra) Instance(instances, self->prototypePtr());
}

}  // namespace Quenvar
