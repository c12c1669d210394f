// Mutex, Condition and the memory primitives as script reaches them: in a core outside
// every worker, in a core bound to a worker, and between two workers whose cores run on
// threads of their own and share mutexes through cross-worker values.

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/telemetry/TelemetrySpan.h"
#include "tests/scriptlib/WorkerWorldTestSupport.h"
#include "vm/builtins/concurrent/ConditionObject.h"
#include "vm/builtins/concurrent/MutexObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Exception.h"
#include "vm/workers/CrossWorkerValue.h"

namespace Quenvar {
namespace {

// The tests drive Mutex and Condition by their script names and judge each call by its value or by
// the class and id of the error it raises. The fixture's core counts as outside every worker until
// bindToWorker is called, so most single-core tests bind first. In the two-worker tests a body
// posted to the other worker runs against that worker's own world, and objects reach it as shared
// properties read by name. Where both sides run at once, the main side waits until the mutex
// reports one waiter, acts, and calls finish before it reads what the body wrote.
class ConcurrentTest : public WorkerWorldTest {};

TEST_F(ConcurrentTest, OutsideEveryWorkerNothingCanBeMade) {
    EXPECT_FALSE(isTrue(get(mutexClass(), "isSupported")));
    EXPECT_FALSE(isTrue(get(conditionClass(), "isSupported")));
    const Raised mutex = raised([&] { newMutex(); });
    EXPECT_EQ(mutex.classId, Toplevel::kErrorClass);
    EXPECT_EQ(mutex.errorId, ErrorId::MutexCannotBeInitialized);
    // Null is wrong in its own right, so this call has two faults at once and the id shows which
    // test runs first.
    const Raised condition = raised([&] { newCondition(kNullObjectAtom); });
    EXPECT_EQ(condition.classId, Toplevel::kErrorClass) << "the worker test comes before the null test";
    EXPECT_EQ(condition.errorId, ErrorId::ConditionCannotBeInitialized);
}

TEST_F(ConcurrentTest, AWorkerMakesMutexesAndConditionsButNoConditionWithoutAMutex) {
    bindToWorker(fixture);
    EXPECT_TRUE(isTrue(get(mutexClass(), "isSupported")));
    EXPECT_TRUE(isTrue(get(conditionClass(), "isSupported")));
    const Atom mutex = newMutex();
    const Atom condition = newCondition(mutex);
    // Atoms are compared, so the property must answer the very object passed in, not an equal
    // copy.
    EXPECT_EQ(get(condition, "mutex"), mutex);
    const Raised noMutex = raised([&] { newCondition(kNullObjectAtom); });
    EXPECT_EQ(noMutex.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(noMutex.errorId, ErrorId::NullPointer);
}

TEST_F(ConcurrentTest, UnlockWithoutAHoldIsAnIllegalOperationAndHoldsCount) {
    bindToWorker(fixture);
    const Atom mutex = newMutex();
    const Raised none = raised([&] { call(mutex, "unlock"); });
    EXPECT_EQ(none.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_EQ(none.errorId, ErrorId::UnlockWithoutLock);

    // The holds go 1 with lock, 2 with tryLock, then 1 and 0 with the two unlocks, so the third
    // unlock finds none and raises.
    call(mutex, "lock");
    EXPECT_TRUE(isTrue(call(mutex, "tryLock"))) << "the owner takes it again";
    call(mutex, "unlock");
    call(mutex, "unlock");
    EXPECT_EQ(raised([&] { call(mutex, "unlock"); }).errorId, ErrorId::UnlockWithoutLock)
        << "two holds, two unlocks";
}

TEST_F(ConcurrentTest, ConditionCallsNeedTheMutexAndAValidTimeout) {
    bindToWorker(fixture);
    const Atom condition = newCondition(newMutex());
    struct Case {
        const char* method;
        double timeout;
        int classId;
        int32_t errorId;
    };
    // The mutex is never locked here, so the first three rows also show that the timeout is tested
    // before the hold. -1 passes as a timeout and fails just for the missing hold, while -0.5 and
    // -2 are refused. NaN needs a row because a plain "less than 0" test is false for it.
    const Case cases[] = {
        {"wait", -2, Toplevel::kArgumentErrorClass, ErrorId::InvalidConditionTimeout},
        {"wait", -0.5, Toplevel::kArgumentErrorClass, ErrorId::InvalidConditionTimeout},
        {"wait", std::nan(""), Toplevel::kArgumentErrorClass, ErrorId::InvalidConditionTimeout},
        {"wait", 10, Toplevel::kIllegalOperationErrorClass, ErrorId::ConditionWaitWithoutMutex},
        {"wait", -1, Toplevel::kIllegalOperationErrorClass, ErrorId::ConditionWaitWithoutMutex},
        {"notify", 0, Toplevel::kIllegalOperationErrorClass, ErrorId::ConditionNotifyWithoutMutex},
        {"notifyAll", 0, Toplevel::kIllegalOperationErrorClass, ErrorId::ConditionNotifyAllWithoutMutex},
    };
    for (const Case& c : cases) {
        // The notify calls take no argument; the 0 in their rows only fills the field.
        const bool waits = std::strcmp(c.method, "wait") == 0;
        const Raised error = raised([&] {
            call(condition, c.method, waits ? std::vector<Atom>{number(c.timeout)} : std::vector<Atom>{});
        });
        EXPECT_EQ(error.classId, c.classId) << c.method << " " << c.timeout;
        EXPECT_EQ(error.errorId, c.errorId) << c.method << " " << c.timeout;
    }
}

TEST_F(ConcurrentTest, AWaitThatTimesOutKeepsEveryHold) {
    bindToWorker(fixture);
    const Atom mutex = newMutex();
    const Atom condition = newCondition(mutex);
    call(mutex, "lock");
    // With two holds, a wait that restored just one would make the second unlock below raise.
    call(mutex, "lock");
    EXPECT_TRUE(isTrue(call(condition, "wait", {number(0.2)}))) << "taken up to 1 ms, then timed out";
    // Nobody is waiting, so these have nobody to wake; they pass because the thread owns the mutex
    // again after the timeout, and would raise without it.
    call(condition, "notify");
    call(condition, "notifyAll");
    call(mutex, "unlock");
    call(mutex, "unlock");
    EXPECT_EQ(raised([&] { call(mutex, "unlock"); }).errorId, ErrorId::UnlockWithoutLock);
}

// The collector's telemetry hears a span for every lock, try and wait.
TEST_F(ConcurrentTest, LocksAndWaitsAreTelemetrySpans) {
    struct RecordingTelemetry : Zunder::Telemetry {
        std::vector<std::string> spans;
        uint64_t spanStartTime() override { return 0; }
        // The collector's own spans (a collection a call may start) are not the point here.
        void recordSpan(const char* name, uint64_t, uint8_t, int64_t) override {
            // Searching from position 0 makes this a prefix test: a name starting with ".gc."
            // gives 0 and is dropped, while ".player.mutex.lock" gives npos and is kept.
            if (std::string_view(name).rfind(".gc.", 0) != 0) spans.push_back(name);
        }
    } telemetry;
    telemetry.enabled = true;
    bindToWorker(fixture);
    const Atom mutex = newMutex();
    const Atom condition = newCondition(mutex);
    // Attached only once the objects exist, so that making them cannot add to the list.
    core->gc->telemetry = &telemetry;
    call(mutex, "lock");
    call(mutex, "tryLock");
    call(condition, "wait", {number(0)});
    // The recorder lives on this test's stack and the collector outlives it into TearDown, so the
    // pointer must be cleared before the test returns.
    core->gc->telemetry = nullptr;
    call(mutex, "unlock");
    call(mutex, "unlock");
    EXPECT_EQ(telemetry.spans, (std::vector<std::string>{".player.mutex.lock", ".player.mutex.trylock",
                                                         ".player.condition.wait"}));
    EXPECT_EQ(telemetry.nestingDepth, 0u);
}

TEST_F(ConcurrentTest, CompareAndSwapWorksOnAlignedWordsInsideDomainMemory) {
    DomainEnv* env = toplevel->builtinMainScript()->abcEnv()->domainEnv();
    // The writes through the raw pointer below have no bounds check of their own, so another size
    // must stop the test here.
    ASSERT_EQ(env->domainMemorySize(), DomainEnv::kDefaultDomainMemorySize);
    int32_t* words = reinterpret_cast<int32_t*>(env->domainMemoryBase());
    const Atom casi32 = globalFunction("casi32");
    // The address is a byte offset, not a word index: 1020 names words[255], since 255 * 4 = 1020.
    auto swap = [&](int32_t addr, int32_t expected, int32_t value) {
        return core->toInt32(callFunction(casi32, global()->toAtom(),
                                          {intToAtom(addr), intToAtom(expected), intToAtom(value)}));
    };
    words[0] = 5;
    EXPECT_EQ(swap(0, 5, 7), 5);
    EXPECT_EQ(words[0], 7);
    EXPECT_EQ(swap(0, 6, 9), 7) << "the word's value before the attempt";
    EXPECT_EQ(words[0], 7) << "nothing stored";
    words[255] = -3;
    EXPECT_EQ(swap(1020, -3, 1), -3) << "the last word";
    EXPECT_EQ(words[255], 1);

    // 2 lies inside the memory but is not a multiple of 4, and 1022 is also too close to the end
    // for a whole word. 1024 is the first byte past it. The negative ones are all multiples of 4,
    // so only the range test can refuse them.
    for (int32_t addr : {2, 1022, 1024, -4, -1024, INT32_MIN}) {
        const Raised error = raised([&] { swap(addr, 0, 1); });
        EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass) << addr;
        EXPECT_EQ(error.errorId, ErrorId::InvalidRange) << addr;
    }
    callFunction(globalFunction("mfence"), global()->toAtom());
}

class TwoWorkersTest : public TwoWorkerWorldsTest {};

TEST_F(TwoWorkersTest, AMutexArrivesAsOneObjectPerWorkerAndComesBackAsItself) {
    const Atom mutex = newMutex();
    const Atom condition = newCondition(mutex);
    share("mutex", mutex);
    share("condition", condition);
    Atom back = kUndefinedAtom;
    other->post([&](WorkerWorld& world) {
        const Atom first = read(world, *other->isolate, "mutex");
        const Atom second = read(world, *other->isolate, "mutex");
        EXPECT_EQ(first, second) << "the same Mutex object both times";
        EXPECT_NE(first, mutex);
        auto* arrived = dynamic_cast<MutexObject*>(atomObject(first));
        // A failed ASSERT leaves just this lambda; the main side still goes on to read "back".
        ASSERT_TRUE(arrived);
        EXPECT_EQ(arrived->sharedMutex(), static_cast<MutexObject*>(atomObject(mutex))->sharedMutex());
        const Atom arrivedCondition = read(world, *other->isolate, "condition");
        EXPECT_EQ(world.get(arrivedCondition, "mutex"), first)
            << "the condition's mutex is this worker's Mutex";
        // The other worker sends its own Mutex object, not the one it was given, so the main side
        // has to find its original through the shared mutex.
        main->setSharedProperty("back", other->isolate->makeCrossWorkerValue(world.toplevel, first));
    });
    back = read(*this, *main, "back");
    EXPECT_EQ(back, mutex) << "the very object it left as";
}

TEST_F(TwoWorkersTest, AMutexHeldByOneWorkerBlocksTheOtherUntilUnlocked) {
    const Atom mutex = newMutex();
    share("mutex", mutex);
    call(mutex, "lock");
    // Atomic because the main thread reads it while the other worker may be writing it.
    std::atomic<bool> locked{false};
    other->post(
        [&](WorkerWorld& world) {
            const Atom theirs = read(world, *other->isolate, "mutex");
            EXPECT_FALSE(world.isTrue(world.call(theirs, "tryLock"))) << "held by the main worker";
            world.call(theirs, "lock");
            locked = true;
            world.call(theirs, "unlock");
        },
        false);
    auto* shared = static_cast<MutexObject*>(atomObject(mutex))->sharedMutex();
    // Without this wait the checks below could run before the other worker has reached its
    // blocking lock, and would prove nothing.
    ASSERT_TRUE(eventually([&] { return shared->lockWaiters().waiterCount() == 1; }));
    // The main worker already owns the mutex, and with no one waiting a second try would succeed.
    // The refusal adds no hold, so the single unlock below frees the mutex.
    EXPECT_FALSE(isTrue(call(mutex, "tryLock"))) << "a try never overtakes a waiting worker";
    EXPECT_FALSE(locked.load());
    call(mutex, "unlock");
    other->finish();
    EXPECT_TRUE(locked.load());
}

TEST_F(TwoWorkersTest, ATerminatedWorkerWaitingForAMutexGetsTheUncatchableScriptError) {
    const Atom mutex = newMutex();
    share("mutex", mutex);
    call(mutex, "lock");
    Raised error;
    uint32_t flags = 0;
    other->post(
        [&](WorkerWorld& world) {
            const Atom theirs = read(world, *other->isolate, "mutex");
            error = world.raised([&] { world.call(theirs, "lock"); });
            flags = world.core->currentException ? world.core->currentException->flags : 0;
        },
        false);
    auto* shared = static_cast<MutexObject*>(atomObject(mutex))->sharedMutex();
    // The exit request has to find the worker already blocked in lock. The main worker keeps its
    // hold throughout, so the lock cannot end by being granted.
    ASSERT_TRUE(eventually([&] { return shared->lockWaiters().waiterCount() == 1; }));
    EXPECT_TRUE(fixture.aggregate->requestIsolateExit(other->isolate->descriptor(), core, toplevel));
    other->isolate->wakeWaiters();
    other->finish();
    EXPECT_EQ(error.classId, Toplevel::kErrorClass);
    EXPECT_EQ(error.errorId, ErrorId::WorkerTerminated);
    // Compared for equality, so a further flag would fail the test as surely as a missing one.
    EXPECT_EQ(flags, Exception::kUncatchable | Exception::kNoTelemetry);
    EXPECT_TRUE(static_cast<MutexObject*>(atomObject(mutex))->sharedMutex()->isOwnedByCurrentThread())
        << "the main worker's hold is untouched";
    call(mutex, "unlock");
}

}  // namespace
}  // namespace Quenvar
