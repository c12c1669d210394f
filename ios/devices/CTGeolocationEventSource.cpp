/*
 * Carries a location manager's callbacks into the player's geolocation objects. A delegate object
 * owns the manager and passes what it hears to the source through `_this`; the source enters the
 * first listener's player, writes the reading into `m_latest` or changes the muting, and tells the
 * listeners. The delegate is made by the first start() and stays through stop() until the source
 * is destroyed. `m_muted` is computed from the system while there are no listeners, and after that
 * changes only through setMuted. The permission manager at the end reads system statuses without
 * asking the user.
 */
#include "ios/devices/CTGeolocationEventSource.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "api/sensors/GeolocationObject.h"
#include "api/sensors/SensorObject.h"
#include "host/avfoundation/AVCaptureDevice.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/photos/ALAssetsLibrary.h"
#include "host/uikit/UIDevice.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"

namespace ios {

namespace {

// Every other status counts as not granted, "not determined" included, so code that must tell
// undecided from refused tests for that separately.
bool isGranted(int32_t status) {
    return status == host::kCLAuthorizationStatusAuthorizedAlways ||
           status == host::kCLAuthorizationStatusAuthorizedWhenInUse;
}

// The Info.plist text of `key` exists.
bool hasInfoText(const host::NSBundle* bundle, const char* key) {
    return bundle && bundle->objectForInfoDictionaryKey(key);
}

// Parsing stops at the second dot, so "10.3.1" gives 10.3. A text that does not begin with a
// number gives 0 and takes the branches for older systems.
float systemVersion() {
    return std::strtof(host::UIDevice::currentDevice().systemVersion().c_str(), nullptr);
}

// Milliseconds since the platform's reference date.
double referenceMilliseconds(double seconds) {
    return seconds * 1000;
}

}  // namespace

// ----- the platform object

_CTGeolocationEventSource::_CTGeolocationEventSource(CTGeolocationEventSource* source) : _this(source) {}

std::shared_ptr<_CTGeolocationEventSource> _CTGeolocationEventSource::initWithThis(
    CTGeolocationEventSource* source) {
    // A shared pointer from the start: setThis later calls shared_from_this, which needs one to
    // exist.
    auto self = std::make_shared<_CTGeolocationEventSource>(source);
    self->_locationManager = std::make_unique<host::CLLocationManager>();
    // The manager gets a plain pointer, so the role has to be withdrawn before this object goes;
    // setThis and the destructor both do so.
    self->_locationManager->setDelegate(self.get());
    // If the class cannot tell the status, the field keeps its initial "not determined" and the
    // next step asks the user.
    if (host::CLLocationManager::respondsToAuthorizationStatus())
        self->_currentAuthStatus = host::CLLocationManager::authorizationStatus();
    if (self->_currentAuthStatus == host::kCLAuthorizationStatusNotDetermined) self->requestAuthorization();
    return self;
}

_CTGeolocationEventSource::~_CTGeolocationEventSource() {
    // The manager is already null here when the block queued by setThis has dropped it.
    if (_locationManager) _locationManager->setDelegate(nullptr);
}

// From system 11 "always" is asked only beside the when-in-use text; before, the always
// text asks for it and else the when-in-use text for that.
void _CTGeolocationEventSource::requestAuthorization() {
    const std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    const bool always = hasInfoText(bundle.get(), "NSLocationAlwaysUsageDescription");
    const bool whenInUse = hasInfoText(bundle.get(), "NSLocationWhenInUseUsageDescription");
    const bool alwaysAndWhenInUse = hasInfoText(bundle.get(), "NSLocationAlwaysAndWhenInUseUsageDescription");
    host::CLLocationManager& manager = *_locationManager;
    if (systemVersion() >= 11.0f) {
        if (whenInUse && alwaysAndWhenInUse && manager.respondsToRequestAlwaysAuthorization())
            manager.requestAlwaysAuthorization();
    } else if (always && manager.respondsToRequestAlwaysAuthorization()) {
        // The branches exclude each other, so at most one request is made. On system 10.3 with
        // both the always and the when-in-use text, the always request is the one made if the
        // manager supports it.
        manager.requestAlwaysAuthorization();
    } else if (whenInUse && manager.respondsToRequestWhenInUseAuthorization()) {
        manager.requestWhenInUseAuthorization();
    }
}

void _CTGeolocationEventSource::startUpdating() {
    if (!_locationManager) return;
    // The background setting exists from system 9 on, and the platform raises an exception if it
    // is turned on without "location" among the background modes, hence the search through the
    // Info.plist first.
    if (systemVersion() >= 9.0f) {
        const std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
        const host::PropertyListValue* modes =
            bundle ? bundle->objectForInfoDictionaryKey("UIBackgroundModes") : nullptr;
        // A missing bundle, key or array leaves the list null and the background setting
        // untouched; entries that are not strings are passed over.
        const host::PropertyListArray* list = modes ? modes->array() : nullptr;
        bool location = false;
        if (list)
            for (const host::PropertyListValue& mode : *list)
                location = location || (mode.string() && *mode.string() == "location");
        if (location) _locationManager->setAllowsBackgroundLocationUpdates(true);
    }
    _locationManager->startUpdatingLocation();
    if (host::CLLocationManager::headingAvailable()) _locationManager->startUpdatingHeading();
}

void _CTGeolocationEventSource::stopUpdating() {
    if (!_locationManager) return;
    // Only the updates end. The manager, its delegate role and the known status stay, so a later
    // start() resumes with the same object and does not ask for authorization again.
    _locationManager->stopUpdatingLocation();
    _locationManager->stopUpdatingHeading();
}

// Let go: the manager stops telling this object, which goes with it once the main loop
// has finished what is queued before.
void _CTGeolocationEventSource::setThis(CTGeolocationEventSource* source) {
    _this = source;
    if (source) return;
    // Done at once and not in the queued block, because the source may be gone before that block
    // runs.
    if (_locationManager) _locationManager->setDelegate(nullptr);
    // The source drops its own reference right after this call; the copy held by the block keeps
    // the object alive until then.
    std::shared_ptr<_CTGeolocationEventSource> self = shared_from_this();
    host::performSelectorOnMainThread_withObject_waitUntilDone(
        [self]() mutable {
            // The manager goes before the block's reference, since releasing that may destroy this
            // object. Nothing may use `self` after it.
            self->_locationManager.reset();
            self.reset();
        },
        false);
}

void _CTGeolocationEventSource::locationManager_didUpdateToLocation_fromLocation(
    host::CLLocationManager*, const host::CLLocation& newLocation, const host::CLLocation*) {
    // A null owner means the source has let go, and the reading is dropped.
    if (CTGeolocationEventSource* owner = _this) owner->storeLocation(newLocation);
}

void _CTGeolocationEventSource::locationManager_didUpdateHeading(host::CLLocationManager*,
                                                                 const host::CLHeading& heading) {
    if (CTGeolocationEventSource* owner = _this) owner->storeHeading(heading);
}

void _CTGeolocationEventSource::locationManager_didFailWithError(host::CLLocationManager*, int64_t code) {
    if (CTGeolocationEventSource* owner = _this) owner->handleError(code);
}

void _CTGeolocationEventSource::locationManager_didChangeAuthorizationStatus(host::CLLocationManager*,
                                                                             int32_t status) {
    CTGeolocationEventSource* owner = _this;
    if (!owner) return;
    // The old status is taken before it is overwritten: the owner needs both to tell a first
    // decision from a later change or a repeat.
    const int32_t old = _currentAuthStatus;
    _currentAuthStatus = status;
    owner->authorizationChanged(old, status);
}

// ----- the source

CTGeolocationEventSource::CTGeolocationEventSource(coreplayer::CoreGlobals* globals)
    : GeolocationEventSource(globals),
      m_hasAuthorizationStatus(host::CLLocationManager::respondsToAuthorizationStatus()) {
    // Called for its effect on `m_muted`, which it computes from the system while the listener
    // list is empty.
    isUnavailable();
}

CTGeolocationEventSource::~CTGeolocationEventSource() {
    if (!m_platform) return;
    // The order matters: updates stop while the manager is still there, then the back pointer is
    // cleared so that no callback reaches a destroyed source, and last the reference is dropped.
    m_platform->stopUpdating();
    m_platform->setThis(nullptr);
    m_platform.reset();
}

void CTGeolocationEventSource::start() {
    // Making the delegate may also put the authorization question to the user, so a first start()
    // can ask as well as run updates.
    if (!m_platform) m_platform = _CTGeolocationEventSource::initWithThis(this);
    m_platform->startUpdating();
}

void CTGeolocationEventSource::stop() {
    if (m_platform) m_platform->stopUpdating();
}

void CTGeolocationEventSource::requestPermission() {
    start();
}

// While listeners are there the last decided state stands.
bool CTGeolocationEventSource::isUnavailable() {
    if (!m_listeners.empty()) return m_muted;
    bool unavailable;
    // Without a status from the class, the location services switch is all there is to go by.
    if (!m_hasAuthorizationStatus) {
        unavailable = !host::CLLocationManager::locationServicesEnabled();
    } else if (!host::CLLocationManager::locationServicesEnabled()) {
        unavailable = true;
    } else {
        // An undecided status counts as unavailable too, so a source begins muted until the user
        // has granted access.
        unavailable = !isGranted(host::CLLocationManager::authorizationStatus());
    }
    m_muted = unavailable;
    return unavailable;
}

// The callers' lambdas capture locals by reference, so the work has to be finished when this
// returns and must not be kept for later. With no listener, or one whose core is not a player's,
// the work is skipped.
template <class Work>
void CTGeolocationEventSource::inFirstListenersPlayer(Work&& work) {
    if (m_listeners.empty()) return;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(m_listeners.front()->core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) return;
    coreplayer::enterPlayer(*player, std::forward<Work>(work));
}

void CTGeolocationEventSource::storeLocation(const host::CLLocation& location) {
    inFirstListenersPlayer([&] {
        // The cast is unchecked and relies on `m_latest` being a geolocation record. The heading
        // field is not touched here, so the last heading stays beside the new position.
        auto& record = static_cast<coreplayer::GeolocationEventInfo&>(*m_latest);
        record.timestamp = referenceMilliseconds(location.timestamp);
        record.latitude = location.coordinate.latitude;
        record.longitude = location.coordinate.longitude;
        record.altitude = location.altitude;
        record.horizontalAccuracy = location.horizontalAccuracy;
        record.verticalAccuracy = location.verticalAccuracy;
        record.speed = location.speed;
        // A reading shows that access works, so it ends a muting. It comes after the record is
        // filled, and is not forced, so further readings send no more status events.
        setMuted(false, false);
    });
}

void CTGeolocationEventSource::storeHeading(const host::CLHeading& heading) {
    inFirstListenersPlayer([&] {
        auto& record = static_cast<coreplayer::GeolocationEventInfo&>(*m_latest);
        // The timestamp is shared with the position: it tells the time of whichever reading came
        // last.
        record.timestamp = referenceMilliseconds(heading.timestamp);
        record.heading = heading.trueHeading;
    });
}

void CTGeolocationEventSource::handleError(int64_t code) {
    inFirstListenersPlayer([&] {
        // Only a denial mutes the source; any error, passing ones included, resets the record.
        if (code == host::kCLErrorDenied) setMuted(true, false);
        m_latest->reset();
    });
}

// The first decision after "not determined" always tells the objects of the muting.
void CTGeolocationEventSource::authorizationChanged(int32_t oldStatus, int32_t status) {
    const bool granted = isGranted(status);
    inFirstListenersPlayer([&] {
        // Forcing matters when the value stays the same: a source muted while undecided and then
        // denied goes from true to true, and without it the listeners would hear nothing.
        setMuted(!granted, oldStatus == host::kCLAuthorizationStatusNotDetermined &&
                               status != host::kCLAuthorizationStatusNotDetermined);
    });
    // A callback that repeats the known status answers no permission request.
    if (status != oldStatus) reportAuthorization(granted);
}

// A copy of the listeners: a listener may add or remove others.
void CTGeolocationEventSource::setMuted(bool value, bool forced) {
    if (!forced && value == m_muted) return;
    m_muted = value;
    const std::vector<Quenvar::SensorObject*> objects = m_listeners;
    for (Quenvar::SensorObject* object : objects) {
        // Looked up by address in the live list before use, so an object removed by an earlier
        // listener is not touched, even if it has been deleted.
        if (std::find(m_listeners.begin(), m_listeners.end(), object) == m_listeners.end()) continue;
        if (auto* geolocation = dynamic_cast<Quenvar::GeolocationObject*>(object))
            geolocation->dispatchMutedStatus(value);
    }
}

void CTGeolocationEventSource::reportAuthorization(bool granted) {
    // Updates are started before the answers go out, so they are already under way when an asking
    // object reacts.
    if (granted) start();
    inFirstListenersPlayer([&] {
        const uint32_t status = granted ? coreplayer::kGrantedString : coreplayer::kDeniedString;
        const std::vector<Quenvar::SensorObject*> objects = m_listeners;
        for (Quenvar::SensorObject* object : objects) {
            // The same guard as in setMuted: answering one object may remove another.
            if (std::find(m_listeners.begin(), m_listeners.end(), object) == m_listeners.end()) continue;
            if (auto* geolocation = dynamic_cast<Quenvar::GeolocationObject*>(object))
                geolocation->answerPermissionRequest(status);
        }
    });
}

// ----- permissions

std::optional<uint32_t> IOSPermissionManager::systemStatus(int32_t kind) {
    // Both camera kinds share the video capture authorization.
    if (kind == kCamera || kind == kCameraUI) {
        switch (host::AVCaptureDevice::authorizationStatusForMediaType(host::AVMediaType::kVideo)) {
            case host::AVAuthorizationStatusAuthorized:
                return coreplayer::kGrantedString;
            case host::AVAuthorizationStatusNotDetermined:
                return coreplayer::kUnknownPermissionString;
            // Whatever is neither authorized nor undecided, such as a restriction set on the
            // device, is reported as denied.
            default:
                return coreplayer::kDeniedString;
        }
    }
    if (kind == kCameraRoll) {
        switch (host::ALAssetsLibrary::authorizationStatus()) {
            case host::ALAuthorizationStatusAuthorized:
                return coreplayer::kGrantedString;
            case host::ALAuthorizationStatusNotDetermined:
                return coreplayer::kUnknownPermissionString;
            default:
                return coreplayer::kDeniedString;
        }
    }
    // An empty result means there is no system status for this kind, which differs from the
    // "unknown" string for a question the user has not decided yet.
    if (kind != kLocation) return std::nullopt;
    const int32_t status = host::CLLocationManager::authorizationStatus();
    if (isGranted(status)) return coreplayer::kGrantedString;
    if (status == host::kCLAuthorizationStatusNotDetermined) return coreplayer::kUnknownPermissionString;
    return coreplayer::kDeniedString;
}

}  // namespace ios
