/*
 * Sizes the pool from the processor count, starts its workers and lends idle ones to callers. One
 * lock spans the whole scan, so finding a worker idle and marking it acquired are a single step to
 * any other acquirer. A worker returns to the pool through its own `waitForJob`, not through a
 * call here.
 */
#include "base/jobs/BackgroundThreadManager.h"

#include <algorithm>

#include "base/platform/PlatformProcessor.h"

namespace Zunder {

BackgroundThreadManager::BackgroundThreadManager(SpinLock& acquisitionLock)
    : m_acquisitionLock(acquisitionLock) {
    const uint32_t processors = platformProcessorCount();
    if (processors < 2) {
        m_workerCount = int32_t(processors);
        m_disabled.store(true);
        return;
    }
    m_workerCount = int32_t(std::min<uint32_t>(processors, kMaxWorkers));
    for (int32_t index = 0; index < m_workerCount; ++index)
        m_workers[index] = std::make_unique<BackgroundThread>();
}

BackgroundThreadManager::~BackgroundThreadManager() {
    // Every worker leaves its loop at once; each is then freed after its own thread has.
    for (auto& worker : m_workers)
        if (worker) worker->requestStop();
    for (auto& worker : m_workers) worker.reset();
}

int32_t BackgroundThreadManager::acquireThreads(int32_t wanted, BackgroundThread** workers, bool useAll) {
    if (m_disabled.load()) return 0;
    SpinLockGuard guard(m_acquisitionLock);
    const int32_t limit = useAll ? m_workerCount : m_workerCount - 1;
    // With 4 workers, `wanted` 10 and `useAll` false, `count` is 4 but `limit` is 3, so at most 3
    // are taken; a busy worker makes the answer smaller.
    const int32_t count = std::min(m_workerCount, wanted);
    int32_t found = 0;
    for (int32_t index = 0; index < limit && found < count; ++index) {
        BackgroundThread* worker = m_workers[index].get();
        if (!worker->isIdle()) continue;
        if (workers) {
            worker->markAcquired();
            workers[found] = worker;
        }
        ++found;
    }
    return found;
}

}  // namespace Zunder
