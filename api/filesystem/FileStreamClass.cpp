/*
 * Makes FileStream's class object, whose instances createNativeInstance builds as FileStreamObject
 * on a vanilla prototype.
 */
#include "api/filesystem/FileStreamClass.h"

#include "api/filesystem/FileStreamObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

FileStreamClass::FileStreamClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FileStreamObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
