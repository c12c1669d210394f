#pragma once
// The device's position under the process's geolocation source. While started the
// source owns a platform object: the delegate of a location manager, which asks for
// location authorization when none is decided yet (as the application's Info.plist
// texts allow), runs the location updates and, where headings exist, the heading
// updates. The source is muted while location services are off or the authorization is
// neither "always" nor "when in use"; its muting changes reach the registered script
// objects as "status" events, and authorization answers as "permissionStatus" events
// to the objects that asked. The services keep the source, stopped, when its last
// listener leaves.

#include <cstdint>
#include <memory>

#include "api/sensors/PermissionManager.h"
#include "api/sensors/SensorEventSource.h"
#include "host/corelocation/CoreLocation.h"

namespace ios {

class CTGeolocationEventSource;

// The platform object of a started source. Once its source lets it go (`setThis` with
// null) it leaves the location manager's delegate role and goes itself with the manager
// on a later pass of the main loop.
class _CTGeolocationEventSource final : public host::CLLocationManagerDelegate,
                                        public std::enable_shared_from_this<_CTGeolocationEventSource> {
public:
    // Makes the location manager and asks for authorization when none is decided.
    static std::shared_ptr<_CTGeolocationEventSource> initWithThis(CTGeolocationEventSource* source);
    ~_CTGeolocationEventSource() override;

    void startUpdating();
    void stopUpdating();
    void setThis(CTGeolocationEventSource* source);
    int32_t currentAuthStatus() const { return _currentAuthStatus; }

    void locationManager_didUpdateToLocation_fromLocation(host::CLLocationManager* manager,
                                                          const host::CLLocation& newLocation,
                                                          const host::CLLocation* oldLocation) override;
    void locationManager_didUpdateHeading(host::CLLocationManager* manager,
                                          const host::CLHeading& heading) override;
    void locationManager_didFailWithError(host::CLLocationManager* manager, int64_t code) override;
    void locationManager_didChangeAuthorizationStatus(host::CLLocationManager* manager,
                                                      int32_t status) override;

    explicit _CTGeolocationEventSource(CTGeolocationEventSource* source);

private:
    void requestAuthorization();

    CTGeolocationEventSource* _this;
    std::unique_ptr<host::CLLocationManager> _locationManager;
    int32_t _currentAuthStatus = host::kCLAuthorizationStatusNotDetermined;
};

class CTGeolocationEventSource final : public coreplayer::GeolocationEventSource {
public:
    explicit CTGeolocationEventSource(coreplayer::CoreGlobals* globals);
    ~CTGeolocationEventSource() override;

    // Starts the source: an authorization answer then reaches the asking objects.
    void requestPermission() override;

    // What the platform object hands on, on the main thread.
    void storeLocation(const host::CLLocation& location);
    void storeHeading(const host::CLHeading& heading);
    void handleError(int64_t code);
    void authorizationChanged(int32_t oldStatus, int32_t status);

    bool isStarted() const { return bool(m_platform); }

protected:
    void start() override;
    bool isUnavailable() override;
    void stop() override;

private:
    // Inside the first listener's player, or not at all.
    template <class Work>
    void inFirstListenersPlayer(Work&& work);
    void setMuted(bool value, bool forced);
    void reportAuthorization(bool granted);

    std::shared_ptr<_CTGeolocationEventSource> m_platform;
    bool m_muted = false;
    bool m_hasAuthorizationStatus = false;
};

// The permission manager of this platform: the location status from the location
// manager's class, the camera's from the video capture authorization, the photo
// library's from the assets library.
class IOSPermissionManager final : public coreplayer::PermissionManager {
protected:
    std::optional<uint32_t> systemStatus(int32_t kind) override;
};

}  // namespace ios
