#pragma once
// The platform's motion sensors as far as the engine uses them: a motion manager whose
// accelerometer and device-motion updates deliver samples to a handler at the update
// interval asked for.
//
// No sensor is behind it. A test (or the headless run) hands samples to every manager
// whose updates of that kind run (`CMMotionService::deliverAccelerometer`,
// `deliverDeviceMotion`); each
// handler is called on the delivering thread, where the platform calls it on the queue
// it was given. Every call the engine makes on a manager is kept in
// `CMMotionService::shared().calls()`, in order.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace host {

struct CMAcceleration {
    double x = 0, y = 0, z = 0;
};

// One accelerometer sample: seconds since the device started, and the acceleration in
// units of standard gravity.
struct CMAccelerometerData {
    double timestamp = 0;
    CMAcceleration acceleration;
};

// The device's attitude as a unit quaternion, and the seconds since the device started.
struct CMQuaternion {
    double x = 0, y = 0, z = 0, w = 1;
};
struct CMDeviceMotion {
    double timestamp = 0;
    CMQuaternion quaternion;
};

class NSOperationQueue {};

class CMMotionManager {
public:
    using CMAccelerometerHandler = std::function<void(const CMAccelerometerData& data)>;
    using CMDeviceMotionHandler = std::function<void(const CMDeviceMotion& motion)>;

    CMMotionManager();
    ~CMMotionManager();
    CMMotionManager(const CMMotionManager&) = delete;
    CMMotionManager& operator=(const CMMotionManager&) = delete;

    void setAccelerometerUpdateInterval(double seconds);
    double accelerometerUpdateInterval() const { return m_interval; }
    void startAccelerometerUpdatesToQueue_withHandler(NSOperationQueue* queue,
                                                      CMAccelerometerHandler handler);
    void stopAccelerometerUpdates();
    bool isAccelerometerActive() const { return bool(m_handler); }

    void setDeviceMotionUpdateInterval(double seconds);
    double deviceMotionUpdateInterval() const { return m_motionInterval; }
    void startDeviceMotionUpdatesToQueue_withHandler(NSOperationQueue* queue, CMDeviceMotionHandler handler);
    void stopDeviceMotionUpdates();

private:
    friend class CMMotionService;
    double m_interval = 0.01;
    CMAccelerometerHandler m_handler;
    double m_motionInterval = 0.01;
    CMDeviceMotionHandler m_motionHandler;
};

// What the test sets and reads: the managers that exist and the calls made on them.
class CMMotionService {
public:
    static CMMotionService& shared();

    // Hands the sample to every manager whose accelerometer updates run.
    void deliverAccelerometer(const CMAccelerometerData& data);
    // Hands the sample to every manager whose device-motion updates run.
    void deliverDeviceMotion(const CMDeviceMotion& motion);
    std::vector<std::string> calls();
    void reset();

private:
    friend class CMMotionManager;
    void record(std::string call);

    std::mutex m_lock;
    std::vector<CMMotionManager*> m_managers;
    std::vector<std::string> m_calls;
};

}  // namespace host
