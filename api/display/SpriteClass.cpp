/*
 * Makes the class object that creates native SpriteObject instances, with a vanilla prototype.
 */
#include "api/display/SpriteClass.h"

#include "ApiConstants.h"
#include "api/display/SpriteObject.h"

namespace Quenvar {

SpriteClass::SpriteClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SpriteObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
