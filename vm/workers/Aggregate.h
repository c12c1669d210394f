#pragma once
// All workers of one application. The aggregate hands out descriptors, keeps the table
// of live isolates and of worker threads, owns the safepoint manager that every thread
// of every worker shares, and drives each isolate through its states.
//
// Monitor A (the table monitor) guards every state change, the live count, the
// descriptor counter, creation and start; monitor B guards the isolate table. Order:
// A before B, A before an isolate's lock or interrupt lock, and an interrupt lock before
// a monitor's mutex. Every lock is safepoint-aware, so a thread blocked on one counts
// as parked.
//
// Safepoint tasks and the monitors: a thread that finds a monitor taken parks, gets the
// monitor while parked and then waits for the safepoint manager's mutex before it goes
// on, so while a task runs a parked thread may hold A or B. A task therefore never
// takes them: runSafepointTask takes A and then B before it asks for the safepoint and
// keeps both until the task has ended, and what the task reads of the states and the
// table is guarded by these holds of its requester (`monitorsHeldForTask`). Order: A,
// B, then the manager's mutex; a change of shared storage is made from script-level
// operations, never under a lock of the worker objects.
//
// The live count is the number of isolates entered in the table that have not reached
// a final state; each isolate leaves it once, however often final states are stored.
// An isolate's table entry holds a reference to it and the isolate holds one to its
// aggregate; the table is emptied at teardown (waitForAllTerminated), which ends that
// cycle.

#include <atomic>
#include <cstdint>
#include <vector>

#include <pthread.h>

#include "base/vmpi/SafepointManager.h"
#include "base/vmpi/VMThread.h"
#include "base/vmpi/WaitNotifyMonitor.h"
#include "vm/workers/DescriptorTable.h"
#include "vm/workers/FixedHeapRCObject.h"
#include "vm/workers/FixedHeapRef.h"
#include "vm/workers/IsolateState.h"
#include "vm/workers/IsolateTable.h"

namespace Quenvar {

class Isolate;
class IsolateFactory;
class ScriptObject;
class Toplevel;
class WorkerCore;

class Aggregate : public FixedHeapRCObject {
public:
    // Never handed out; the counter restarts at 1 when it gets there.
    static constexpr int32_t kDescriptorLimit = 2147483647;
    static constexpr int32_t kThreadTableBuckets = 15;

    // The factory must outlive the aggregate.
    explicit Aggregate(IsolateFactory& factory);

    // A new isolate in state new with the next descriptor, entered in the table; null
    // once shutdown has begun. Without a parent it is the primordial one.
    FixedHeapRef<Isolate> newIsolate(Isolate* parent);
    // Starts the isolate's thread: true and state canstart, or false and state failed.
    bool startIsolate(Isolate& isolate);
    void setState(Isolate& isolate, IsolateState newState);
    // setState when the isolate is in state `from` and not interrupted, in one step under
    // the table monitor; answers whether it moved.
    bool moveState(Isolate& isolate, IsolateState from, IsolateState to);
    IsolateState getState(Isolate& isolate);
    FixedHeapRef<Isolate> lookupIsolate(int32_t descriptor);

    // Asks a started worker to end: true when it was asked. A worker that asks this of
    // itself receives the termination error at once, raised in `toplevel` when given.
    bool requestIsolateExit(int32_t descriptor, WorkerCore* caller, Toplevel* toplevel = nullptr);
    // No more isolates; every live one is asked to end.
    void requestShutdown();
    // Every running worker's core refreshes its domain memories. A shared buffer that
    // changed inside a safepoint task is refreshed by that task, before any other
    // worker runs again on the old storage; inside a task only the task requested
    // through runSafepointTask may call this.
    void refreshDomainMemory();
    // Blocks until no isolate is live, empties the table, then waits for every worker
    // thread to end and deletes it.
    void waitForAllTerminated();

    // A new Vector of the toplevel's Worker class (`Vector.<*>` while it has none)
    // listing every running worker, each as the toplevel's object for it: the one its
    // shared-object map holds, else a new one from the isolate.
    ScriptObject* listWorkers(Toplevel* toplevel);

    void bindCore(WorkerCore& core, Isolate& isolate);
    void unbindCore(Isolate& isolate);
    // The worker's thread is done with it.
    void isolateFinished(Isolate& isolate);

    // Runs the task while every other thread registered with the safepoint manager is
    // parked, with monitors A and B held from before the request until the task has
    // ended. The calling thread must have a safepoint record.
    void runSafepointTask(Zunder::SafepointTask& task);

    // Throws the termination error into the calling worker's script: the script Error
    // 1513 of `toplevel`, as an exception no script handler catches and telemetry does
    // not report. Without a toplevel (a caller outside script) it is the C++ error of
    // the same id.
    [[noreturn]] virtual void throwTerminated(WorkerCore& core, Toplevel* toplevel);
    // What a blocked call does when its wait reports an interrupt: a script-timeout
    // request goes to the core's interrupt handler (and returns when the handler does);
    // anything else ends the worker's script with the termination error.
    static void handleWaitInterrupt(Aggregate* aggregate, WorkerCore& core, Toplevel* toplevel = nullptr);

    int32_t primordialDescriptor();
    int32_t liveCount();
    bool isShuttingDown();
    Zunder::SafepointManager& safepointManager() { return m_safepointManager; }

protected:
    ~Aggregate() override;
    void destroy() override { delete this; }

private:
    friend class Isolate;
    friend struct AggregateInspector;

    // Under monitor A. 0 when every descriptor is taken.
    int32_t allocateDescriptor();
    // On the new thread: moves a startable isolate to starting (true), or ends one
    // that was interrupted before it could start.
    bool beginRun(Isolate& isolate);
    void leaveLiveCount(Isolate& isolate);
    // Moves every thread but the calling one out of the thread table.
    void takeThreads(std::vector<Zunder::VMThread*>& threads);
    // The calling thread runs a safepoint task of this aggregate's manager.
    bool runsSafepointTask() const;
    // The calling thread runs a task it requested through runSafepointTask, holding A
    // and B.
    bool monitorsHeldForTask() const;

    IsolateFactory& m_factory;
    Zunder::WaitNotifyMonitor m_tableMonitor;  // A
    int32_t m_nextDescriptor = 1;
    bool m_descriptorsWrapped = false;
    IsolateTable m_isolates;
    Zunder::WaitNotifyMonitor m_isolateTableMonitor;  // B
    int32_t m_primordialDescriptor = 0;
    int32_t m_liveCount = 0;
    Zunder::SafepointManager m_safepointManager;
    // The thread inside runSafepointTask with A and B held; 0 otherwise.
    std::atomic<pthread_t> m_taskRequester{0};
    bool m_shuttingDown = false;
    DescriptorTable m_threads{kThreadTableBuckets};  // descriptor -> VMThread*, owned
};

}  // namespace Quenvar
