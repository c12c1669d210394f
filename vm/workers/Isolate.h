#pragma once
// A worker's lasting, thread-shared identity. It outlives the worker's VM core, is
// reachable from every other worker, and lives while counted references to it exist:
// its aggregate's table, Worker objects, its thread while that runs, its VM core while
// bound.
//
// Its state changes only through its aggregate, under the aggregate's table monitor.
// Its own lock guards the code and the shared properties; its interrupt lock guards
// `waitingOn` and `interrupted`. Once set, `interrupted` stays set: every later wait of
// the worker's thread returns at once with the interrupt.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "base/threads/PlatformCriticalSection.h"
#include "base/vmpi/SafepointManager.h"
#include "base/vmpi/VMThread.h"
#include "vm/core/Atom.h"
#include "vm/workers/FixedHeapRCObject.h"
#include "vm/workers/FixedHeapRef.h"
#include "vm/workers/IsolateState.h"
#include "vm/workers/SharedPropertyTable.h"

namespace Quenvar {

class Aggregate;
class CrossWorkerValue;
class Toplevel;
class InterruptibleMonitor;
class ScriptObject;
class SharedChannel;
class WorkerCore;

class Isolate : public Zunder::Runnable, public FixedHeapRCObject {
public:
    struct CodeBlock {
        const uint8_t* bytes;
        int32_t length;
    };

    Isolate(int32_t descriptor, int32_t parentDescriptor, Aggregate* aggregate);
    ~Isolate() override;

    // The body of the worker's thread.
    void run() override;

    int32_t descriptor() const { return m_descriptor; }
    // 0 for the primordial worker and for orphans.
    int32_t parentDescriptor() const { return m_parentDescriptor.load(); }
    Aggregate* aggregate() const { return m_aggregate.get(); }
    // The worker's VM core while it runs, else null.
    WorkerCore* core() const { return m_core.load(); }
    IsolateState state() const { return m_state.load(); }
    bool isPrimordial() const;
    bool isInterrupted() const { return m_interrupted.load(); }
    bool hasFailed() const { return m_failed.load(); }

    // Marks the isolate interrupted; does not wake its thread (wakeWaiters does).
    void interrupt();
    // Makes the monitor the worker's thread waits on, if any, wake its waiters.
    void wakeWaiters();
    // Drops every shared property, then wakes the worker's waits.
    virtual void releaseSharedState();

    // The worker's movie: one block holding a copy of `bytes`.
    virtual void setCode(const uint8_t* bytes, int32_t length);
    int32_t codeBlockCount();
    // Valid until the next setCode.
    CodeBlock codeBlock(int32_t index);

    // Stores a copy of `name` with `value` (owned from now on), replacing an earlier
    // value; a null value removes the property.
    void setSharedProperty(std::string_view name, CrossWorkerValue* value);
    // Calls `read(value or null)` with the isolate locked and answers its result; an
    // exception from `read` unlocks and goes on to the caller. The value stays in the
    // table, so every reader makes its own copy from it.
    template <typename Reader>
    auto getSharedProperty(std::string_view name, Reader&& read) {
        Zunder::SafepointAwareLocker locker(*m_lock.nativeMutex());
        return read(m_sharedProperties.lookup(name));
    }

    // `value` of the worker of `toplevel` in a form another worker can read: null for
    // undefined (no value), booleans and numbers as they are, a ByteArray as its
    // buffer or a copy, anything else as AMF3 bytes. A host's isolate handles its own
    // shared kinds first.
    virtual CrossWorkerValue* makeCrossWorkerValue(Toplevel* toplevel, Atom value);

    // The worker is on its way out (state above finishing).
    virtual bool isFinishing();

    // A new script object standing for this worker in `toplevel`, entered in its
    // shared-object map; the host's isolate makes its Worker object, the base none.
    virtual ScriptObject* makeWorkerObject(Toplevel* /*toplevel*/) { return nullptr; }

    // A channel this worker holds changed state, or a message arrived on it: the host's
    // isolate posts a notice to the worker's own thread, whose handler turns it into an
    // event; without a mailbox (this base) nothing is posted. Called on the changing
    // thread with the channel's lock held: posting must neither block nor run script.
    virtual void postChannelState(SharedChannel* /*channel*/) {}
    virtual void postChannelMessage(SharedChannel* /*channel*/) {}

    // The worker of `listenerDescriptor` now listens for this worker's state changes, or
    // no longer does: the host's isolate keeps the table and posts each change to the
    // listener's own thread, whose handler dispatches the event; this base keeps none.
    virtual void addStateListener(int32_t /*listenerDescriptor*/) {}
    virtual void removeStateListener(int32_t /*listenerDescriptor*/) {}

    // The sandbox the creator asked for (the application sandbox, 5, or the
    // local-with-network one, 2); the host's isolate runs the worker's movie in it when it
    // is below the creator's. This base keeps none.
    virtual void setRequestedSandbox(int32_t /*sandboxType*/) {}

protected:
    // Entering finishing or exception; runs under the aggregate's table monitor.
    virtual void onInterrupt() {}
    // The worker's life on its thread, from starting to its end.
    virtual void doRun() = 0;
    // After every state change, under the aggregate's table monitor; must not block on
    // another worker.
    virtual void stateChanged(IsolateState /*newState*/) {}

    void destroy() override { delete this; }

private:
    friend class Aggregate;
    friend class InterruptibleWait;

    void freeCode();

    // First, so that it is released last: the aggregate outlives everything below.
    FixedHeapRef<Aggregate> m_aggregate;

    Zunder::PlatformCriticalSection m_lock;
    CodeBlock* m_codeBlocks = nullptr;  // the blocks and their bytes are owned
    int32_t m_codeCount = 0;
    SharedPropertyTable m_sharedProperties;

    const int32_t m_descriptor;
    std::atomic<int32_t> m_parentDescriptor;
    std::atomic<WorkerCore*> m_core{nullptr};

    Zunder::PlatformCriticalSection m_interruptLock;
    InterruptibleMonitor* m_waitingOn = nullptr;
    std::atomic<bool> m_interrupted{false};

    std::atomic<IsolateState> m_state{IsolateState::kNew};
    std::atomic<bool> m_failed{false};
    // Entered in the table and counted in the aggregate's live count (table monitor).
    bool m_countedLive = false;
};

}  // namespace Quenvar
