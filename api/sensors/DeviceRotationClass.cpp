/*
 * Sets up the DeviceRotation class with its own instance creator and answers whether the device
 * can report its rotation.
 */
#include "api/sensors/DeviceRotationClass.h"

#include "api/sensors/DeviceRotationObject.h"
#include "api/sensors/PlatformDeviceServices.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

namespace {

ScriptObject* createDeviceRotation(ScriptObject* classObject) {
    // Must precede the creation below, so that a refused caller leaves before an instance is made.
    SensorObject::checkCallerSandbox(classObject->toplevel());
    return createNativeInstance<DeviceRotationObject>(classObject);
}

}  // namespace

DeviceRotationClass::DeviceRotationClass(VTable* classVTable)
    : ClassClosure(classVTable, &createDeviceRotation) {
    createVanillaPrototype();
}

bool DeviceRotationClass::get_isSupported() {
    // A core of another kind gives null here, and support is then reported as false.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CoreGlobals* globals =
        playerCore && playerCore->player() ? playerCore->player()->globals() : nullptr;
    return globals && globals->deviceServices().deviceRotationSupported();
}

}  // namespace Quenvar
