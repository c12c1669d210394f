/*
 * Plays a location service whose behaviour is scripted. Managers enter themselves in one
 * process-wide service, which logs their life and their requests, supplies the answers they give
 * about status and abilities, and passes scripted positions, headings, errors and status changes
 * to their delegates. The service's lock guards its own state and is never held while a delegate
 * runs, so a delegate may call back or destroy managers. A manager's delegate, flags and last
 * location lie outside that lock, so callers must keep deliveries and manager calls from
 * overlapping across threads.
 */
#include "host/corelocation/CoreLocation.h"

#include <algorithm>

namespace host {

CLLocationManager::CLLocationManager() {
    CLLocationService& service = CLLocationService::shared();
    {
        std::lock_guard<std::mutex> hold(service.m_lock);
        service.m_managers.push_back(this);
    }
    // record takes the same lock, and std::mutex is not recursive, so the block above has to end
    // first.
    service.record("init");
}

CLLocationManager::~CLLocationManager() {
    CLLocationService& service = CLLocationService::shared();
    {
        std::lock_guard<std::mutex> hold(service.m_lock);
        // Once the pointer is gone, exists() turns false and a delivery round already under way
        // skips this manager.
        service.m_managers.erase(std::remove(service.m_managers.begin(), service.m_managers.end(), this),
                                 service.m_managers.end());
    }
    service.record("dealloc");
}

int32_t CLLocationManager::authorizationStatus() {
    CLLocationService& service = CLLocationService::shared();
    std::lock_guard<std::mutex> hold(service.m_lock);
    return service.m_status;
}

bool CLLocationManager::locationServicesEnabled() {
    CLLocationService& service = CLLocationService::shared();
    std::lock_guard<std::mutex> hold(service.m_lock);
    return service.m_servicesEnabled;
}

bool CLLocationManager::headingAvailable() {
    CLLocationService& service = CLLocationService::shared();
    std::lock_guard<std::mutex> hold(service.m_lock);
    return service.m_headingAvailable;
}

bool CLLocationManager::respondsToAuthorizationStatus() {
    CLLocationService& service = CLLocationService::shared();
    std::lock_guard<std::mutex> hold(service.m_lock);
    return service.m_answersStatus;
}

bool CLLocationManager::respondsToRequestAlwaysAuthorization() const {
    CLLocationService& service = CLLocationService::shared();
    std::lock_guard<std::mutex> hold(service.m_lock);
    return service.m_answersAlways;
}

bool CLLocationManager::respondsToRequestWhenInUseAuthorization() const {
    CLLocationService& service = CLLocationService::shared();
    std::lock_guard<std::mutex> hold(service.m_lock);
    return service.m_answersWhenInUse;
}

void CLLocationManager::setDelegate(CLLocationManagerDelegate* delegate) {
    CLLocationService::shared().record(delegate ? "setDelegate" : "setDelegate: nil");
    m_delegate = delegate;
}

void CLLocationManager::requestAlwaysAuthorization() {
    // The request is only logged: the status stays as it was and no delegate hears of it until the
    // script calls changeAuthorizationStatus.
    CLLocationService::shared().record("requestAlwaysAuthorization");
}

void CLLocationManager::requestWhenInUseAuthorization() {
    CLLocationService::shared().record("requestWhenInUseAuthorization");
}

void CLLocationManager::setAllowsBackgroundLocationUpdates(bool allows) {
    CLLocationService::shared().record(allows ? "setAllowsBackgroundLocationUpdates: YES"
                                              : "setAllowsBackgroundLocationUpdates: NO");
}

void CLLocationManager::startUpdatingLocation() {
    CLLocationService::shared().record("startUpdatingLocation");
    // The flag opens this manager to deliverLocation and failWithError. It is not a count, so one
    // stop ends any number of starts, though each call is logged.
    m_updatingLocation = true;
}

void CLLocationManager::stopUpdatingLocation() {
    CLLocationService::shared().record("stopUpdatingLocation");
    m_updatingLocation = false;
}

void CLLocationManager::startUpdatingHeading() {
    CLLocationService::shared().record("startUpdatingHeading");
    m_updatingHeading = true;
}

void CLLocationManager::stopUpdatingHeading() {
    CLLocationService::shared().record("stopUpdatingHeading");
    m_updatingHeading = false;
}

// ----- the script

CLLocationService& CLLocationService::shared() {
    static CLLocationService service;
    return service;
}

void CLLocationService::reset() {
    // The list of managers is kept, since they are still alive, and so are their delegates, update
    // flags and last locations.
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.clear();
    m_status = kCLAuthorizationStatusNotDetermined;
    m_servicesEnabled = m_headingAvailable = true;
    m_answersStatus = m_answersAlways = m_answersWhenInUse = true;
}

void CLLocationService::setLocationServicesEnabled(bool enabled) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_servicesEnabled = enabled;
}

void CLLocationService::setHeadingAvailable(bool available) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_headingAvailable = available;
}

// Changes the answer silently; changeAuthorizationStatus is the call that also tells the
// delegates.
void CLLocationService::setAuthorizationStatus(int32_t status) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_status = status;
}

void CLLocationService::setAnswersAuthorizationStatus(bool answers) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_answersStatus = answers;
}

void CLLocationService::setAnswersAuthorizationRequests(bool always, bool whenInUse) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_answersAlways = always;
    m_answersWhenInUse = whenInUse;
}

std::vector<CLLocationManager*> CLLocationService::managers() {
    std::lock_guard<std::mutex> hold(m_lock);
    // The copy lets callers loop without the lock while delegates create or destroy managers. A
    // manager created during a round is not in that round's copy.
    return m_managers;
}

// A delegate may let its manager go while the others are being told.
bool CLLocationService::exists(CLLocationManager* manager) {
    // Only addresses are compared, so a pointer to a destroyed manager may be passed.
    std::lock_guard<std::mutex> hold(m_lock);
    return std::find(m_managers.begin(), m_managers.end(), manager) != m_managers.end();
}

void CLLocationService::changeAuthorizationStatus(int32_t status) {
    // The status is stored first, so a delegate that asks authorizationStatus() from inside the
    // callback gets the new value. Delegates are told even if the status did not change.
    setAuthorizationStatus(status);
    for (CLLocationManager* manager : managers())
        if (exists(manager) && manager->m_delegate)
            manager->m_delegate->locationManager_didChangeAuthorizationStatus(manager, status);
}

// Positions and headings come only while services are on and the application is
// authorized.
bool CLLocationService::delivers() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_servicesEnabled && (m_status == kCLAuthorizationStatusAuthorizedAlways ||
                                 m_status == kCLAuthorizationStatusAuthorizedWhenInUse);
}

void CLLocationService::deliverLocation(const CLLocation& location) {
    if (!delivers()) return;
    for (CLLocationManager* manager : managers()) {
        // exists() has to come first, because the other tests read the manager, which an earlier
        // delegate in this round may have destroyed.
        if (!exists(manager) || !manager->m_updatingLocation || !manager->m_delegate) continue;
        // The old position is copied and the new one stored before the callback, after which the
        // manager is not touched, as its delegate may destroy it. The first delivery passes null
        // as the old position, the second passes the first; stopping updates does not clear it.
        const CLLocation previous = manager->m_lastLocation;
        const bool hadPrevious = manager->m_hasLastLocation;
        manager->m_lastLocation = location;
        manager->m_hasLastLocation = true;
        manager->m_delegate->locationManager_didUpdateToLocation_fromLocation(
            manager, location, hadPrevious ? &previous : nullptr);
    }
}

void CLLocationService::deliverHeading(const CLHeading& heading) {
    if (!delivers()) return;
    for (CLLocationManager* manager : managers())
        if (exists(manager) && manager->m_updatingHeading && manager->m_delegate)
            manager->m_delegate->locationManager_didUpdateHeading(manager, heading);
}

// Unlike the deliveries, a failure does not ask delivers(), so it arrives even with services off
// or authorization denied. Managers that update only headings are not told.
void CLLocationService::failWithError(int64_t code) {
    for (CLLocationManager* manager : managers())
        if (exists(manager) && manager->m_updatingLocation && manager->m_delegate)
            manager->m_delegate->locationManager_didFailWithError(manager, code);
}

std::vector<std::string> CLLocationService::calls() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
}

size_t CLLocationService::managerCount() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_managers.size();
}

void CLLocationService::record(std::string call) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(std::move(call));
}

}  // namespace host
