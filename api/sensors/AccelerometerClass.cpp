/*
 * Sets up the Accelerometer class with its own instance creator and answers whether the device has
 * the sensor.
 */
#include "api/sensors/AccelerometerClass.h"

#include "api/sensors/AccelerometerObject.h"
#include "api/sensors/PlatformDeviceServices.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

namespace {

// The sandbox check comes first, so a refused caller gets no instance. Its result is not tested,
// as a refusal does not return here.
ScriptObject* createAccelerometer(ScriptObject* classObject) {
    SensorObject::checkCallerSandbox(classObject->toplevel());
    return createNativeInstance<AccelerometerObject>(classObject);
}

}  // namespace

AccelerometerClass::AccelerometerClass(VTable* classVTable)
    : ClassClosure(classVTable, &createAccelerometer) {
    createVanillaPrototype();
}

bool AccelerometerClass::get_isSupported() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    // Without a player core, a player or globals the answer is false.
    coreplayer::CoreGlobals* globals =
        playerCore && playerCore->player() ? playerCore->player()->globals() : nullptr;
    return globals && globals->deviceServices().accelerometerSupported();
}

}  // namespace Quenvar
