/*
 * Turns device-motion quaternions to the way the device is held and stores them with roll, pitch
 * and yaw in degrees. start() builds a platform object whose handler passes each sample to
 * receiveSample(), which works inside the first listener's player. The device's orientation is
 * read anew for each sample, so no rotation observer is needed. stop() clears the platform
 * object's pointer to the source before releasing it.
 */
#include "ios/devices/CTDeviceRotationEventSource.h"

#include <algorithm>
#include <cmath>

#include "api/sensors/PlatformDeviceServices.h"
#include "api/sensors/SensorObject.h"
#include "host/coremotion/CoreMotion.h"
#include "host/uikit/UIDevice.h"
#include "ios/shell/player/CTPlayerConfiguration.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"

namespace ios {

namespace {

// 180 divided by pi, for the radians that asin and atan2 return.
constexpr double kAttitudeDegreesPerRadian = 57.29577951308232;
// The device's physical orientations that turn the quaternion.
constexpr int64_t kHeldUpsideDown = 2, kHeldLandscapeLeft = 3, kHeldLandscapeRight = 4;

// Drops the fraction and caps large values before the cast, which would be undefined beyond the
// range: 16.7 gives 16, and 5000000000 gives 4294967295.
uint32_t wholeMilliseconds(double interval) {
    return uint32_t(std::min(interval, 4294967295.0));
}

}  // namespace

_CTDeviceRotationEventSource::_CTDeviceRotationEventSource(CTDeviceRotationEventSource* source)
    : CTMotionPlatformObject(source) {
    updateIntervalMilliseconds(wholeMilliseconds(source->interval()));
    m_motionManager->startDeviceMotionUpdatesToQueue_withHandler(
        m_queue.get(), [this](const host::CMDeviceMotion& motion) {
            if (CTDeviceRotationEventSource* owner = _this)
                owner->receiveSample(motion.timestamp, motion.quaternion.w, motion.quaternion.x,
                                     motion.quaternion.y, motion.quaternion.z);
        });
}

_CTDeviceRotationEventSource::~_CTDeviceRotationEventSource() {
    setThis(nullptr);
}

void _CTDeviceRotationEventSource::updateIntervalMilliseconds(uint32_t milliseconds) {
    if (m_motionManager) m_motionManager->setDeviceMotionUpdateInterval(milliseconds / 1000.0);
}

void _CTDeviceRotationEventSource::setThis(CTDeviceRotationEventSource* source) {
    // Updates stop before the pointer is cleared; a source that is not null only replaces the
    // pointer.
    if (!source) release(&host::CMMotionManager::stopDeviceMotionUpdates);
    _this = source;
}

CTDeviceRotationEventSource::CTDeviceRotationEventSource(coreplayer::CoreGlobals* globals)
    : DeviceRotationEventSource(globals) {}

CTDeviceRotationEventSource::~CTDeviceRotationEventSource() {
    // The platform object must not outlive the source with its pointer still set.
    stop();
}

bool CTDeviceRotationEventSource::isMuted() {
    if (CTPlayerConfiguration::isDeviceRotationMuted()) return true;
    return mutedByPlatform() || isUnavailable();
}

void CTDeviceRotationEventSource::receiveSample(double timestamp, double w, double x, double y, double z) {
    // Samples are dropped while there is no listener or the first one has no player.
    if (m_listeners.empty()) return;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(m_listeners.front()->core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) return;
    coreplayer::enterPlayer(*player, [&] {
        // Only x and y turn; w and z pass through. Held landscape left, x 0.1 and y 0.3 become
        // -0.3 and 0.1.
        double turnedX = x, turnedY = y;
        switch (host::UIDevice::currentDevice().orientation()) {
            case kHeldUpsideDown:
                turnedX = -x;
                turnedY = -y;
                break;
            case kHeldLandscapeLeft:
                turnedX = -y;
                turnedY = x;
                break;
            case kHeldLandscapeRight:
                turnedX = y;
                turnedY = -x;
                break;
            default:
                break;
        }
        coreplayer::DeviceRotationEventInfo sample;
        sample.timestamp = timestamp * 1000;
        sample.w = w;
        sample.x = turnedX;
        sample.y = turnedY;
        sample.z = z;
        // All three angles use the turned x and y, so they agree with the stored quaternion. With
        // w and turnedY both 0.7071 and the rest 0, the sine is about 1 and the roll about 90
        // degrees.
        sample.roll = kAttitudeDegreesPerRadian * std::asin(2 * (w * turnedY - turnedX * z));
        // atan2 takes both terms to keep the quadrant, so pitch and yaw span -180 to 180 degrees,
        // while roll stays within -90 to 90.
        sample.pitch =
            kAttitudeDegreesPerRadian *
            std::atan2(2 * (w * turnedX + turnedY * z), 1 - 2 * (turnedX * turnedX + turnedY * turnedY));
        sample.yaw = kAttitudeDegreesPerRadian *
                     std::atan2(2 * (turnedX * turnedY + w * z), 1 - 2 * (turnedY * turnedY + z * z));
        storeSample(sample);
    });
}

void CTDeviceRotationEventSource::start() {
    // A repeated start keeps the object that is already running.
    if (!m_platform) m_platform = std::make_shared<_CTDeviceRotationEventSource>(this);
}

void CTDeviceRotationEventSource::applyInterval() {
    if (m_platform) m_platform->updateIntervalMilliseconds(wholeMilliseconds(m_interval));
}

void CTDeviceRotationEventSource::stop() {
    if (!m_platform) return;
    // Ends the updates now, even if the object is still shared elsewhere.
    m_platform->setThis(nullptr);
    m_platform.reset();
}

}  // namespace ios
