#include "api/display/LoaderClass.h"

#include "api/display/LoaderObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

LoaderClass::LoaderClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<LoaderObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
