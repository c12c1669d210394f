/*
 * Hands the class closure a creation function bound to the container's native type and class
 * index, then gives the class its prototype.
 */
#include "api/display/ContainerClass.h"

#include "ApiConstants.h"
#include "api/display/ContainerObject.h"

namespace Quenvar {

ContainerClass::ContainerClass(VTable* classVTable)
    : ClassClosure(classVTable,
                   &DisplayObjectClass::createUnlessAbstract<
                       ContainerObject, abcblock::Api::vantor_display_DisplayObjectContainer::classIndex>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
