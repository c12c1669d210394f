#pragma once
// Stand-ins for what the VM core and the player supply to the worker objects: a core
// with an interrupt word and an isolate reference, an isolate whose thread body the
// test chooses, and a factory that makes such isolates. The page heap is started once
// for the whole test program, since shared objects live on the fixed heap.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/memory/VMPIMemory.h"
#include "vm/workers/Aggregate.h"
#include "vm/workers/FixedHeapRef.h"
#include "vm/workers/Isolate.h"
#include "vm/workers/IsolateFactory.h"
#include "vm/workers/WorkerCore.h"

namespace Quenvar {

class HeapEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    }
};

inline ::testing::Environment* const kHeapEnvironment =
    ::testing::AddGlobalTestEnvironment(new HeapEnvironment);

class FakeCore : public WorkerCore {
public:
    std::atomic<int32_t>& interruptWord() override { return word; }
    void raiseInterrupt(int32_t reason) override {
        int32_t expected = 0;
        // A pending safepoint request holds the new reason back, as the core does.
        if (!word.compare_exchange_strong(expected, reason) && expected != kInterruptSafepoint)
            word.store(reason);
        raised.push_back(reason);
    }
    void clearInterrupt() override { word.store(0); }
    void runInterruptHandler(int32_t reason) override {
        handled.fetch_add(1);
        if (onInterrupt) onInterrupt(reason);
    }
    FixedHeapRef<Isolate>& isolateReference() override { return isolate; }
    uintptr_t stackBase() override { return Zunder::vmpiStackBase(); }
    void refreshDomainMemory() override { domainMemoryRefreshes.fetch_add(1); }

    std::atomic<int32_t> word{0};
    std::atomic<int32_t> domainMemoryRefreshes{0};
    std::atomic<int32_t> handled{0};
    std::vector<int32_t> raised;  // only the thread that raises reads it
    std::function<void(int32_t)> onInterrupt;
    FixedHeapRef<Isolate> isolate;
};

// An isolate whose thread body is a function the test gives; without one the body
// returns at once. Its Worker objects are made by a function the test gives, if any.
class TestIsolate : public Isolate {
public:
    using Isolate::Isolate;

    ScriptObject* makeWorkerObject(Toplevel* toplevel) override {
        return workerObject ? workerObject(*this, toplevel) : nullptr;
    }
    // The test's own shared kinds first, as a host's isolate handles its own.
    CrossWorkerValue* makeCrossWorkerValue(Toplevel* toplevel, Atom value) override {
        if (sharedKinds)
            if (CrossWorkerValue* made = sharedKinds(toplevel, value)) return made;
        return Isolate::makeCrossWorkerValue(toplevel, value);
    }
    void postChannelState(SharedChannel* channel) override {
        if (channelNotice) channelNotice(channel, false);
    }
    void postChannelMessage(SharedChannel* channel) override {
        if (channelNotice) channelNotice(channel, true);
    }

    void addStateListener(int32_t listenerDescriptor) override {
        std::lock_guard<std::mutex> locker(stateListenersLock);
        stateListeners.push_back(listenerDescriptor);
    }
    void removeStateListener(int32_t listenerDescriptor) override {
        std::lock_guard<std::mutex> locker(stateListenersLock);
        std::erase(stateListeners, listenerDescriptor);
    }

    std::function<void(TestIsolate&)> body;
    std::function<ScriptObject*(TestIsolate&, Toplevel*)> workerObject;
    std::function<CrossWorkerValue*(Toplevel*, Atom)> sharedKinds;
    // Called with the channel's lock held: records, never blocks.
    std::function<void(SharedChannel*, bool arrival)> channelNotice;
    std::atomic<int32_t> interruptReactions{0};
    std::vector<IsolateState> changes;  // written under the aggregate's table monitor
    std::mutex stateListenersLock;
    std::vector<int32_t> stateListeners;  // the descriptors of the workers listening

protected:
    void doRun() override {
        if (body) body(*this);
    }
    void onInterrupt() override { interruptReactions.fetch_add(1); }
    void stateChanged(IsolateState newState) override { changes.push_back(newState); }
};

class TestIsolateFactory : public IsolateFactory {
public:
    Isolate* createIsolate(int32_t descriptor, int32_t parentDescriptor, Aggregate& aggregate) override {
        auto* isolate = new TestIsolate(descriptor, parentDescriptor, &aggregate);
        if (onCreate) onCreate(*isolate);
        return isolate;
    }
    std::function<void(TestIsolate&)> onCreate;
};

// An aggregate for one test, torn down as the player does: shutdown, every worker
// without a thread of its own finished by hand, then waiting for all of them.
struct AggregateFixture {
    struct Worker {
        FakeCore& core;
        TestIsolate& isolate;
    };

    AggregateFixture() : aggregate(new Aggregate(factory)) {}
    ~AggregateFixture() {
        aggregate->requestShutdown();
        for (FixedHeapRef<Isolate>& isolate : isolates) {
            if (started.count(isolate.get())) continue;
            aggregate->unbindCore(*isolate);
            aggregate->isolateFinished(*isolate);
        }
        aggregate->waitForAllTerminated();
    }

    TestIsolate& newIsolate(Isolate* parent = nullptr) {
        FixedHeapRef<Isolate> isolate = aggregate->newIsolate(parent);
        EXPECT_TRUE(isolate);
        isolates.push_back(isolate);
        return static_cast<TestIsolate&>(*isolate);
    }
    FakeCore& newCore() { return cores.emplace_back(); }
    // A worker bound to a core of its own and running, as a worker is once its VM has
    // entered script; the test runs it on a thread of its choice.
    Worker runningWorker(Isolate* parent = nullptr) {
        FakeCore& core = newCore();
        TestIsolate& isolate = newIsolate(parent);
        aggregate->bindCore(core, isolate);
        aggregate->setState(isolate, IsolateState::kRunning);
        return {core, isolate};
    }
    // Starts a real worker thread; its body must end with isolateFinished.
    bool start(TestIsolate& isolate) {
        started.insert(&isolate);
        return aggregate->startIsolate(isolate);
    }

    // Destroyed last: isolates may point at them until the end.
    std::deque<FakeCore> cores;
    TestIsolateFactory factory;
    FixedHeapRef<Aggregate> aggregate;
    std::vector<FixedHeapRef<Isolate>> isolates;
    std::set<Isolate*> started;
};

// Polls (in real time) until `done` holds; false after about two seconds.
inline bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

}  // namespace Quenvar
