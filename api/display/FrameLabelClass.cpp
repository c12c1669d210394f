/*
 * Sets up FrameLabel's class object so that each new instance gets a FrameLabelObject as its
 * native half.
 */
#include "api/display/FrameLabelClass.h"

#include "ApiConstants.h"
#include "api/display/FrameLabelObject.h"

namespace Quenvar {

FrameLabelClass::FrameLabelClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<FrameLabelObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
