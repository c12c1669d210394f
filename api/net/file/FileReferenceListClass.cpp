#include "api/net/file/FileReferenceListClass.h"

#include "api/net/file/FileReferenceListObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

FileReferenceListClass::FileReferenceListClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FileReferenceListObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
