/*
 * Connects an accelerometer object to the process's sensor source and turns that source's records
 * into script events.
 */
#include "api/sensors/AccelerometerObject.h"

#include "api/sensors/PlatformDeviceServices.h"
#include "api/sensors/SensorEventSource.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

void AccelerometerObject::dispatchUpdate(coreplayer::SensorEventInfo& record) {
    // The cast is unchecked: records must come from the source that getSource names, which deals
    // in accelerometer samples.
    auto& sample = static_cast<coreplayer::AccelerometerEventInfo&>(record);
    dispatchAccelerometerEvent(core()->internStringLatin1("update"), false, false, sample.timestamp, sample.x,
                               sample.y, sample.z);
}

coreplayer::SensorEventSource* AccelerometerObject::getSource() {
    coreplayer::CorePlayer* owner = player();
    // Gives null when the object has no player or the player no globals.
    coreplayer::CoreGlobals* globals = owner ? owner->globals() : nullptr;
    return globals ? globals->deviceServices().getAccelerometerSource() : nullptr;
}

}  // namespace Quenvar
