/*
 * Sets up the Video class object: createNativeInstance makes its instances, as VideoObject
 * natives.
 */
#include "api/media/VideoClass.h"

#include "api/media/VideoObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

VideoClass::VideoClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<VideoObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
