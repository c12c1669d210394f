/*
 * Gives the class closure an instance procedure that refuses the abstract class itself and serves
 * its subclasses, telling the two apart by the identity of the class object.
 */
#include "api/display/DisplayObjectClass.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/DisplayObject.h"

namespace Quenvar {

DisplayObjectClass::DisplayObjectClass(VTable* classVTable)
    : ClassClosure(
          classVTable,
          &createUnlessAbstract<DisplayObject, abcblock::Api::vantor_display_DisplayObject::classIndex>) {
    createVanillaPrototype();
}

bool DisplayObjectClass::isApiClassAt(ScriptObject* classObject, uint32_t classIndex) {
    return classObject == blockClass(classObject->toplevel(), ClassBlock::Api, classIndex);
}

}  // namespace Quenvar
