/*
 * Keeps the listeners of one sensor, an interval drawn from their requests and the newest sample.
 * SensorObject joins through addListener and reads the sample on its own timer, so storing a
 * sample dispatches nothing by itself. Removal runs in a fixed order: the list, the interval, the
 * stop, then the hand-back to the services.
 */
#include "api/sensors/SensorEventSource.h"

#include <algorithm>

#include "api/sensors/PlatformDeviceServices.h"
#include "api/sensors/SensorObject.h"
#include "player/globals/CoreGlobals.h"
#include "vm/core/String.h"

namespace coreplayer {

namespace {

// A sample of the same kind is copied whole; of another kind, only the fields all
// samples share.
template <class Info>
void copySample(Info& self, const SensorEventInfo& other) {
    // The qualified call in the other branch skips virtual dispatch; a plain copyFrom would come
    // back to this function without end.
    if (const auto* sample = dynamic_cast<const Info*>(&other))
        self = *sample;
    else
        self.SensorEventInfo::copyFrom(other);
}

}  // namespace

void AccelerometerEventInfo::copyFrom(const SensorEventInfo& other) {
    copySample(*this, other);
}

void DeviceRotationEventInfo::copyFrom(const SensorEventInfo& other) {
    copySample(*this, other);
}

void GeolocationEventInfo::copyFrom(const SensorEventInfo& other) {
    copySample(*this, other);
}

SensorEventSource::~SensorEventSource() {
    delete m_latest;
}

// A "permissionStatus" listener does not start the sensor, nor does a second listener.
void SensorEventSource::addListener(Quenvar::SensorObject* object, Quenvar::String* type) {
    m_listeners.push_back(object);
    if (type && type->equalsLatin1("permissionStatus")) return;
    if (m_listeners.size() > 1) return;
    // The interval is set first, so start() finds it in place.
    recomputeInterval();
    start();
}

void SensorEventSource::removeListener(Quenvar::SensorObject* object) {
    auto found = std::find(m_listeners.begin(), m_listeners.end(), object);
    if (found == m_listeners.end()) return;
    m_listeners.erase(found);
    recomputeInterval();
    if (!m_listeners.empty()) return;
    stop();
    // The services may delete this source here, so nothing that touches a member may follow.
    if (m_globals) m_globals->deviceServices().releaseSource(this);
}

void SensorEventSource::recomputeInterval() {
    // Starting from one day also caps longer requests: 100 and 250 give 100, a lone 4294967295
    // gives 86400000.
    m_interval = kIdleInterval;
    for (Quenvar::SensorObject* listener : m_listeners)
        m_interval = std::min(m_interval, listener->requestedInterval());
    applyInterval();
}

AccelerometerEventSource::AccelerometerEventSource(CoreGlobals* globals) : SensorEventSource(globals) {
    // All NaN until a sample is stored, so a poll before that finds nothing newer to send.
    m_latest = new AccelerometerEventInfo();
}

bool AccelerometerEventSource::isUnavailable() {
    return !m_globals || !m_globals->deviceServices().accelerometerSupported();
}

DeviceRotationEventSource::DeviceRotationEventSource(CoreGlobals* globals) : SensorEventSource(globals) {
    m_latest = new DeviceRotationEventInfo();
}

bool DeviceRotationEventSource::isUnavailable() {
    return !m_globals || !m_globals->deviceServices().deviceRotationSupported();
}

GeolocationEventSource::GeolocationEventSource(CoreGlobals* globals) : SensorEventSource(globals) {
    m_latest = new GeolocationEventInfo();
}

bool GeolocationEventSource::isUnavailable() {
    // Without globals there are no services to ask, so the sensor counts as missing and isMuted()
    // is true.
    return !m_globals || !m_globals->deviceServices().geolocationSupported();
}

}  // namespace coreplayer
