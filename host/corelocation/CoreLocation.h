#pragma once
// The platform's location services as far as the engine uses them: a location manager
// with its authorization status, its delegate, the authorization requests, and the
// location and heading updates.
//
// No receiver is behind it. A test (or the headless run) writes the script through
// `CLLocationService::shared()`: whether services are on, whether headings exist, the
// authorization status and which requests the class answers, and it hands positions,
// headings, errors and authorization changes to the delegates of the managers that
// exist (locations and headings only to managers whose updates of that kind run, and,
// as on a device, only while services are on and the status is "always" or "when in
// use"). Each
// delegate callback runs on the calling thread, the platform's main thread. Every call
// the engine makes is kept in `calls()`, in order.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace host {

enum CLAuthorizationStatus : int32_t {
    kCLAuthorizationStatusNotDetermined = 0,
    kCLAuthorizationStatusRestricted = 1,
    kCLAuthorizationStatusDenied = 2,
    kCLAuthorizationStatusAuthorizedAlways = 3,
    kCLAuthorizationStatusAuthorizedWhenInUse = 4,
};

// The error codes of the location domain the engine tells apart.
enum CLError : int64_t { kCLErrorLocationUnknown = 0, kCLErrorDenied = 1 };

struct CLLocationCoordinate2D {
    double latitude = 0, longitude = 0;
};

// A position; the time stamp in seconds since the platform's reference date (1 January
// 2001 UTC).
struct CLLocation {
    double timestamp = 0;
    CLLocationCoordinate2D coordinate;
    double altitude = 0;
    double horizontalAccuracy = 0;
    double verticalAccuracy = 0;
    double speed = 0;
};

// A heading in degrees from true north; the time stamp as a position's.
struct CLHeading {
    double timestamp = 0;
    double trueHeading = 0;
};

class CLLocationManager;

class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;
    virtual void locationManager_didUpdateToLocation_fromLocation(CLLocationManager* manager,
                                                                  const CLLocation& newLocation,
                                                                  const CLLocation* oldLocation) = 0;
    virtual void locationManager_didUpdateHeading(CLLocationManager* manager, const CLHeading& heading) = 0;
    virtual void locationManager_didFailWithError(CLLocationManager* manager, int64_t code) = 0;
    virtual void locationManager_didChangeAuthorizationStatus(CLLocationManager* manager, int32_t status) = 0;
};

class CLLocationManager {
public:
    CLLocationManager();
    ~CLLocationManager();
    CLLocationManager(const CLLocationManager&) = delete;
    CLLocationManager& operator=(const CLLocationManager&) = delete;

    static int32_t authorizationStatus();
    static bool locationServicesEnabled();
    static bool headingAvailable();
    // Whether the class answers `authorizationStatus` (older systems do not).
    static bool respondsToAuthorizationStatus();
    bool respondsToRequestAlwaysAuthorization() const;
    bool respondsToRequestWhenInUseAuthorization() const;

    // Weak: the manager never deletes its delegate.
    void setDelegate(CLLocationManagerDelegate* delegate);
    CLLocationManagerDelegate* delegate() const { return m_delegate; }

    void requestAlwaysAuthorization();
    void requestWhenInUseAuthorization();
    void setAllowsBackgroundLocationUpdates(bool allows);
    void startUpdatingLocation();
    void stopUpdatingLocation();
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool isUpdatingLocation() const { return m_updatingLocation; }
    bool isUpdatingHeading() const { return m_updatingHeading; }

private:
    CLLocationManagerDelegate* m_delegate = nullptr;
    CLLocation m_lastLocation;
    bool m_hasLastLocation = false;
    bool m_updatingLocation = false;
    bool m_updatingHeading = false;

    friend class CLLocationService;
};

// What the test sets and reads.
class CLLocationService {
public:
    static CLLocationService& shared();

    // Services on, headings available, status not determined, both requests and the
    // status query answered, no managers' calls kept.
    void reset();
    void setLocationServicesEnabled(bool enabled);
    void setHeadingAvailable(bool available);
    // The status the class answers, without telling any delegate.
    void setAuthorizationStatus(int32_t status);
    void setAnswersAuthorizationStatus(bool answers);
    void setAnswersAuthorizationRequests(bool always, bool whenInUse);

    // The user answered: the status changes and every manager's delegate hears it.
    void changeAuthorizationStatus(int32_t status);
    // To the delegates of the managers whose location updates run, each with the
    // manager's previous position.
    void deliverLocation(const CLLocation& location);
    // To the delegates of the managers whose heading updates run.
    void deliverHeading(const CLHeading& heading);
    // To the delegates of the managers whose location updates run.
    void failWithError(int64_t code);

    std::vector<std::string> calls();
    size_t managerCount();

private:
    friend class CLLocationManager;
    void record(std::string call);
    std::vector<CLLocationManager*> managers();
    bool exists(CLLocationManager* manager);
    bool delivers();

    std::mutex m_lock;
    std::vector<CLLocationManager*> m_managers;
    std::vector<std::string> m_calls;
    int32_t m_status = kCLAuthorizationStatusNotDetermined;
    bool m_servicesEnabled = true;
    bool m_headingAvailable = true;
    bool m_answersStatus = true;
    bool m_answersAlways = true;
    bool m_answersWhenInUse = true;
};

}  // namespace host
