#pragma once
// The device's accelerometer under the process's accelerometer source, and the device
// services of this platform (`PlatformDeviceServicesIOS`), which say the sensors exist
// and make this source and the device-rotation one.
//
// While started the source owns a platform object that runs the motion manager's
// accelerometer updates at the source's interval; each sample has its signs turned
// (the platform reports gravity downwards) and its x and y turned to the stage's
// orientation, read at construction, as the updates start and again when the stage view
// rotates. The muting
// switches are the user-defaults one, then the configuration key "MuteAccelerometer".

#include <cstdint>
#include <memory>

#include "api/sensors/PermissionManager.h"
#include "api/sensors/PlatformDeviceServices.h"
#include "api/sensors/SensorEventSource.h"
#include "host/foundation/NSNotificationCenter.h"
#include "ios/devices/CTMotionPlatformObject.h"

namespace ios {

class CTAccelerometerEventSource;

// The platform object of a started source, with the observer of the stage view's
// rotations.
class _CTAccelerometerEventSource final : public CTMotionPlatformObject<CTAccelerometerEventSource> {
public:
    explicit _CTAccelerometerEventSource(CTAccelerometerEventSource* source);
    ~_CTAccelerometerEventSource() override;

    void updateIntervalMilliseconds(uint32_t milliseconds);
    void setThis(CTAccelerometerEventSource* source);

private:
    host::NSNotificationCenter::ObserverToken m_rotationObserver = 0;
};

class CTAccelerometerEventSource final : public coreplayer::AccelerometerEventSource {
public:
    // The orientations of the stage, as the samples are turned to them.
    enum Orientation : uint32_t {
        kUnknown = 0,
        kDefault = 1,
        kUpsideDown = 2,
        kRotatedRight = 3,
        kRotatedLeft = 4
    };

    explicit CTAccelerometerEventSource(coreplayer::CoreGlobals* globals);
    ~CTAccelerometerEventSource() override;

    bool isMuted() override;
    void removeListener(Quenvar::SensorObject* object) override;
    void storeSample(const coreplayer::SensorEventInfo& record) override;

    // A sample of the platform (seconds, acceleration as the device reports it), on the
    // main thread: stored inside the first listener's player.
    void receiveSample(double timestamp, double x, double y, double z);
    // Reads the first player's stage orientation again.
    void readOrientation();
    void setOrientation(uint32_t orientation) { m_orientation = orientation; }
    uint32_t orientation() const { return m_orientation; }
    bool isStarted() const { return bool(m_platform); }

protected:
    void start() override;
    void applyInterval() override;
    void stop() override;

private:
    uint32_t m_orientation = kDefault;
    std::shared_ptr<_CTAccelerometerEventSource> m_platform;
};

class PlatformDeviceServicesIOS final : public coreplayer::PlatformDeviceServices {
public:
    explicit PlatformDeviceServicesIOS(coreplayer::CoreGlobals* globals);

    // Only the accelerometer's source goes; the device-rotation and geolocation ones
    // stay, stopped, for the next listener.
    void releaseSource(coreplayer::SensorEventSource* source) override;

protected:
    std::unique_ptr<coreplayer::SensorEventSource> createAccelerometerSource() override;
    std::unique_ptr<coreplayer::SensorEventSource> createDeviceRotationSource() override;
    std::unique_ptr<coreplayer::SensorEventSource> createGeolocationSource() override;
    std::unique_ptr<coreplayer::PermissionManager> createPermissionManager() override;

public:
    // The photo library's operations (ios/devices/IOSMediaManagerOperation.h).
    coreplayer::MediaManagerOperation* createMediaOperation(coreplayer::CorePlayer& player,
                                                            Zunder::ASyncManager& registry) override;
};

}  // namespace ios
