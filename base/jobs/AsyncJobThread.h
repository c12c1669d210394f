#pragma once
// A player's thread for work that must not block the player's thread but reports back
// to it. Jobs run one at a time in the order queued; each finished job travels back to
// the player as a message and completes there, so completions arrive in queue order.
// The thread is an asynchronous operation of its player: its messages go through the
// player's queue, and the registry deletes it once it is cancelled and its thread has
// ended.
//
// The queue's lock guards the waiting jobs, `current`, the stop and idle flags and
// `outstanding` (jobs run whose completion has not been delivered yet). Jobs run
// without it. The thread never posts while holding it, since the player's thread takes
// it under the registry's lock when it stops the thread.
//
// After `kWaitTimeoutMillis` with no job and no completion outstanding, the thread asks
// the player's thread whether to retire; when nothing has been queued by then, it is
// cancelled and stopped there, and the player's next job makes a new thread.

#include <cstdint>

#include "base/net/NetworkASync.h"
#include "base/threads/PlatformCondition.h"
#include "base/threads/TMutex.h"
#include "base/threads/TSafeThread.h"

namespace Zunder {

class AsyncJob;
class AsyncJobPlayer;

class AsyncJobThread : public NetworkASync {
public:
    static constexpr uint32_t kWaitTimeoutMillis = 10000;
    static constexpr uint32_t kStopWaitMillis = 500000;

    AsyncJobThread(ASyncManager& registry, AsyncJobPlayer* player);
    // Waits for the thread (at most 2000 ms), then deletes the jobs still queued
    // without completing them.
    ~AsyncJobThread() override;

    // Queues the job on the player's job thread, making and starting one when needed.
    static void enqueueForPlayer(AsyncJob* job, AsyncJobPlayer* player);

    // Finished also needs the thread to have ended, so the registry's deletion never
    // waits for it under the registry's lock.
    bool isFinished() const override;
    // Ends the player's hold on this thread, cancels the running job, cancels and
    // deletes the waiting ones, and lets the loop end at its next turn.
    void stop() override;

    void start();
    // A job queued after `stop` is never run; it is deleted with the thread.
    void enqueue(AsyncJob* job);
    bool isQueueEmpty();
    void wake();
    // After `stop`: returns once the thread has ended.
    void waitUntilStopped();

protected:
    // On the job thread, under the queue's lock, before each wait for work.
    virtual void beforeWait() {}
    // On the job thread, under the queue's lock, whenever it finds the queue empty: true
    // when there is work for `onQueueEmpty`.
    virtual bool hasQueueEmptyWork() { return false; }
    // On the job thread, without the queue's lock (so it may post), after
    // `hasQueueEmptyWork` said yes.
    virtual void onQueueEmpty() {}
    // On the player's thread, when the thread had nothing to do for a whole wait.
    virtual void onIdle();
    // On the job thread, once the loop has ended.
    virtual void onExit() {}

    PlatformCriticalSection* queueLock() { return m_queue.lock.section(); }

private:
    class IdleMessage;
    class DoneMessage;

    enum class Turn { kRunJob, kPostIdle, kQueueEmpty, kExit };

    struct Queue {
        ~Queue();  // deletes the jobs still waiting

        TMutex lock;
        AsyncJob* head = nullptr;
        AsyncJob* tail = nullptr;
        AsyncJob* current = nullptr;
        bool stop = false;
        bool idle = false;  // the last wait timed out with nothing to do
        uint32_t outstanding = 0;
        PlatformCondition cond;
    };

    static void threadMain(void* argument);
    void runLoop();
    // Waits for the next job, or says why the loop must leave the queue's lock.
    Turn nextTurn(AsyncJob*& job);
    // Deliveries of the thread's messages on the player's thread.
    void checkIdle();
    void deliverCompletion(AsyncJob* job);

    AsyncJobPlayer* m_owner;  // holds this as its job thread until `stop`; player's thread only
    Queue m_queue;
    TSafeThread m_thread{TSafeThread::kBackgroundKind};  // last, so it ends before the queue goes
};

}  // namespace Zunder
