#pragma once
// One worker of the background pool. A worker goes: available (idle) -> acquired
// (`busy`, not `available`; only `BackgroundThreadManager::acquireThreads` does this,
// under the acquisition lock) -> running the job (`busy`) -> done (`busy` false, then
// `doneEvent` signalled) -> available again once the acquirer's `waitForJob` returned.
// `busy` therefore stays true from acquisition until the job has finished, and a
// waiter that reads it false sees everything the job wrote.
//
// The worker's thread is the only user of the worker besides its acquirer. The
// destructor stops the thread and frees nothing until the thread has left the worker
// loop, however long the last job takes.

#include <atomic>
#include <cstdint>

#include "base/threads/PlatformEvent.h"
#include "base/threads/TSafeThread.h"

namespace Zunder {

class BackgroundThread {
public:
    // Starts the thread at once; a worker whose thread could not start is never acquired.
    BackgroundThread();
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    // Hands a job to this acquired worker and wakes it. `argument` is the job's block
    // (see BackgroundJobTargets.h); the caller keeps it unchanged until `waitForJob`.
    void startJob(int32_t kind, void* argument);
    // Waits until the job has finished and makes the worker available again. False
    // when the worker's thread has stopped (its job may not have run to the end).
    bool waitForJob();

    bool isBusy() const { return m_busy.load(); }
    bool isAvailable() const { return m_available.load(); }
    bool isRunning() const { return m_thread.isRunning(); }
    // The jobs this worker's thread has run to the end; read after `waitForJob` it
    // counts the job just waited for.
    uint64_t jobsRun() const { return m_jobsRun.load(); }

private:
    friend class BackgroundThreadManager;

    static constexpr uint32_t kJobWaitStepMillis = 100;

    // The thread function: sleeps on `wakeEvent` between jobs.
    static void run(void* worker);
    static void runJob(int32_t kind, void* argument);
    // Idle: neither busy nor held by an acquirer, and its thread runs. Callers hold
    // the acquisition lock, so no two acquirers take one worker.
    bool isIdle() const;
    void markAcquired();
    // Asks the thread to leave its loop at its next turn, without waiting for it.
    void requestStop();

    std::atomic<int32_t> m_jobKind{0};
    std::atomic<void*> m_jobArgument{nullptr};
    TSafeThread m_thread;
    std::atomic<bool> m_stop{false};
    PlatformEvent m_wakeEvent;
    PlatformEvent m_doneEvent;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_available{true};
    std::atomic<uint64_t> m_jobsRun{0};
};

}  // namespace Zunder
