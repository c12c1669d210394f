#include "storage/file/FileStreamClass.h"

#include "storage/file/FileStreamObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

FileStreamClass::FileStreamClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FileStreamObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
