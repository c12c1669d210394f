#pragma once
// Builtin worlds that run as workers: a world whose core is bound to a worker of a test
// aggregate, and a second worker whose world boots, runs the steps a test posts to it
// and shuts down on a thread of its own, with its own collector and core.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/vm/WorkerTestSupport.h"
#include "vm/workers/CrossWorkerValue.h"

namespace Quenvar {

// A world whose core may be bound to a worker of a test aggregate.
class WorkerWorld : public BuiltinWorldTest {
public:
    void TestBody() override {}
    void boot() { SetUp(); }
    void shutDown() { TearDown(); }
    using BuiltinWorldTest::attempt;
    using BuiltinWorldTest::call;
    using BuiltinWorldTest::construct;
    using BuiltinWorldTest::core;
    using BuiltinWorldTest::definition;
    using BuiltinWorldTest::get;
    using BuiltinWorldTest::keep;
    using BuiltinWorldTest::number;
    using BuiltinWorldTest::raised;
    using BuiltinWorldTest::set;
    using BuiltinWorldTest::stressesStartUp;
    using BuiltinWorldTest::text;
    using BuiltinWorldTest::textOf;
    using BuiltinWorldTest::toplevel;

    Atom mutexClass() { return definition("Mutex", "vantor.concurrent"); }
    Atom conditionClass() { return definition("Condition", "vantor.concurrent"); }
    Atom newMutex() { return construct(mutexClass()); }
    Atom newCondition(Atom mutex) { return construct(conditionClass(), {mutex}); }
    Atom globalFunction(const char* name) { return definition(name, "vantor.concurrent"); }
    bool isTrue(Atom value) { return value == kTrueAtom; }

    // Binds the core to a running worker of `fixture`.
    Isolate& bindToWorker(AggregateFixture& fixture, Isolate* parent = nullptr) {
        TestIsolate& isolate = fixture.newIsolate(parent);
        fixture.aggregate->bindCore(*core, isolate);
        fixture.aggregate->setState(isolate, IsolateState::kRunning);
        m_fixture = &fixture;
        m_isolate = &isolate;
        return isolate;
    }
    // Before the core goes: the worker lets go of it and ends, as at the end of its
    // thread.
    void unbind() {
        if (!m_isolate) return;
        m_fixture->aggregate->unbindCore(*m_isolate);
        m_fixture->aggregate->isolateFinished(*m_isolate);
        m_isolate = nullptr;
    }

private:
    AggregateFixture* m_fixture = nullptr;
    Isolate* m_isolate = nullptr;
};

// A second worker: its own collector and core on a thread of its own, bound to a worker
// of the same aggregate, running the steps the test posts to it one at a time.
class WorkerThread {
public:
    WorkerThread(AggregateFixture& fixture, Isolate* parent)
        : m_thread([this, &fixture, parent] {
              world.boot();
              isolate = &world.bindToWorker(fixture, parent);
              run();
              world.unbind();
              world.shutDown();
          }) {
        post([](WorkerWorld&) {});  // booted and bound once this returns
    }
    ~WorkerThread() {
        post(nullptr);
        m_thread.join();
    }
    // Runs `step` on the worker's thread; waits for it unless `waitForIt` is false.
    void post(std::function<void(WorkerWorld&)> step, bool waitForIt = true) {
        {
            std::unique_lock<std::mutex> locker(m_lock);
            m_changed.wait(locker, [&] { return !m_pending; });
            m_step = std::move(step);
            m_pending = true;
            m_quit = !m_step;
        }
        m_changed.notify_all();
        if (waitForIt) finish();
    }
    // Waits until the last step posted is done.
    void finish() {
        std::unique_lock<std::mutex> locker(m_lock);
        m_changed.wait(locker, [&] { return !m_pending; });
    }

    WorkerWorld world;
    Isolate* isolate = nullptr;

private:
    void run() {
        for (;;) {
            std::function<void(WorkerWorld&)> step;
            {
                std::unique_lock<std::mutex> locker(m_lock);
                m_changed.wait(locker, [&] { return m_pending; });
                if (m_quit) {
                    m_pending = false;
                    m_changed.notify_all();
                    return;
                }
                step = m_step;
            }
            step(world);
            {
                std::lock_guard<std::mutex> locker(m_lock);
                m_pending = false;
            }
            m_changed.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<void(WorkerWorld&)> m_step;
    bool m_pending = false;
    bool m_quit = false;
    std::thread m_thread;
};

// A test in a world that may be bound to a worker of its own aggregate.
class WorkerWorldTest : public WorkerWorld {
protected:
    void TearDown() override {
        unbind();
        WorkerWorld::TearDown();
    }
    AggregateFixture fixture;
};

// A test whose world is a bound worker with a second worker beside it, its child.
class TwoWorkerWorldsTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        main = &bindToWorker(fixture);
        other = std::make_unique<WorkerThread>(fixture, main);
    }
    void TearDown() override {
        other.reset();
        WorkerWorldTest::TearDown();
    }
    // Hands `value` of this worker to the other one as its shared property `name`.
    void share(const char* name, Atom value) {
        other->isolate->setSharedProperty(name, main->makeCrossWorkerValue(toplevel, value));
    }
    static Atom read(WorkerWorld& world, Isolate& isolate, const char* name) {
        return world.keep(isolate.getSharedProperty(name, [&](CrossWorkerValue* value) {
            return value ? value->toAtom(world.toplevel) : kUndefinedAtom;
        }));
    }

    Isolate* main = nullptr;
    std::unique_ptr<WorkerThread> other;
};

}  // namespace Quenvar
