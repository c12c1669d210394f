/*
 * Hands the base class a factory for instances, then gives the new class object its prototype.
 */
#include "api/text/TextFormatClass.h"

#include "api/text/TextFormatObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TextFormatClass::TextFormatClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TextFormatObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
