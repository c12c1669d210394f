/*
 * Builds the class object through which script creates FileReferenceListObject instances, and
 * gives it a vanilla prototype.
 */
#include "api/net/FileReferenceListClass.h"

#include "api/net/FileReferenceListObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

FileReferenceListClass::FileReferenceListClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FileReferenceListObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
