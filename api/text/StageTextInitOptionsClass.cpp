#include "api/text/StageTextInitOptionsClass.h"

#include "api/text/StageTextInitOptionsObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

StageTextInitOptionsClass::StageTextInitOptionsClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<StageTextInitOptionsObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
