/*
 * Sets up the tag's class object with a creator for XMLTagObject instances and a vanilla
 * prototype.
 */
#include "api/xml/XMLTagClass.h"

#include "api/xml/XMLTagObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

XMLTagClass::XMLTagClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<XMLTagObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
