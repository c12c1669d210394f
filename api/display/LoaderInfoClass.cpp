#include "api/display/LoaderInfoClass.h"

#include "api/display/LoaderInfoObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

LoaderInfoClass::LoaderInfoClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<LoaderInfoObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
