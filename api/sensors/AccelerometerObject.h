#pragma once
// The native half of an Accelerometer: a sensor object of the process's accelerometer
// source, dispatching AccelerometerEvent "update" with the sample's acceleration.

#include "api/sensors/SensorObject.h"

namespace Quenvar {

class AccelerometerObject : public SensorObject {
public:
    AccelerometerObject(VTable* vtable, ScriptObject* delegate) : SensorObject(vtable, delegate) {}

protected:
    void dispatchUpdate(coreplayer::SensorEventInfo& record) override;
    coreplayer::SensorEventSource* getSource() override;
};

}  // namespace Quenvar
