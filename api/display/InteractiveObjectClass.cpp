#include "api/display/InteractiveObjectClass.h"

#include "ApiConstants.h"
#include "api/display/InteractiveObject.h"

namespace Quenvar {

InteractiveObjectClass::InteractiveObjectClass(VTable* classVTable)
    : ClassClosure(classVTable,
                   &DisplayObjectClass::createUnlessAbstract<
                       InteractiveObject, abcblock::Api::vantor_display_InteractiveObject::classIndex>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
