/*
 * Binds the class to FileObject as its instance type, then creates its prototype.
 */
#include "storage/file/FileClass.h"

#include "storage/file/FileObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

FileClass::FileClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<FileObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
