#include "api/sensors/PlatformDeviceServices.h"

#include "api/sensors/SensorEventSource.h"

namespace coreplayer {

PlatformDeviceServices::PlatformDeviceServices(CoreGlobals* globals) : m_globals(globals) {}

PlatformDeviceServices::~PlatformDeviceServices() = default;

std::unique_ptr<SensorEventSource> PlatformDeviceServices::createAccelerometerSource() {
    return nullptr;
}

std::unique_ptr<SensorEventSource> PlatformDeviceServices::createDeviceRotationSource() {
    return nullptr;
}

// The device-rotation source is the one let go when the accelerometer's is not.
void PlatformDeviceServices::releaseSource(SensorEventSource* source) {
    if (source == m_accelerometerSource.get())
        m_accelerometerSource.reset();
    else if (source == m_deviceRotationSource.get())
        m_deviceRotationSource.reset();
}

SensorEventSource* PlatformDeviceServices::getAccelerometerSource() {
    if (!m_accelerometerSource) m_accelerometerSource = createAccelerometerSource();
    if (!m_accelerometerSource && accelerometerSupported())
        m_accelerometerSource = std::make_unique<AccelerometerEventSource>(m_globals);
    return m_accelerometerSource.get();
}

SensorEventSource* PlatformDeviceServices::getDeviceRotationSource() {
    if (!m_deviceRotationSource) m_deviceRotationSource = createDeviceRotationSource();
    if (!m_deviceRotationSource && deviceRotationSupported())
        m_deviceRotationSource = std::make_unique<DeviceRotationEventSource>(m_globals);
    return m_deviceRotationSource.get();
}

}  // namespace coreplayer
