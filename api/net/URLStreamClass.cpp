#include "api/net/URLStreamClass.h"

#include "api/net/URLStreamObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

URLStreamClass::URLStreamClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<URLStreamObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
