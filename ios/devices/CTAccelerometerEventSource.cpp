/*
 * Feeds motion samples to script listeners, turned to the stage's orientation, and makes this
 * platform's sensor sources, permission manager and media operations. start() reads the
 * orientation and builds a platform object whose handler calls receiveSample(), which enters the
 * first listener's player and stores the sample through storeSample(). A rotation notice makes the
 * same object call readOrientation(), so later samples use the new orientation. The platform
 * object points back at its source without owning it, so stop() clears that pointer before letting
 * the object go.
 */
#include "ios/devices/CTAccelerometerEventSource.h"

#include <algorithm>
#include <cmath>

#include "api/display/StageObject.h"
#include "api/sensors/SensorObject.h"
#include "host/coremotion/CoreMotion.h"
#include "ios/devices/CTDeviceRotationEventSource.h"
#include "ios/devices/CTGeolocationEventSource.h"
#include "ios/devices/IOSMediaManagerOperation.h"
#include "ios/shell/player/CTPlayerConfiguration.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"

namespace ios {

namespace {

// Null when there is no object or its core is not a player's core; callers treat both as having no
// player.
coreplayer::CorePlayer* listenerPlayer(Quenvar::SensorObject* object) {
    auto* playerCore = object ? dynamic_cast<coreplayer::PlayerAvmCore*>(object->core()) : nullptr;
    return playerCore ? playerCore->player() : nullptr;
}

}  // namespace

// ----- the platform object

_CTAccelerometerEventSource::_CTAccelerometerEventSource(CTAccelerometerEventSource* source)
    : CTMotionPlatformObject(source) {
    // The clamp comes before the cast because converting a double beyond the uint32_t range is
    // undefined. The interval is set before the updates start, so they begin at the source's rate.
    updateIntervalMilliseconds(uint32_t(std::min(source->interval(), 4294967295.0)));
    // The handler holds nothing of the source: a sample after the stop finds `_this`
    // cleared. Samples arrive on the main thread here.
    m_motionManager->startAccelerometerUpdatesToQueue_withHandler(
        m_queue.get(), [this](const host::CMAccelerometerData& data) {
            if (CTAccelerometerEventSource* owner = _this)
                owner->receiveSample(data.timestamp, data.acceleration.x, data.acceleration.y,
                                     data.acceleration.z);
        });
    // The block captures this object's raw pointer, so the observer has to be removed before the
    // object is destroyed; setThis(nullptr) does that.
    m_rotationObserver = host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        CTStandaloneViewController::kViewDidRotateNotification, nullptr, [this](const host::NSNotification&) {
            if (CTAccelerometerEventSource* owner = _this) owner->readOrientation();
        });
}

// Covers an object destroyed without stop(). After stop() the call is a repeat, and the zeroed
// token keeps the observer from being removed twice.
_CTAccelerometerEventSource::~_CTAccelerometerEventSource() {
    setThis(nullptr);
}

void _CTAccelerometerEventSource::updateIntervalMilliseconds(uint32_t milliseconds) {
    // Core Motion takes seconds: 50 milliseconds become 0.05.
    if (m_motionManager) m_motionManager->setAccelerometerUpdateInterval(milliseconds / 1000.0);
}

// Null is the teardown: it ends the updates and the rotation observer, then clears the back
// pointer. Another source only replaces the pointer; nothing is started again.
void _CTAccelerometerEventSource::setThis(CTAccelerometerEventSource* source) {
    if (!source) {
        release(&host::CMMotionManager::stopAccelerometerUpdates);
        if (m_rotationObserver)
            host::NSNotificationCenter::defaultCenter().removeObserver(m_rotationObserver);
        m_rotationObserver = 0;
    }
    _this = source;
}

// ----- the source

CTAccelerometerEventSource::CTAccelerometerEventSource(coreplayer::CoreGlobals* globals)
    : AccelerometerEventSource(globals) {
    readOrientation();
}

// The platform object would otherwise keep a pointer to a destroyed source. The base destructor
// could not do this, since by then a virtual stop() no longer reaches this class.
CTAccelerometerEventSource::~CTAccelerometerEventSource() {
    stop();
}

// The first switch that decides wins. A configured value settles the answer either way: a set 0
// returns false here, before the support and platform checks are reached.
bool CTAccelerometerEventSource::isMuted() {
    if (CTPlayerConfiguration::isAccelerometerMuted()) return true;
    if (m_globals && m_globals->muteAccelerometer != coreplayer::kSettingUnset)
        return m_globals->muteAccelerometer != 0;
    // Without globals there are no device services to ask, so the source counts as muted.
    if (!m_globals || !m_globals->deviceServices().accelerometerSupported()) return true;
    return mutedByPlatform() || isUnavailable();
}

// An object that is not registered is ignored, so the base class's removal runs for registered
// listeners only.
void CTAccelerometerEventSource::removeListener(Quenvar::SensorObject* object) {
    if (std::find(m_listeners.begin(), m_listeners.end(), object) == m_listeners.end()) return;
    AccelerometerEventSource::removeListener(object);
}

// The platform reports the acceleration gravity causes; the stage's axes turn with its
// orientation, z never.
void CTAccelerometerEventSource::storeSample(const coreplayer::SensorEventInfo& record) {
    // The base class stores the record first; the turn is then made in place on m_latest, leaving
    // the caller's record unchanged.
    AccelerometerEventSource::storeSample(record);
    auto* sample = static_cast<coreplayer::AccelerometerEventInfo*>(m_latest);
    // Both values are copied first, since the quarter turns swap them and the first assignment
    // would overwrite an input of the second.
    const double x = sample->x, y = sample->y;
    // For x 0.2 and y 0.9, kRotatedRight gives -0.9 and 0.2, and kRotatedLeft gives 0.9 and -0.2.
    // kDefault and kUnknown leave the sample as it is.
    switch (m_orientation) {
        case kUpsideDown:
            sample->x = -x;
            sample->y = -y;
            break;
        case kRotatedRight:
            sample->x = -y;
            sample->y = x;
            break;
        case kRotatedLeft:
            sample->x = y;
            sample->y = -x;
            break;
        default:
            break;
    }
}

void CTAccelerometerEventSource::receiveSample(double timestamp, double x, double y, double z) {
    // A sample with no listener, or whose first listener has no player, is dropped.
    if (m_listeners.empty()) return;
    coreplayer::CorePlayer* player = listenerPlayer(m_listeners.front());
    if (!player) return;
    coreplayer::enterPlayer(*player, [&] {
        coreplayer::AccelerometerEventInfo sample;
        // Seconds become milliseconds: 12.5 is stored as 12500.
        sample.timestamp = timestamp * 1000;
        // A device lying face up reports z near -1, which is stored as 1. The signs change before
        // storeSample() turns x and y.
        sample.x = -x;
        sample.y = -y;
        sample.z = -z;
        storeSample(sample);
    });
}

void CTAccelerometerEventSource::readOrientation() {
    coreplayer::CorePlayer* player = m_listeners.empty() ? nullptr : listenerPlayer(m_listeners.front());
    auto* stage = player && player->avmCore()
                      ? dynamic_cast<Quenvar::StageObject*>(player->avmCore()->stage())
                      : nullptr;
    if (!stage) {
        // With no stage to ask, samples are stored unturned.
        m_orientation = kDefault;
        return;
    }
    Quenvar::String* name = stage->get_orientation();
    struct Row {
        const char* name;
        uint32_t orientation;
    };
    constexpr Row kRows[] = {{"default", kDefault},
                             {"upsideDown", kUpsideDown},
                             {"rotatedRight", kRotatedRight},
                             {"rotatedLeft", kRotatedLeft}};
    // Set before the search, so a null or unlisted name ends as kUnknown, not as the previous
    // orientation.
    m_orientation = kUnknown;
    for (const Row& row : kRows)
        if (name && name->equalsLatin1(row.name)) m_orientation = row.orientation;
}

// The source is made before its first listener registers, so its reading at construction
// has no stage to read: the first listener's stage is read as the updates start.
void CTAccelerometerEventSource::start() {
    // A second start keeps the running platform object. The orientation is read before that object
    // exists, so its first sample is already turned correctly.
    if (m_platform) return;
    readOrientation();
    m_platform = std::make_shared<_CTAccelerometerEventSource>(this);
}

void CTAccelerometerEventSource::applyInterval() {
    // A source that is not started needs nothing here: the platform object reads the interval when
    // start() builds it.
    if (m_platform) m_platform->updateIntervalMilliseconds(uint32_t(std::min(m_interval, 4294967295.0)));
}

void CTAccelerometerEventSource::stop() {
    if (!m_platform) return;
    // Detaching explicitly ends the updates even if something else still shares the platform
    // object.
    m_platform->setThis(nullptr);
    m_platform.reset();
}

// ----- the services

PlatformDeviceServicesIOS::PlatformDeviceServicesIOS(coreplayer::CoreGlobals* globals)
    : PlatformDeviceServices(globals) {
    m_accelerometerSupported = true;
    m_deviceRotationSupported = true;
    m_geolocationSupported = true;
}

void PlatformDeviceServicesIOS::releaseSource(coreplayer::SensorEventSource* source) {
    // After a match the passed pointer must not be used again. Other sources are left alone.
    if (source == m_accelerometerSource.get()) m_accelerometerSource.reset();
}

std::unique_ptr<coreplayer::SensorEventSource> PlatformDeviceServicesIOS::createDeviceRotationSource() {
    return std::make_unique<CTDeviceRotationEventSource>(m_globals);
}

std::unique_ptr<coreplayer::SensorEventSource> PlatformDeviceServicesIOS::createGeolocationSource() {
    return std::make_unique<CTGeolocationEventSource>(m_globals);
}

coreplayer::MediaManagerOperation* PlatformDeviceServicesIOS::createMediaOperation(
    coreplayer::CorePlayer& player, Zunder::ASyncManager& registry) {
    // Nothing here keeps or deletes the operation; it leaves as a raw pointer.
    return new IOSMediaManagerOperation(player, registry);
}

std::unique_ptr<coreplayer::PermissionManager> PlatformDeviceServicesIOS::createPermissionManager() {
    return std::make_unique<IOSPermissionManager>();
}

std::unique_ptr<coreplayer::SensorEventSource> PlatformDeviceServicesIOS::createAccelerometerSource() {
    return std::make_unique<CTAccelerometerEventSource>(m_globals);
}

}  // namespace ios
