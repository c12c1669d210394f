#include "api/text/StageTextImplClass.h"

#include "api/text/StageTextImplObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

StageTextImplClass::StageTextImplClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

StageTextImplObject* StageTextImplClass::createImpl() {
    Atom receiver[1] = {kNullObjectAtom};
    return static_cast<StageTextImplObject*>(
        atomObject(constructWithProc(&createNativeInstance<StageTextImplObject>, 0, receiver)));
}

}  // namespace Quenvar
