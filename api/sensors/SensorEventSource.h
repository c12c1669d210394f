#pragma once
// The process-wide source of one sensor's samples: it owns the platform sensor, keeps the
// newest sample in one record and knows the script objects that listen to it. The first
// listener (other than a "permissionStatus" one) starts the sensor, the last one leaving
// stops it and hands the source back to the services, which may delete it. The sensor
// runs at the smallest interval any listener asks for, one day when none asks for less.
//
// Sources live on the main thread; platform callbacks reach them there.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace coreplayer {
class CoreGlobals;
}

namespace Quenvar {
class SensorObject;
class String;
}  // namespace Quenvar

namespace coreplayer {

// The newest sample of a sensor: a timestamp in milliseconds, then the sensor's numbers.
struct SensorEventInfo {
    virtual ~SensorEventInfo() = default;
    // Every number NaN.
    virtual void reset() { timestamp = std::numeric_limits<double>::quiet_NaN(); }
    virtual void copyFrom(const SensorEventInfo& other) { timestamp = other.timestamp; }

    double timestamp = std::numeric_limits<double>::quiet_NaN();
};

// Acceleration in units of standard gravity, turned to the stage's orientation.
struct AccelerometerEventInfo final : SensorEventInfo {
    void reset() override {
        SensorEventInfo::reset();
        x = y = z = std::numeric_limits<double>::quiet_NaN();
    }
    void copyFrom(const SensorEventInfo& other) override;

    double x = std::numeric_limits<double>::quiet_NaN();
    double y = std::numeric_limits<double>::quiet_NaN();
    double z = std::numeric_limits<double>::quiet_NaN();
};

// The attitude: roll, yaw and pitch in degrees, then the quaternion (w, x, y, z), all
// turned to the device's orientation.
struct DeviceRotationEventInfo final : SensorEventInfo {
    void reset() override {
        SensorEventInfo::reset();
        roll = yaw = pitch = w = x = y = z = std::numeric_limits<double>::quiet_NaN();
    }
    void copyFrom(const SensorEventInfo& other) override;

    double roll = std::numeric_limits<double>::quiet_NaN();
    double yaw = std::numeric_limits<double>::quiet_NaN();
    double pitch = std::numeric_limits<double>::quiet_NaN();
    double w = std::numeric_limits<double>::quiet_NaN();
    double x = std::numeric_limits<double>::quiet_NaN();
    double y = std::numeric_limits<double>::quiet_NaN();
    double z = std::numeric_limits<double>::quiet_NaN();
};

// A position: latitude and longitude in degrees, altitude and the two accuracies in
// metres, speed in metres per second and the heading in degrees from true north; the
// timestamp in milliseconds since the platform's reference date.
struct GeolocationEventInfo final : SensorEventInfo {
    void reset() override {
        SensorEventInfo::reset();
        latitude = longitude = altitude = horizontalAccuracy = verticalAccuracy = speed = heading =
            std::numeric_limits<double>::quiet_NaN();
    }
    void copyFrom(const SensorEventInfo& other) override;

    double latitude = std::numeric_limits<double>::quiet_NaN();
    double longitude = std::numeric_limits<double>::quiet_NaN();
    double altitude = std::numeric_limits<double>::quiet_NaN();
    double horizontalAccuracy = std::numeric_limits<double>::quiet_NaN();
    double verticalAccuracy = std::numeric_limits<double>::quiet_NaN();
    double speed = std::numeric_limits<double>::quiet_NaN();
    double heading = std::numeric_limits<double>::quiet_NaN();
};

class SensorEventSource {
public:
    // One day: the interval while no listener asks for less.
    static constexpr double kIdleInterval = 86'400'000;

    explicit SensorEventSource(CoreGlobals* globals) : m_globals(globals) {}
    virtual ~SensorEventSource();
    SensorEventSource(const SensorEventSource&) = delete;
    SensorEventSource& operator=(const SensorEventSource&) = delete;

    // `type` null for a sensor whose listeners have no type.
    virtual void addListener(Quenvar::SensorObject* object, Quenvar::String* type);
    virtual bool isMuted() { return mutedByPlatform() || isUnavailable(); }
    SensorEventInfo* latestSample() { return m_latest; }
    virtual void removeListener(Quenvar::SensorObject* object);
    virtual void intervalChanged(Quenvar::SensorObject*) { recomputeInterval(); }
    virtual void storeSample(const SensorEventInfo& record) { m_latest->copyFrom(record); }
    // A script asked for the sensor's permission; nothing to ask in the base.
    virtual void requestPermission() {}

    double interval() const { return m_interval; }
    const std::vector<Quenvar::SensorObject*>& listeners() const { return m_listeners; }
    CoreGlobals* globals() const { return m_globals; }

protected:
    virtual void start() {}
    virtual void applyInterval() {}
    virtual bool mutedByPlatform() { return false; }
    virtual bool isUnavailable() = 0;
    virtual void stop() {}
    void recomputeInterval();

    CoreGlobals* m_globals;
    std::vector<Quenvar::SensorObject*> m_listeners;
    double m_interval = kIdleInterval;
    // Owned; the family's class makes it.
    SensorEventInfo* m_latest = nullptr;
};

// The accelerometer family: its record, unavailable where the services have no
// accelerometer.
class AccelerometerEventSource : public SensorEventSource {
public:
    explicit AccelerometerEventSource(CoreGlobals* globals);

protected:
    bool isUnavailable() override;
};

// The device-rotation family: its record, unavailable where the services have no
// device rotation.
class DeviceRotationEventSource : public SensorEventSource {
public:
    explicit DeviceRotationEventSource(CoreGlobals* globals);

protected:
    bool isUnavailable() override;
};

// The geolocation family: its record, unavailable where the services have no
// geolocation.
class GeolocationEventSource : public SensorEventSource {
public:
    explicit GeolocationEventSource(CoreGlobals* globals);

protected:
    bool isUnavailable() override;
};

}  // namespace coreplayer
