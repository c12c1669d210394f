#pragma once
// The native half of a DeviceRotation: a sensor object of the process's device-rotation
// source, dispatching DeviceRotationEvent "update" with the attitude's angles and its
// quaternion [w, x, y, z]. An attitude whose quaternion is all 0, or has a component of
// exactly 1 or -1, is not sent.

#include "api/sensors/SensorObject.h"

namespace Quenvar {

class DeviceRotationObject : public SensorObject {
public:
    DeviceRotationObject(VTable* vtable, ScriptObject* delegate) : SensorObject(vtable, delegate) {}

protected:
    void dispatchUpdate(coreplayer::SensorEventInfo& record) override;
    coreplayer::SensorEventSource* getSource() override;
};

}  // namespace Quenvar
