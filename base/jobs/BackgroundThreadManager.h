#pragma once
// The process's pool of background workers: one per processor, at most 16, created
// with the process globals and kept until they are torn down. With fewer than 2
// processors there is no pool (`disabled`), every acquisition answers 0 and callers do
// all the work themselves.
//
// Caller protocol: `acquireThreads` (wanted, workers, useAll) gives k workers; each
// gets one job through `startJob`; the caller does the remaining share itself and then
// calls `waitForJob` on each of the k workers. Unless useAll is set, the last worker
// is held back for the caller's own share. Acquisition is serialised by the globals'
// spin lock, which the globals keep next to the pool.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/jobs/BackgroundThread.h"
#include "base/vmpi/SpinLock.h"

namespace Zunder {

class BackgroundThreadManager {
public:
    static constexpr int32_t kMaxWorkers = 16;

    // Reads the processor count; `acquisitionLock` is the globals' spin lock and must
    // outlive the pool.
    explicit BackgroundThreadManager(SpinLock& acquisitionLock);
    // Stops every worker and frees them in index order, each once its thread stopped.
    ~BackgroundThreadManager();
    BackgroundThreadManager(const BackgroundThreadManager&) = delete;
    BackgroundThreadManager& operator=(const BackgroundThreadManager&) = delete;

    // Takes up to `wanted` idle workers in index order and stores them in `workers`
    // (room for `wanted` entries); with null `workers` they are only counted, not
    // taken. Answers how many.
    int32_t acquireThreads(int32_t wanted, BackgroundThread** workers, bool useAll);

    bool disabled() const { return m_disabled.load(); }
    // The processor count when disabled (no worker exists then).
    int32_t workerCount() const { return m_workerCount; }
    BackgroundThread* worker(int32_t index) const {
        return index >= 0 && index < kMaxWorkers ? m_workers[index].get() : nullptr;
    }

private:
    std::atomic<bool> m_disabled{false};
    std::unique_ptr<BackgroundThread> m_workers[kMaxWorkers];
    int32_t m_workerCount = 0;
    SpinLock& m_acquisitionLock;
};

}  // namespace Zunder
