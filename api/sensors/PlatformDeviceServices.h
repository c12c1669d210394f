#pragma once
// The process's device services: which sensors exist, and the one event source of each
// (made on the first request by the platform's factory, else, where the sensor exists,
// by the platform-independent family class). The process's globals keep one; a platform
// installs its own subclass, and the base stands for a platform with no sensors. The
// services also keep the process's permission manager and make the camera roll's media
// operations.

#include <memory>

namespace Zunder {
class ASyncManager;
}

namespace coreplayer {

class CoreGlobals;
class CorePlayer;
class MediaManagerOperation;
class PermissionManager;
class SensorEventSource;

class PlatformDeviceServices {
public:
    explicit PlatformDeviceServices(CoreGlobals* globals);
    virtual ~PlatformDeviceServices();
    PlatformDeviceServices(const PlatformDeviceServices&) = delete;
    PlatformDeviceServices& operator=(const PlatformDeviceServices&) = delete;

    virtual bool accelerometerSupported() { return m_accelerometerSupported; }
    virtual bool geolocationSupported() { return m_geolocationSupported; }
    virtual bool deviceRotationSupported() { return m_deviceRotationSupported; }
    // Forgets and deletes the source whose last listener left.
    virtual void releaseSource(SensorEventSource* source);

    // The cached source, else the factory's, else the family's where the sensor exists;
    // null otherwise.
    SensorEventSource* getAccelerometerSource();
    SensorEventSource* getDeviceRotationSource();
    SensorEventSource* getGeolocationSource();

    // Made on first use by the platform's factory.
    PermissionManager& permissions();

    // The registry of asynchronous operations of the player's process, or null.
    static Zunder::ASyncManager* operationRegistryOf(CorePlayer& player);
    // A new camera-roll operation for `player` from its process's services; null when the
    // process has no registry of operations.
    static MediaManagerOperation* mediaOperationFor(CorePlayer& player);
    // The operation registered with `registry`; the base's has no platform behind it.
    virtual MediaManagerOperation* createMediaOperation(CorePlayer& player, Zunder::ASyncManager& registry);

protected:
    // The platform's source; none in the base.
    virtual std::unique_ptr<SensorEventSource> createAccelerometerSource();
    virtual std::unique_ptr<SensorEventSource> createDeviceRotationSource();
    virtual std::unique_ptr<SensorEventSource> createGeolocationSource();
    // The base manager, which knows no platform source.
    virtual std::unique_ptr<PermissionManager> createPermissionManager();

    CoreGlobals* m_globals;
    std::unique_ptr<SensorEventSource> m_accelerometerSource;
    std::unique_ptr<SensorEventSource> m_deviceRotationSource;
    std::unique_ptr<SensorEventSource> m_geolocationSource;
    std::unique_ptr<PermissionManager> m_permissions;
    bool m_accelerometerSupported = false;
    bool m_deviceRotationSupported = false;
    bool m_geolocationSupported = false;
};

}  // namespace coreplayer
