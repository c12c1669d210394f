#pragma once
// What the platform object of a started motion source holds: the motion manager and its
// queue, made when the source starts, and the source it serves (`_this`), cleared when
// the source stops so that a sample still on its way finds nothing to store into.

#include <memory>

#include "host/coremotion/CoreMotion.h"

namespace ios {

template <class Source>
class CTMotionPlatformObject {
public:
    explicit CTMotionPlatformObject(Source* source)
        : _this(source),
          m_motionManager(std::make_unique<host::CMMotionManager>()),
          m_queue(std::make_unique<host::NSOperationQueue>()) {}
    virtual ~CTMotionPlatformObject() = default;
    CTMotionPlatformObject(const CTMotionPlatformObject&) = delete;
    CTMotionPlatformObject& operator=(const CTMotionPlatformObject&) = delete;

    Source* _this;

protected:
    // The source stopped: its kind of updates ends (`stopUpdates`), the manager and the
    // queue go.
    void release(void (host::CMMotionManager::*stopUpdates)()) {
        if (m_motionManager) (m_motionManager.get()->*stopUpdates)();
        m_motionManager.reset();
        m_queue.reset();
    }

    std::unique_ptr<host::CMMotionManager> m_motionManager;
    std::unique_ptr<host::NSOperationQueue> m_queue;
};

}  // namespace ios
