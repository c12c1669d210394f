#include "api/media/InputMediaStreamClass.h"

#include "api/media/InputMediaStreamObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

InputMediaStreamClass::InputMediaStreamClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<InputMediaStreamObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
