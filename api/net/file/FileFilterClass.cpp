#include "api/net/file/FileFilterClass.h"

#include "api/net/file/FileFilterObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

FileFilterClass::FileFilterClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FileFilterObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
