/*
 * Builds the class object through which script creates FileFilterObject instances, and gives it a
 * vanilla prototype.
 */
#include "api/net/FileFilterClass.h"

#include "api/net/FileFilterObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

FileFilterClass::FileFilterClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FileFilterObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
