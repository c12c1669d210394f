/*
 * Turns the newest attitude record into a script event when the poll in SensorObject hands it
 * over, and finds the source that poll reads from. By then the record's timestamp is already on
 * the object's own time base.
 */
#include "api/sensors/DeviceRotationObject.h"

#include "api/sensors/PlatformDeviceServices.h"
#include "api/sensors/SensorEventSource.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void DeviceRotationObject::dispatchUpdate(coreplayer::SensorEventInfo& record) {
    auto& sample = static_cast<coreplayer::DeviceRotationEventInfo&>(record);
    const double parts[] = {sample.w, sample.x, sample.y, sample.z};
    ArrayObject* quaternion = ArrayClass::of(toplevel())->newArray(4);
    bool allZero = true, unitComponent = false;
    for (uint32_t i = 0; i < 4; ++i) {
        quaternion->setUintProperty(i, core()->doubleToAtom(parts[i]));
        allZero = allZero && parts[i] == 0;
        unitComponent = unitComponent || parts[i] == 1 || parts[i] == -1;
    }
    // The poll has already counted this sample as sent, so a withheld one is not tried again. The
    // attitude (1, 0, 0, 0) is withheld by its w; four NaNs match neither test and go out.
    if (allZero || unitComponent) return;
    dispatchDeviceRotationEvent(core()->internStringLatin1("update"), false, false, sample.timestamp,
                                sample.roll, sample.pitch, sample.yaw, quaternion);
}

coreplayer::SensorEventSource* DeviceRotationObject::getSource() {
    coreplayer::CorePlayer* owner = player();
    coreplayer::CoreGlobals* globals = owner ? owner->globals() : nullptr;
    return globals ? globals->deviceServices().getDeviceRotationSource() : nullptr;
}

}  // namespace Quenvar
