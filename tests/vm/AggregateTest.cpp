/*
 * Drives the worker aggregate through state changes, exit requests, shutdown, descriptor
 * allocation and core binding, and compares the outcome with tables of expected results. The table
 * tests build a fresh fixture for each starting state, make one request and then look at the
 * isolate, its core and the aggregate. The thread tests start a real worker and destroy the
 * fixture in mid-test, because that destruction performs the shutdown and the join they check.
 * What a worker went through is read from the list of changes its test isolate records.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tests/vm/WorkerTestSupport.h"
#include "vm/workers/InterruptibleMonitor.h"
#include "vm/workers/WorkerTerminatedError.h"

namespace Quenvar {

// Places the descriptor counter just below its limit, so that the wrap can be tested without
// creating isolates up to that point.
struct AggregateInspector {
    static void setNextDescriptor(Aggregate& aggregate, int32_t next) { aggregate.m_nextDescriptor = next; }
};

namespace {

using S = IsolateState;

// The order follows a worker's life. kNone is left out, since no isolate in these tests is put in
// that state.
constexpr S kAllStates[] = {S::kNew,        S::kCanStart, S::kStarting, S::kRunning,  S::kFinishing,
                            S::kTerminated, S::kFailed,   S::kAborted,  S::kException};

// The comparison relies on the numeric order of the states: kStarting, kRunning and kFinishing
// must stay adjacent. A state inserted between them would also get a core in the fixture.
bool hasCoreIn(S state) {
    return state >= S::kStarting && state <= S::kFinishing;
}

// A child of the primordial worker, brought to `state` as the system would: through
// setState, bound to a core of its own while a VM would run it.
struct StateFixture : AggregateFixture {
    // `main` has to be declared before `target`, because members are initialised in declaration
    // order and the target is created as a child of main's isolate.
    explicit StateFixture(S state) : main(runningWorker()), target(newIsolate(&main.isolate)) {
        if (hasCoreIn(state)) {
            targetCore = &newCore();
            aggregate->bindCore(*targetCore, target);
        }
        // A fresh isolate is already in kNew, so that state needs no call.
        if (state != S::kNew) aggregate->setState(target, state);
        // Drops what the setup recorded, so that a test compares just the changes it causes
        // itself.
        target.changes.clear();
    }
    bool targetInTable() { return aggregate->lookupIsolate(target.descriptor()).get() == &target; }
    // Looks at the last interrupt raised on the target's core. Without a core the answer is false,
    // which is what the tables expect for states such as kCanStart.
    bool terminationRaised() {
        return targetCore && !targetCore->raised.empty() &&
               targetCore->raised.back() == WorkerCore::kInterruptTermination;
    }

    Worker main;
    TestIsolate& target;
    FakeCore* targetCore = nullptr;
};

// The effects differ between the ways to end. kFinishing and kException interrupt and react,
// kTerminated interrupts without a reaction, kFailed leaves the live count without an interrupt,
// and kAborted does none of these.
TEST(AggregateStates, SetStateSideEffects) {
    struct Case {
        S to;
        bool interrupts;
        int interruptReactions;
        bool leavesLiveCount;
        bool fails;
    };
    const Case cases[] = {
        {S::kCanStart, false, 0, false, false}, {S::kStarting, false, 0, false, false},
        {S::kRunning, false, 0, false, false},  {S::kFinishing, true, 1, false, false},
        {S::kTerminated, true, 0, true, false}, {S::kFailed, false, 0, true, true},
        {S::kAborted, false, 0, false, false},  {S::kException, true, 1, true, false},
    };
    for (const Case& c : cases) {
        StateFixture fixture(S::kNew);
        // Taken once main and target both exist, so the difference below can come from the target
        // alone.
        const int32_t liveBefore = fixture.aggregate->liveCount();
        fixture.aggregate->setState(fixture.target, c.to);
        SCOPED_TRACE(isolateStateName(c.to));
        EXPECT_EQ(fixture.target.state(), c.to);
        EXPECT_EQ(fixture.target.isInterrupted(), c.interrupts);
        EXPECT_EQ(fixture.target.interruptReactions.load(), c.interruptReactions);
        EXPECT_EQ(fixture.aggregate->liveCount(), liveBefore - (c.leavesLiveCount ? 1 : 0));
        EXPECT_EQ(fixture.target.hasFailed(), c.fails);
        // Comparing the whole list shows that one call reports one change, with no state in
        // between.
        EXPECT_EQ(fixture.target.changes, std::vector<S>{c.to});

        // Stored again: an isolate leaves the live count once, and finishing twice
        // reacts once.
        fixture.aggregate->setState(fixture.target, c.to);
        EXPECT_EQ(fixture.aggregate->liveCount(), liveBefore - (c.leavesLiveCount ? 1 : 0));
        if (c.to == S::kFinishing) {
            EXPECT_EQ(fixture.target.interruptReactions.load(), 1);
        }
    }
}

// An exit request moves a kCanStart worker to kFinishing without an interrupt, as it has no core
// to raise one on. A worker already finishing is answered with true and gets the termination
// raised again. A kNew one is refused and stays in the table.
TEST(AggregateStates, RequestIsolateExitFromEveryState) {
    struct Case {
        S from;
        bool answer;
        S after;
        bool staysInTable;
        bool raisesTermination;
    };
    const Case cases[] = {
        {S::kNew, false, S::kNew, true, false},
        {S::kCanStart, true, S::kFinishing, false, false},
        {S::kStarting, true, S::kFinishing, false, true},
        {S::kRunning, true, S::kFinishing, false, true},
        {S::kFinishing, true, S::kFinishing, false, true},
        {S::kTerminated, false, S::kTerminated, false, false},
        {S::kFailed, false, S::kFailed, false, false},
        {S::kAborted, false, S::kAborted, false, false},
        {S::kException, false, S::kException, false, false},
    };
    for (const Case& c : cases) {
        StateFixture fixture(c.from);
        SCOPED_TRACE(isolateStateName(c.from));
        // The caller is main's core and not the target's. A worker that asks for its own exit gets
        // an exception instead of an answer.
        EXPECT_EQ(fixture.aggregate->requestIsolateExit(fixture.target.descriptor(), &fixture.main.core),
                  c.answer);
        EXPECT_EQ(fixture.target.state(), c.after);
        EXPECT_EQ(fixture.targetInTable(), c.staysInTable);
        EXPECT_EQ(fixture.terminationRaised(), c.raisesTermination);
        if (c.answer) {
            EXPECT_TRUE(fixture.target.isInterrupted());
        }
    }
}

// Workers that have not started go straight to kTerminated, while those in kStarting or kRunning
// are moved to kFinishing and must end themselves. Unlike an exit request, shutdown raises nothing
// more on a worker that is already finishing.
TEST(AggregateStates, RequestShutdownFromEveryState) {
    struct Case {
        S from;
        S after;
        bool raisesTermination;
    };
    const Case cases[] = {
        {S::kNew, S::kTerminated, false},      {S::kCanStart, S::kTerminated, false},
        {S::kStarting, S::kFinishing, true},   {S::kRunning, S::kFinishing, true},
        {S::kFinishing, S::kFinishing, false}, {S::kTerminated, S::kTerminated, false},
        {S::kFailed, S::kFailed, false},       {S::kAborted, S::kAborted, false},
        {S::kException, S::kException, false},
    };
    for (const Case& c : cases) {
        StateFixture fixture(c.from);
        SCOPED_TRACE(isolateStateName(c.from));
        fixture.aggregate->requestShutdown();
        EXPECT_EQ(fixture.target.state(), c.after);
        EXPECT_EQ(fixture.terminationRaised(), c.raisesTermination);
        EXPECT_TRUE(fixture.aggregate->isShuttingDown());
        // Once shutdown has begun, no further isolate is handed out, so callers of newIsolate must
        // expect an empty result.
        EXPECT_FALSE(fixture.aggregate->newIsolate(&fixture.main.isolate));
    }
}

TEST(AggregateStates, IsolateFinishedFromEveryState) {
    for (S from : kAllStates) {
        StateFixture fixture(from);
        SCOPED_TRACE(isolateStateName(from));
        // kFailed and kException survive, so the reason for the end stays readable. The other
        // states, kAborted among them, become kTerminated.
        const S expected = from == S::kFailed || from == S::kException ? from : S::kTerminated;
        fixture.aggregate->isolateFinished(fixture.target);
        EXPECT_EQ(fixture.target.state(), expected);
        // For kStarting to kFinishing the fixture had bound a core, so the null shows that
        // isolateFinished lets go of it.
        EXPECT_EQ(fixture.target.core(), nullptr);
    }
}

TEST(AggregateStates, OnlyRunningWorkersRefreshTheirDomainMemory) {
    AggregateFixture fixture;
    AggregateFixture::Worker running = fixture.runningWorker();
    FakeCore& waitingCore = fixture.newCore();
    TestIsolate& waiting = fixture.newIsolate();
    // Bound to a core but never set to kRunning: the binding alone must not bring a refresh.
    fixture.aggregate->bindCore(waitingCore, waiting);
    fixture.aggregate->refreshDomainMemory();
    EXPECT_EQ(running.core.domainMemoryRefreshes.load(), 1);
    EXPECT_EQ(waitingCore.domainMemoryRefreshes.load(), 0) << "a worker that is not running yet";
}

TEST(AggregateStates, StateNamesByValue) {
    EXPECT_STREQ(isolateStateName(S::kNone), "none");
    EXPECT_STREQ(isolateStateName(S::kCanStart), "canstart");
    EXPECT_STREQ(isolateStateName(S::kException), "exception");
    // Values outside the enumeration give null and not a placeholder text, so a caller that prints
    // the name has to check.
    EXPECT_EQ(isolateStateName(IsolateState(10)), nullptr);
    EXPECT_EQ(isolateStateName(IsolateState(-1)), nullptr);
}

TEST(Aggregate, DescriptorsCountUpFromThePrimordialWorker) {
    AggregateFixture fixture;
    TestIsolate& primordial = fixture.newIsolate();
    TestIsolate& first = fixture.newIsolate(&primordial);
    EXPECT_EQ(primordial.descriptor(), 1);
    EXPECT_EQ(first.descriptor(), 2);
    EXPECT_EQ(first.parentDescriptor(), 1);
    // Zero means no parent, which is possible because descriptors start at 1.
    EXPECT_EQ(primordial.parentDescriptor(), 0);
    EXPECT_TRUE(primordial.isPrimordial());
    EXPECT_FALSE(first.isPrimordial());
    EXPECT_EQ(fixture.aggregate->liveCount(), 2);
}

TEST(Aggregate, DescriptorsWrapBeforeTheLargestIntAndSkipLiveOnes) {
    AggregateFixture fixture;
    TestIsolate& primordial = fixture.newIsolate();
    fixture.newIsolate(&primordial);  // 2
    // Descriptors 1 and 2 are live here. The next isolate takes the limit minus one, then the
    // counter wraps, skips 1 and 2 and yields 3 and 4.
    AggregateInspector::setNextDescriptor(*fixture.aggregate, Aggregate::kDescriptorLimit - 1);
    EXPECT_EQ(fixture.newIsolate(&primordial).descriptor(), Aggregate::kDescriptorLimit - 1);
    EXPECT_EQ(fixture.newIsolate(&primordial).descriptor(), 3);
    EXPECT_EQ(fixture.newIsolate(&primordial).descriptor(), 4);
}

TEST(Aggregate, WorkerTerminatingItselfGetsTheErrorAtOnce) {
    AggregateFixture fixture;
    // The first worker becomes the primordial one, so `self` is an ordinary worker.
    fixture.runningWorker();
    AggregateFixture::Worker self = fixture.runningWorker();
    try {
        fixture.aggregate->requestIsolateExit(self.isolate.descriptor(), &self.core);
        FAIL() << "no termination error";
    } catch (const WorkerTerminatedError& error) {
        EXPECT_EQ(error.errorId(), 1513);
        EXPECT_EQ(error.flags(), 5u);
    }
    EXPECT_EQ(self.isolate.state(), S::kFinishing);
    // The monitor was released on the way out.
    EXPECT_EQ(fixture.aggregate->getState(self.isolate), S::kFinishing);
}

// The child is not ended with its parent. Its parent descriptor drops to 0, while the sibling,
// whose parent lives on, keeps its own.
TEST(Aggregate, TerminatingAParentOrphansItsChildren) {
    AggregateFixture fixture;
    AggregateFixture::Worker main = fixture.runningWorker();
    AggregateFixture::Worker parent = fixture.runningWorker(&main.isolate);
    TestIsolate& child = fixture.newIsolate(&parent.isolate);
    TestIsolate& sibling = fixture.newIsolate(&main.isolate);
    EXPECT_TRUE(fixture.aggregate->requestIsolateExit(parent.isolate.descriptor(), &main.core));
    EXPECT_EQ(child.parentDescriptor(), 0);
    EXPECT_EQ(sibling.parentDescriptor(), main.isolate.descriptor());
    EXPECT_FALSE(fixture.aggregate->lookupIsolate(parent.isolate.descriptor()));
}

TEST(Aggregate, ExitOfAnUnknownDescriptorIsRefused) {
    AggregateFixture fixture;
    AggregateFixture::Worker main = fixture.runningWorker();
    EXPECT_FALSE(fixture.aggregate->requestIsolateExit(99, &main.core));
}

TEST(Aggregate, BindAndUnbindCore) {
    AggregateFixture fixture;
    TestIsolate& isolate = fixture.newIsolate();
    FakeCore& core = fixture.newCore();
    // Measured against a starting count because the aggregate may hold references too. The binding
    // adds exactly one, and unbinding gives it back.
    const int32_t before = isolate.refCount();
    fixture.aggregate->bindCore(core, isolate);
    EXPECT_EQ(core.isolate.get(), &isolate);
    EXPECT_EQ(isolate.core(), &core);
    EXPECT_EQ(isolate.refCount(), before + 1);
    fixture.aggregate->unbindCore(isolate);
    EXPECT_FALSE(core.isolate);
    EXPECT_EQ(isolate.refCount(), before);
}

// The life of a started worker on its own thread: the body binds a core, runs until
// it is interrupted, and ends as a worker's thread does.
TEST(AggregateThreads, StartedWorkerRunsUntilShutdownAndIsJoined) {
    // Held by pointer so that the test can destroy it halfway and still examine the worker.
    auto fixture = std::make_unique<AggregateFixture>();
    AggregateFixture::Worker main = fixture->runningWorker();
    TestIsolate& worker = fixture->newIsolate(&main.isolate);
    FixedHeapRef<Isolate> keep(&worker);  // beyond the fixture, to look at afterwards
    FakeCore& core = fixture->newCore();
    InterruptibleMonitor idle;
    std::atomic<bool> ranToInterrupt{false};
    // The body uses this reference and not `fixture`, because reset() clears the pointer before it
    // destroys the object, while the worker's thread is still running.
    Aggregate& aggregate = *fixture->aggregate;
    worker.body = [&](TestIsolate& self) {
        aggregate.bindCore(core, self);
        aggregate.setState(self, S::kRunning);
        {
            // The inner block ends the wait before the core is unbound and the isolate reported as
            // finished.
            InterruptibleWait wait(idle, self);
            wait.wait(-1);
            ranToInterrupt = wait.interrupted();
        }
        aggregate.unbindCore(self);
        aggregate.isolateFinished(self);
    };
    ASSERT_TRUE(fixture->start(worker));
    // Without waiting for the worker to be parked, the shutdown could arrive before kRunning, and
    // the list of changes below would differ.
    ASSERT_TRUE(eventually([&] { return idle.hasWaiters(); }));
    EXPECT_EQ(worker.state(), S::kRunning);

    fixture.reset();  // shutdown, then waiting for every worker and its thread
    EXPECT_TRUE(ranToInterrupt);
    EXPECT_EQ(worker.state(), S::kTerminated);
    EXPECT_EQ(worker.changes,
              (std::vector<S>{S::kCanStart, S::kStarting, S::kRunning, S::kFinishing, S::kTerminated}));
}

TEST(AggregateThreads, WorkerInterruptedBeforeItStartsNeverRuns) {
    auto fixture = std::make_unique<AggregateFixture>();
    AggregateFixture::Worker main = fixture->runningWorker();
    TestIsolate& worker = fixture->newIsolate(&main.isolate);
    FixedHeapRef<Isolate> keep(&worker);
    std::atomic<bool> ran{false};
    worker.body = [&](TestIsolate&) { ran = true; };
    worker.interrupt();
    ASSERT_TRUE(fixture->start(worker));
    // Has to come before the reset. Shutdown also turns kCanStart into kTerminated, so the end
    // state would otherwise not prove that the worker's own start noticed the interrupt.
    ASSERT_TRUE(eventually([&] { return worker.state() == S::kTerminated; }));
    fixture.reset();
    EXPECT_FALSE(ran);
    EXPECT_EQ(worker.changes, (std::vector<S>{S::kCanStart, S::kTerminated}));
}

}  // namespace
}  // namespace Quenvar
