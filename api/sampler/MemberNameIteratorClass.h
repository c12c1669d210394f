#pragma once
// The class object of the iterator that getMemberNames returns; only the natives make
// one.

#include "api/sampler/MemberNameIteratorObject.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

class MemberNameIteratorClass : public ClassClosure {
public:
    explicit MemberNameIteratorClass(VTable* classVTable)
        : ClassClosure(classVTable, &createNativeInstance<MemberNameIteratorObject>) {
        createVanillaPrototype();
    }
};

}  // namespace Quenvar
