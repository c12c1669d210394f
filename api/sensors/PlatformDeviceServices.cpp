/*
 * Makes the process's sensor sources and permission manager on demand, keeps them and hands out
 * plain pointers or references to them. A request for a source first tries the platform's factory
 * and then the support check; the source stays cached until its last listener leaves and it comes
 * back through releaseSource. The base factories give no source and a manager without platform
 * knowledge, so a platform overrides just what it has. Media operations are the exception: they
 * are made anew on each call and not kept here.
 */
#include "api/sensors/PlatformDeviceServices.h"

#include "api/media/MediaManagerOperation.h"
#include "api/sensors/PermissionManager.h"
#include "api/sensors/SensorEventSource.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"

namespace coreplayer {

PlatformDeviceServices::PlatformDeviceServices(CoreGlobals* globals) : m_globals(globals) {}

// The sources go before the permission manager they may ask.
PlatformDeviceServices::~PlatformDeviceServices() {
    // Members are destroyed in reverse order of declaration, which would take the permission
    // manager first.
    m_accelerometerSource.reset();
    m_deviceRotationSource.reset();
    m_geolocationSource.reset();
}

std::unique_ptr<SensorEventSource> PlatformDeviceServices::createAccelerometerSource() {
    return nullptr;
}

std::unique_ptr<SensorEventSource> PlatformDeviceServices::createDeviceRotationSource() {
    return nullptr;
}

std::unique_ptr<SensorEventSource> PlatformDeviceServices::createGeolocationSource() {
    return nullptr;
}

std::unique_ptr<PermissionManager> PlatformDeviceServices::createPermissionManager() {
    return std::make_unique<PermissionManager>();
}

Zunder::ASyncManager* PlatformDeviceServices::operationRegistryOf(CorePlayer& player) {
    CoreGlobals* process = player.globals();
    return process ? process->asyncManager.get() : nullptr;
}

MediaManagerOperation* PlatformDeviceServices::mediaOperationFor(CorePlayer& player) {
    Zunder::ASyncManager* registry = operationRegistryOf(player);
    // A registry can come only from non-null globals, so they are used here without another check.
    return registry ? player.globals()->deviceServices().createMediaOperation(player, *registry) : nullptr;
}

MediaManagerOperation* PlatformDeviceServices::createMediaOperation(CorePlayer& player,
                                                                    Zunder::ASyncManager& registry) {
    return new MediaManagerOperation(player, registry);
}

PermissionManager& PlatformDeviceServices::permissions() {
    if (!m_permissions) m_permissions = createPermissionManager();
    return *m_permissions;
}

// The device-rotation source is the one let go when neither of the others is.
void PlatformDeviceServices::releaseSource(SensorEventSource* source) {
    // The reset deletes the source, so the caller's pointer is dead once this returns; a source
    // held in none of the three slots is left alone.
    if (source == m_accelerometerSource.get())
        m_accelerometerSource.reset();
    else if (source == m_geolocationSource.get())
        m_geolocationSource.reset();
    else if (source == m_deviceRotationSource.get())
        m_deviceRotationSource.reset();
}

SensorEventSource* PlatformDeviceServices::getAccelerometerSource() {
    // While no source results, every request asks the factory again, so one it can make only later
    // is still picked up.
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

SensorEventSource* PlatformDeviceServices::getGeolocationSource() {
    if (!m_geolocationSource) m_geolocationSource = createGeolocationSource();
    if (!m_geolocationSource && geolocationSupported())
        m_geolocationSource = std::make_unique<GeolocationEventSource>(m_globals);
    return m_geolocationSource.get();
}

}  // namespace coreplayer
