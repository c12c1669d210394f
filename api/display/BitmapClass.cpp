/*
 * Hands ClassClosure a creation function that first builds the native object and then calls
 * adoptNode on it, since that step needs a finished instance.
 */
#include "api/display/BitmapClass.h"

#include "api/display/BitmapObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

BitmapClass::BitmapClass(VTable* classVTable) : ClassClosure(classVTable, &createWithNode) {
    createVanillaPrototype();
}

ScriptObject* BitmapClass::createWithNode(ScriptObject* classObject) {
    auto* bitmap = static_cast<BitmapObject*>(createNativeInstance<BitmapObject>(classObject));
    bitmap->adoptNode();
    return bitmap;
}

}  // namespace Quenvar
