#pragma once
// The class object of NewObjectSample. Samples are made only by a sampler, which this
// player's VM core never has, so the class makes plain instances.

#include "api/sampler/NewObjectSampleObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

class NewObjectSampleClass : public ClassClosure {
public:
    explicit NewObjectSampleClass(VTable* classVTable)
        : ClassClosure(classVTable, &createNativeInstance<NewObjectSampleObject>) {
        createVanillaPrototype();
    }
};

}  // namespace Quenvar
