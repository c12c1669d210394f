#pragma once
// The device's attitude under the process's device-rotation source. While started the
// source owns a platform object that runs the motion manager's device-motion updates at
// the source's interval; each sample's quaternion is turned to the device's physical
// orientation and its roll, pitch and yaw are computed from it in degrees. The muting
// switch is the user-defaults one.

#include <cstdint>
#include <memory>

#include "api/sensors/SensorEventSource.h"
#include "ios/devices/CTMotionPlatformObject.h"

namespace ios {

class CTDeviceRotationEventSource;

// The platform object of a started source.
class _CTDeviceRotationEventSource final : public CTMotionPlatformObject<CTDeviceRotationEventSource> {
public:
    explicit _CTDeviceRotationEventSource(CTDeviceRotationEventSource* source);
    ~_CTDeviceRotationEventSource() override;

    void updateIntervalMilliseconds(uint32_t milliseconds);
    void setThis(CTDeviceRotationEventSource* source);
};

class CTDeviceRotationEventSource final : public coreplayer::DeviceRotationEventSource {
public:
    explicit CTDeviceRotationEventSource(coreplayer::CoreGlobals* globals);
    ~CTDeviceRotationEventSource() override;

    bool isMuted() override;

    // A sample of the platform (seconds, the attitude's quaternion), on the main thread:
    // stored inside the first listener's player.
    void receiveSample(double timestamp, double w, double x, double y, double z);
    bool isStarted() const { return bool(m_platform); }

protected:
    void start() override;
    void applyInterval() override;
    void stop() override;

private:
    std::shared_ptr<_CTDeviceRotationEventSource> m_platform;
};

}  // namespace ios
