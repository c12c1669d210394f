#include "vm/workers/Aggregate.h"

#include <atomic>
#include <cassert>
#include <vector>

#include "base/vmpi/VMThread.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/workers/Isolate.h"
#include "vm/workers/IsolateFactory.h"
#include "vm/workers/WorkerCore.h"
#include "vm/workers/WorkerTerminatedError.h"

namespace Quenvar {

using Zunder::SafepointAwareLocker;
using Zunder::VMThread;

namespace {

VMThread* threadOf(uintptr_t value) {
    return reinterpret_cast<VMThread*>(value);
}

// Ends the calling worker's script with the termination error: the aggregate's own
// operation when there is an aggregate, else the C++ error of the same id. A virtual
// call does not carry its [[noreturn]] to the compiler, so the C++ error stands after it.
[[noreturn]] void throwTerminatedThrough(Aggregate* aggregate, WorkerCore& core, Toplevel* toplevel) {
    if (aggregate) aggregate->throwTerminated(core, toplevel);
    throw WorkerTerminatedError();
}

}  // namespace

Aggregate::Aggregate(IsolateFactory& factory) : m_factory(factory) {}

// Threads still listed, which no wait for termination took, are deleted without a
// join.
Aggregate::~Aggregate() {
    m_isolates.clear();
    std::vector<VMThread*> threads;
    takeThreads(threads);
    for (VMThread* thread : threads) delete thread;
}

// Descriptors count up from 1; after the last one they start again at 1 and skip those
// still in the table. 0 when every descriptor is taken. Called under the table monitor.
int32_t Aggregate::allocateDescriptor() {
    if (!m_descriptorsWrapped) {
        const int32_t descriptor = m_nextDescriptor++;
        if (m_nextDescriptor == kDescriptorLimit) {
            m_descriptorsWrapped = true;
            m_nextDescriptor = 1;
        }
        return descriptor;
    }
    // Once wrapped, a descriptor still in the table is skipped.
    SafepointAwareLocker tableLocker(m_isolateTableMonitor.mutex());
    int32_t candidate = m_nextDescriptor;
    for (int32_t tried = 0; tried < kDescriptorLimit - 1; ++tried, ++candidate) {
        if (candidate <= 0 || candidate >= kDescriptorLimit) candidate = 1;
        if (m_isolates.contains(candidate)) continue;
        m_nextDescriptor = candidate + 1 == kDescriptorLimit ? 1 : candidate + 1;
        return candidate;
    }
    return 0;
}

// A new isolate under a fresh descriptor, counted live; none once shutdown has begun or
// when no descriptor is free. The first isolate without a parent is the primordial one.
FixedHeapRef<Isolate> Aggregate::newIsolate(Isolate* parent) {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    if (m_shuttingDown) return {};
    const int32_t descriptor = allocateDescriptor();
    if (descriptor == 0) return {};
    FixedHeapRef<Isolate> isolate(
        m_factory.createIsolate(descriptor, parent ? parent->descriptor() : 0, *this));
    if (!isolate) return {};
    {
        SafepointAwareLocker tableLocker(m_isolateTableMonitor.mutex());
        if (m_isolates.insert(descriptor, isolate.get())) {
            ++m_liveCount;
            isolate->m_countedLive = true;
        }
    }
    if (!parent) m_primordialDescriptor = descriptor;
    return isolate;
}

// Starts the isolate's thread, which holds a reference to it until Isolate::run ends.
// A thread that cannot start leaves the isolate failed.
bool Aggregate::startIsolate(Isolate& isolate) {
    // Kept alive here even if the thread's reference goes with a failed start.
    FixedHeapRef<Isolate> keep(&isolate);
    VMThread* replaced = nullptr;
    {
        SafepointAwareLocker locker(m_tableMonitor.mutex());
        auto* thread = new VMThread(&isolate);
        isolate.incrementRef();  // the thread's, released by Isolate::run
        if (!thread->start()) {
            setState(isolate, IsolateState::kFailed);
            isolate.decrementRef();
            delete thread;
            return false;
        }
        setState(isolate, IsolateState::kCanStart);
        // After the descriptors have wrapped, an ended worker's thread may still sit
        // under the same descriptor; it is deleted below, outside the monitor.
        const uintptr_t key = DescriptorTable::keyOf(isolate.descriptor());
        uintptr_t previous = 0;
        if (m_threads.lookup(key, &previous)) {
            replaced = threadOf(previous);
            m_threads.remove(key);
        }
        m_threads.insert(key, reinterpret_cast<uintptr_t>(thread));
    }
    delete replaced;
    return true;
}

// An isolate leaves the live count once, and waiters for the count are woken.
void Aggregate::leaveLiveCount(Isolate& isolate) {
    if (!isolate.m_countedLive) return;
    isolate.m_countedLive = false;
    --m_liveCount;
    m_tableMonitor.notifyAll();
}

// Every state change goes through here, under the table monitor. Finishing, terminated
// and exception interrupt the isolate (finishing only the first time, exception also
// runs its interrupt handling); the final states take it out of the live count.
void Aggregate::setState(Isolate& isolate, IsolateState newState) {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    const IsolateState oldState = isolate.m_state.exchange(newState);
    switch (newState) {
        case IsolateState::kFinishing:
            if (oldState != IsolateState::kFinishing) {
                isolate.interrupt();
                isolate.onInterrupt();
            }
            break;
        case IsolateState::kTerminated:
            isolate.interrupt();
            leaveLiveCount(isolate);
            break;
        case IsolateState::kFailed:
            isolate.m_failed.store(true);
            leaveLiveCount(isolate);
            break;
        case IsolateState::kException:
            isolate.interrupt();
            isolate.onInterrupt();
            leaveLiveCount(isolate);
            break;
        default:
            break;
    }
    isolate.stateChanged(newState);
}

bool Aggregate::moveState(Isolate& isolate, IsolateState from, IsolateState to) {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    if (isolate.m_state.load() != from || isolate.isInterrupted()) return false;
    setState(isolate, to);
    return true;
}

IsolateState Aggregate::getState(Isolate& isolate) {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    return isolate.m_state.load();
}

FixedHeapRef<Isolate> Aggregate::lookupIsolate(int32_t descriptor) {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    SafepointAwareLocker tableLocker(m_isolateTableMonitor.mutex());
    return m_isolates.lookup(descriptor);
}

bool Aggregate::beginRun(Isolate& isolate) {
    // One decision under the monitor, so a shutdown or exit request cannot slip in
    // between the test and the state change.
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    const IsolateState state = isolate.m_state.load();
    if (!isolate.isInterrupted() && state == IsolateState::kCanStart) {
        setState(isolate, IsolateState::kStarting);
        return true;
    }
    if (!isFinalIsolateState(state)) setState(isolate, IsolateState::kTerminated);
    return false;
}

// Asks a worker to end: one that can start or runs becomes finishing, one that has
// started leaves the table and orphans its children. Another worker's core gets a
// termination interrupt and the isolate's shared state is released; a worker ending
// itself gets the termination error in its own script. False when there was nothing to
// end.
bool Aggregate::requestIsolateExit(int32_t descriptor, WorkerCore* caller, Toplevel* toplevel) {
    // Held here: removing the table's entry below may drop the last other reference.
    FixedHeapRef<Isolate> isolate;
    {
        SafepointAwareLocker locker(m_tableMonitor.mutex());
        isolate = lookupIsolate(descriptor);
        if (!isolate) return false;

        IsolateState state = isolate->m_state.load();
        if (state >= IsolateState::kCanStart && state <= IsolateState::kRunning &&
            !isolate->isInterrupted()) {
            setState(*isolate, IsolateState::kFinishing);
            state = IsolateState::kFinishing;
        }
        if (state >= IsolateState::kStarting) {
            SafepointAwareLocker tableLocker(m_isolateTableMonitor.mutex());
            m_isolates.forEach([&](Isolate& other) {
                if (other.parentDescriptor() == descriptor) other.m_parentDescriptor.store(0);
            });
            m_isolates.remove(descriptor);
        }
        if (state < IsolateState::kStarting || state > IsolateState::kFinishing) return false;

        WorkerCore* core = isolate->core();
        if (!core || core != caller) {
            if (core) {
                core->raiseInterrupt(WorkerCore::kInterruptTermination);
                std::atomic_thread_fence(std::memory_order_seq_cst);
            }
            isolate->releaseSharedState();
            return true;
        }
    }
    // A worker terminating itself: the error goes into its own script, after the
    // monitor is released.
    throwTerminatedThrough(this, *caller, toplevel);
}

// Refuses new isolates, ends every isolate that is not interrupted (running ones by a
// termination interrupt, waiting ones directly) and releases every shared state, so
// no worker stays blocked on another.
void Aggregate::requestShutdown() {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    m_shuttingDown = true;
    SafepointAwareLocker tableLocker(m_isolateTableMonitor.mutex());
    m_isolates.forEach([&](Isolate& isolate) {
        if (isolate.isInterrupted()) return;
        const IsolateState state = isolate.m_state.load();
        if (state > IsolateState::kTerminated) return;
        if (state > IsolateState::kCanStart) {
            if (WorkerCore* core = isolate.core()) core->raiseInterrupt(WorkerCore::kInterruptTermination);
            if (!isolate.isInterrupted()) setState(isolate, IsolateState::kFinishing);
        } else {
            setState(isolate, IsolateState::kTerminated);
        }
    });
    m_isolates.forEach([](Isolate& isolate) { isolate.releaseSharedState(); });
}

void Aggregate::refreshDomainMemory() {
    // Inside a task, B is taken only again by the requester that holds it already: a
    // parked holder would wait for the task to end.
    assert(!runsSafepointTask() || monitorsHeldForTask());
    SafepointAwareLocker tableLocker(m_isolateTableMonitor.mutex());
    m_isolates.forEach([](Isolate& isolate) {
        if (isolate.state() != IsolateState::kRunning) return;
        if (WorkerCore* core = isolate.core()) core->refreshDomainMemory();
    });
}

// Waits until no isolate is live, then empties the table and joins every thread.
void Aggregate::waitForAllTerminated() {
    std::vector<FixedHeapRef<Isolate>> released;
    std::vector<VMThread*> threads;
    {
        SafepointAwareLocker locker(m_tableMonitor.mutex());
        while (m_liveCount > 0) Zunder::safepointAwareWait(m_tableMonitor);
        {
            SafepointAwareLocker tableLocker(m_isolateTableMonitor.mutex());
            // The references go after the monitors are released.
            m_isolates.forEach([&](Isolate& isolate) { released.emplace_back(&isolate); });
            m_isolates.clear();
        }
        takeThreads(threads);
    }
    // Outside the monitor: a thread's last steps (isolateFinished) take it.
    for (VMThread* thread : threads) {
        thread->join();
        delete thread;
    }
}

// Moves the listed threads out of the table into `threads`.
void Aggregate::takeThreads(std::vector<VMThread*>& threads) {
    // A worker thread that tears down its own aggregate keeps its entry: no thread
    // waits for itself.
    struct Collect {
        std::vector<VMThread*>& threads;
        std::vector<uintptr_t> keys;
        VMThread* self;
    } collect{threads, {}, VMThread::current()};
    m_threads.forEachUntil(
        [](uintptr_t key, uintptr_t value, void* context) {
            auto* collect = static_cast<Collect*>(context);
            if (threadOf(value) != collect->self) {
                collect->threads.push_back(threadOf(value));
                collect->keys.push_back(key);
            }
            return true;
        },
        &collect);
    for (uintptr_t key : collect.keys) m_threads.remove(key);
}

// The running workers are taken under the table monitor; their objects are found or
// made after it is let go, since making an object may run script code and collect.
ScriptObject* Aggregate::listWorkers(Toplevel* toplevel) {
    ScriptObject* list = VectorClass::of(toplevel)->newVector(toplevel->workerClass());
    std::vector<FixedHeapRef<Isolate>> running;
    {
        SafepointAwareLocker tableLocker(m_isolateTableMonitor.mutex());
        m_isolates.forEach([&](Isolate& isolate) {
            if (isolate.state() == IsolateState::kRunning) running.emplace_back(&isolate);
        });
    }
    uint32_t next = 0;
    for (FixedHeapRef<Isolate>& isolate : running) {
        ScriptObject* worker = toplevel->getSharedObject(isolate.get());
        if (!worker) worker = isolate->makeWorkerObject(toplevel);
        if (worker) list->setUintProperty(next++, worker->toAtom());
    }
    return list;
}

void Aggregate::bindCore(WorkerCore& core, Isolate& isolate) {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    isolate.m_core.store(&core);
    core.isolateReference() = &isolate;
}

// The core's reference to its isolate is dropped after the monitor, since it may be
// the last one.
void Aggregate::unbindCore(Isolate& isolate) {
    FixedHeapRef<Isolate> released;  // dropped after the monitor
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    if (WorkerCore* core = isolate.core()) released = std::move(core->isolateReference());
}

// A worker's last step on its thread: a worker that did not fail ends terminated, and
// its shared state and core are let go.
void Aggregate::isolateFinished(Isolate& isolate) {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    const IsolateState state = isolate.m_state.load();
    if (state != IsolateState::kFailed && state != IsolateState::kException)
        setState(isolate, IsolateState::kTerminated);
    isolate.releaseSharedState();
    isolate.m_core.store(nullptr);
}

void Aggregate::runSafepointTask(Zunder::SafepointTask& task) {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    SafepointAwareLocker tableLocker(m_isolateTableMonitor.mutex());
    // A task requested inside a task leaves the outer mark in place when it ends.
    const pthread_t outer = m_taskRequester.exchange(pthread_self());
    struct RequesterEnd {
        std::atomic<pthread_t>& requester;
        pthread_t outer;
        ~RequesterEnd() { requester.store(outer); }
    } requesterEnd{m_taskRequester, outer};
    m_safepointManager.requestSafepointTask(&task);
}

bool Aggregate::runsSafepointTask() const {
    const pthread_t requester = m_safepointManager.requester();
    return requester != 0 && pthread_equal(requester, pthread_self());
}

bool Aggregate::monitorsHeldForTask() const {
    const pthread_t requester = m_taskRequester.load();
    return requester != 0 && pthread_equal(requester, pthread_self());
}

void Aggregate::throwTerminated(WorkerCore& /*core*/, Toplevel* toplevel) {
    if (!toplevel) throw WorkerTerminatedError();
    AvmCore* core = toplevel->core();
    const Atom error =
        core->newErrorV(toplevel->builtinClass(Toplevel::kErrorClass), ErrorId::WorkerTerminated);
    Exception* exception = Exception::create(core, error);
    exception->flags |= Exception::kUncatchable | Exception::kNoTelemetry;
    core->throwException(exception);
}

// What a blocked call does when its worker is interrupted: a script timeout is cleared
// and handed to the core's handler; any other reason ends the worker's script.
void Aggregate::handleWaitInterrupt(Aggregate* aggregate, WorkerCore& core, Toplevel* toplevel) {
    if (core.interruptWord().load() == WorkerCore::kInterruptScriptTimeout) {
        core.clearInterrupt();
        core.runInterruptHandler(WorkerCore::kInterruptScriptTimeout);
        return;
    }
    throwTerminatedThrough(aggregate, core, toplevel);
}

int32_t Aggregate::primordialDescriptor() {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    return m_primordialDescriptor;
}

int32_t Aggregate::liveCount() {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    return m_liveCount;
}

bool Aggregate::isShuttingDown() {
    SafepointAwareLocker locker(m_tableMonitor.mutex());
    return m_shuttingDown;
}

}  // namespace Quenvar
