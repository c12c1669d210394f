#include "api/system/FilePromiseWrapperClass.h"

#include "api/system/FilePromiseWrapperObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

FilePromiseWrapperClass::FilePromiseWrapperClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FilePromiseWrapperObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
