/*
 * Guards the making of Geolocation objects and answers the two class-level questions, each by
 * going from the script core to its player and that player's process globals. A core that belongs
 * to no player answers false and "unknown".
 */
#include "api/sensors/GeolocationClass.h"

#include "api/sensors/GeolocationObject.h"
#include "api/sensors/PlatformDeviceServices.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

namespace {

ScriptObject* createGeolocation(ScriptObject* classObject) {
    // Checked first, so a refused caller gets its SecurityError before any native object exists.
    SensorObject::checkCallerSandbox(classObject->toplevel());
    return createNativeInstance<GeolocationObject>(classObject);
}

}  // namespace

GeolocationClass::GeolocationClass(VTable* classVTable) : ClassClosure(classVTable, &createGeolocation) {
    createVanillaPrototype();
}

bool GeolocationClass::get_isSupported() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CoreGlobals* globals =
        playerCore && playerCore->player() ? playerCore->player()->globals() : nullptr;
    return globals && globals->deviceServices().geolocationSupported();
}

String* GeolocationClass::get_permissionStatus() {
    return GeolocationObject::statusText(core(), GeolocationObject::locationStatus(core()));
}

}  // namespace Quenvar
