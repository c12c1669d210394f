/*
 * Registers the class object with cantInstantiateCreateInstanceProc as its instance creator and
 * gives it a prototype.
 */
#include "api/media/AudioDeviceManagerClass.h"

namespace Quenvar {

AudioDeviceManagerClass::AudioDeviceManagerClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

}  // namespace Quenvar
