/*
 * Passes MovieClipObject's instance creator to the base constructor, then creates the class
 * prototype.
 */
#include "api/display/MovieClipClass.h"

#include "ApiConstants.h"
#include "api/display/MovieClipObject.h"

namespace Quenvar {

MovieClipClass::MovieClipClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<MovieClipObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
