#pragma once
// The player's pool of shader workers and its queue of started jobs.
//
// The queue is a list of jobs linked through their `next`, first job `head`; the links
// are read and changed only under the manager's lock, by the main thread (adding,
// completing, emptying) and by the workers (looking for work). Worker i of N computes
// rows [i*H/N, (i+1)*H/N) of every job (H the job's height) and then sets bit i of the
// job's `doneWorkers`; a job whose bits are all set is finished, and only the main thread
// completes it, taking it off the queue. A worker never touches a job after setting its
// bit, and a job stays queued, so alive, until every bit is set.
//
// A worker slot is idle or busy: `startWorkers` wakes every idle slot and makes it busy
// (resetting its `done` event); a busy worker takes jobs that lack its bit until there is
// none, then, under the lock, turns idle and signals `done`. So a worker is never left
// idle while a queued job lacks its bit. Its thread, once started, waits for the next
// wake until the manager shuts down. A slot whose thread cannot be started has its work
// done on the thread that asked for it, so no job waits for a worker that never runs.
//
// Jobs complete once a frame (`poll`, with "complete" dispatched), or all at once inside
// a `start` that waits (`waitAll`, without events).

#include <atomic>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/threads/PlatformCriticalSection.h"
#include "base/threads/PlatformEvent.h"
#include "base/threads/TSafeThread.h"

namespace Zunder {
class ThreadList;
}

namespace Quenvar {

class ShaderJobObject;

class ShaderJobManager final : public Zunder::GCTraceableObject {
public:
    static constexpr int32_t kMostWorkers = 16;

    // The workers are min(processor count, 16); their threads join `threads`.
    static ShaderJobManager* create(Zunder::GC* gc, Zunder::ThreadList* threads) {
        return new (gc) ShaderJobManager(threads);
    }
    ~ShaderJobManager() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names m_head.

    // Queues `job` last and wakes the idle workers.
    void addJob(ShaderJobObject* job);
    // Completes the finished jobs at the head of the queue, with their events, until one
    // is not finished; that one's workers are woken again.
    void poll();
    // Waits until every worker is done and completes every queued job without events.
    void waitAll();
    // Marks every queued job cancelled, stops and awaits every worker thread, and empties
    // the queue.
    void shutdown();

    int32_t workerCount() const { return m_workerCount; }
    bool hasJobs();

private:
    struct WorkerSlot {
        std::atomic<bool> stop{false};
        bool busy = false;  // under the lock
        uint32_t index = 0;
        Zunder::TSafeThread thread;
        Zunder::PlatformEvent wake;
        Zunder::PlatformEvent done;
        ShaderJobManager* manager = nullptr;
    };

    explicit ShaderJobManager(Zunder::ThreadList* threads);

    void startWorkers();
    static void workerEntry(void* argument);
    void workerLoop(WorkerSlot& slot);
    // Takes the jobs that lack the slot's bit until none is left.
    void runJobsFor(WorkerSlot& slot);
    // The first queued job that lacks the slot's bit; none: the slot turns idle and
    // signals `done`.
    ShaderJobObject* nextJobFor(WorkerSlot& slot);
    // Computes the slot's band of the job's rows and sets the slot's bit.
    void runBand(ShaderJobObject& job, uint32_t slotIndex) const;
    // Takes the head job off the queue and writes its result into its target, with the
    // "complete" event when `dispatch` is set.
    void completeFirstJob(bool dispatch);

    Zunder::RCMember<ShaderJobObject> m_head;
    Zunder::PlatformCriticalSection m_lock;
    int32_t m_workerCount;
    uint32_t m_allWorkersMask;
    Zunder::ThreadList* m_threads;
    WorkerSlot m_slots[kMostWorkers];
};

}  // namespace Quenvar
