/*
 * Makes each button in a fixed order, the native instance, then its node, then its state objects,
 * because buildStates reads the records from that node's character.
 */
#include "api/display/SimpleButtonClass.h"

#include "api/display/SimpleButtonObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

SimpleButtonClass::SimpleButtonClass(VTable* classVTable) : ClassClosure(classVTable, &createWithStates) {
    createVanillaPrototype();
}

ScriptObject* SimpleButtonClass::createWithStates(ScriptObject* classObject) {
    auto* button = static_cast<SimpleButtonObject*>(createNativeInstance<SimpleButtonObject>(classObject));
    button->adoptNode();
    button->buildStates();
    return button;
}

}  // namespace Quenvar
