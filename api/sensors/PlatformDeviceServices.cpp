#include "api/sensors/PlatformDeviceServices.h"

#include "api/sensors/SensorEventSource.h"

namespace coreplayer {

PlatformDeviceServices::PlatformDeviceServices(CoreGlobals* globals) : m_globals(globals) {}

PlatformDeviceServices::~PlatformDeviceServices() = default;

std::unique_ptr<SensorEventSource> PlatformDeviceServices::createAccelerometerSource() {
    return nullptr;
}

void PlatformDeviceServices::releaseSource(SensorEventSource* source) {
    if (source == m_accelerometerSource.get()) m_accelerometerSource.reset();
}

SensorEventSource* PlatformDeviceServices::getAccelerometerSource() {
    if (!m_accelerometerSource) m_accelerometerSource = createAccelerometerSource();
    if (!m_accelerometerSource && accelerometerSupported())
        m_accelerometerSource = std::make_unique<AccelerometerEventSource>(m_globals);
    return m_accelerometerSource.get();
}

}  // namespace coreplayer
