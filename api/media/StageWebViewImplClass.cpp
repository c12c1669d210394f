/*
 * Refuses construction from script while createImpl supplies its own instance maker.
 */
#include "api/media/StageWebViewImplClass.h"

#include "api/media/StageWebViewImplObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

StageWebViewImplClass::StageWebViewImplClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

// The maker passed here stands in for the refusing one. The array holds just a null receiver,
// matching the argument count of 0.
StageWebViewImplObject* StageWebViewImplClass::createImpl() {
    Atom receiver[1] = {kNullObjectAtom};
    return static_cast<StageWebViewImplObject*>(
        atomObject(constructWithProc(&createNativeInstance<StageWebViewImplObject>, 0, receiver)));
}

}  // namespace Quenvar
