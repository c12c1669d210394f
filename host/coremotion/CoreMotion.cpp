/*
 * Keeps a process-wide list of living motion managers and hands each supplied sample to the
 * handlers those managers hold. A manager joins the list when constructed and leaves it when
 * destroyed, so the raw pointers in the list stay valid without owning anything. Starting updates
 * stores a handler and stopping clears it; a non-empty handler is what marks updates as running.
 * One mutex in the service guards both the manager list and the log of calls.
 */
#include "host/coremotion/CoreMotion.h"

#include <algorithm>

namespace host {

CMMotionManager::CMMotionManager() {
    CMMotionService& service = CMMotionService::shared();
    std::lock_guard<std::mutex> hold(service.m_lock);
    service.m_managers.push_back(this);
}

CMMotionManager::~CMMotionManager() {
    CMMotionService& service = CMMotionService::shared();
    std::lock_guard<std::mutex> hold(service.m_lock);
    service.m_managers.erase(std::remove(service.m_managers.begin(), service.m_managers.end(), this),
                             service.m_managers.end());
}

void CMMotionManager::setAccelerometerUpdateInterval(double seconds) {
    CMMotionService::shared().record("setAccelerometerUpdateInterval: " + std::to_string(seconds));
    // Kept for the getter; delivery does not consult it, so samples arrive whenever they are
    // handed over.
    m_interval = seconds;
}

// The queue is ignored. A second start replaces the earlier handler, and an empty handler leaves
// the updates off.
void CMMotionManager::startAccelerometerUpdatesToQueue_withHandler(NSOperationQueue*,
                                                                   CMAccelerometerHandler handler) {
    CMMotionService::shared().record("startAccelerometerUpdates");
    m_handler = std::move(handler);
}

void CMMotionManager::stopAccelerometerUpdates() {
    CMMotionService::shared().record("stopAccelerometerUpdates");
    m_handler = nullptr;
}

void CMMotionManager::setDeviceMotionUpdateInterval(double seconds) {
    CMMotionService::shared().record("setDeviceMotionUpdateInterval: " + std::to_string(seconds));
    m_motionInterval = seconds;
}

void CMMotionManager::startDeviceMotionUpdatesToQueue_withHandler(NSOperationQueue*,
                                                                  CMDeviceMotionHandler handler) {
    CMMotionService::shared().record("startDeviceMotionUpdates");
    m_motionHandler = std::move(handler);
}

void CMMotionManager::stopDeviceMotionUpdates() {
    CMMotionService::shared().record("stopDeviceMotionUpdates");
    m_motionHandler = nullptr;
}

CMMotionService& CMMotionService::shared() {
    static CMMotionService service;
    return service;
}

// The handlers are called outside the lock: one may stop its updates.
void CMMotionService::deliverAccelerometer(const CMAccelerometerData& data) {
    // Holds copies, because a handler that stops its own updates clears the manager's member while
    // it is still executing. A handler stopped by an earlier one in the same round still gets this
    // sample.
    std::vector<CMMotionManager::CMAccelerometerHandler> handlers;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (CMMotionManager* manager : m_managers)
            if (manager->m_handler) handlers.push_back(manager->m_handler);
    }
    for (const CMMotionManager::CMAccelerometerHandler& handler : handlers) handler(data);
}

void CMMotionService::deliverDeviceMotion(const CMDeviceMotion& motion) {
    std::vector<CMMotionManager::CMDeviceMotionHandler> handlers;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Construction order of the managers decides the order in which their handlers run.
        for (CMMotionManager* manager : m_managers)
            if (manager->m_motionHandler) handlers.push_back(manager->m_motionHandler);
    }
    for (const CMMotionManager::CMDeviceMotionHandler& handler : handlers) handler(motion);
}

void CMMotionService::record(std::string call) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(std::move(call));
}

std::vector<std::string> CMMotionService::calls() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
}

// Empties the log alone: living managers stay registered and keep their handlers.
void CMMotionService::reset() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.clear();
}

}  // namespace host
