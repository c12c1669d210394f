/*
 * Builds the class object through which script creates FileReferenceObject instances, and gives it
 * a vanilla prototype.
 */
#include "api/net/FileReferenceClass.h"

#include "api/net/FileReferenceObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

FileReferenceClass::FileReferenceClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FileReferenceObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
