#pragma once
// The class object of the iterator that getSamples returns; only the natives make one.

#include "api/sampler/SampleIteratorObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

class SampleIteratorClass : public ClassClosure {
public:
    explicit SampleIteratorClass(VTable* classVTable)
        : ClassClosure(classVTable, &createNativeInstance<SampleIteratorObject>) {
        createVanillaPrototype();
    }
};

}  // namespace Quenvar
