/*
 * Ties the class object to MediaPromiseObject as the native type of its instances and gives it a
 * plain prototype.
 */
#include "api/media/MediaPromiseClass.h"

#include "api/media/MediaPromiseObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

MediaPromiseClass::MediaPromiseClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<MediaPromiseObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
