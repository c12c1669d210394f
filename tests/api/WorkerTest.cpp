// Workers seen through their script objects, in two workers on two threads: the
// current Worker of each, the state names script sees, terminate's answers and error,
// shared properties read by the other worker, the list of running workers, channels
// made from a Worker, a Worker that travels to another worker and back, and the
// registration of "workerState" listeners.

#include <algorithm>
#include <chrono>
#include <future>

#include "api/system/MessageChannelClass.h"
#include "api/system/MessageChannelObject.h"
#include "api/system/WorkerClass.h"
#include "api/system/WorkerObject.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "vm/core/ErrorId.h"
#include "vm/core/ErrorMessageTable.h"
#include "vm/workers/Aggregate.h"

namespace Quenvar {
namespace {

// Worker and MessageChannel objects travel as references to their shared objects, and
// a toplevel's Worker for an isolate is its Worker class's, as the host's isolate does.
void installWorkerHooks(TestIsolate& isolate) {
    isolate.workerObject = [](TestIsolate& self, Toplevel* toplevel) -> ScriptObject* {
        return WorkerClass::objectFor(toplevel, &self);
    };
    isolate.sharedKinds = [](Toplevel*, Atom value) -> CrossWorkerValue* {
        if (CrossWorkerValue* worker = WorkerClass::transferOf(value)) return worker;
        return MessageChannelClass::transferOf(value);
    };
}

class WorkerTest : public TwoWorkerWorldsTest {
protected:
    void SetUp() override {
        fixture.factory.onCreate = [](TestIsolate& isolate) {
            installWorkerHooks(isolate);
            // A started worker's movie ends at once.
            isolate.body = [](TestIsolate& self) { self.aggregate()->isolateFinished(self); };
        };
        TwoWorkerWorldsTest::SetUp();
        // Messages carry the core's own templates, as with a debugger attached.
        host->errorMessages = [this](int32_t errorId) {
            return core->findErrorText(errorId, ErrorMessageTable::entries(),
                                       ErrorMessageTable::kMessageCount, ErrorMessageTable::textsOf(0));
        };
        loadApiLibrary(*this);
        other->post([](WorkerWorld& world) { loadApiLibrary(world); });
    }

    static Atom workerClass(WorkerWorld& world) { return world.definition("Worker", "vantor.system"); }
    static Atom current(WorkerWorld& world) { return world.keep(world.get(workerClass(world), "current")); }
    // This world's Worker for `isolate`.
    Atom workerFor(Isolate& isolate) { return keep(WorkerClass::objectFor(toplevel, &isolate)->toAtom()); }
    std::string state(Atom worker) { return textOf(get(worker, "state")); }
};

TEST_F(WorkerTest, EachWorkersCurrentWorkerIsItsOwnAndOnlyTheMainOneIsPrimordial) {
    const Atom mine = current(*this);
    EXPECT_EQ(current(*this), mine) << "one current Worker per toplevel";
    EXPECT_EQ(get(mine, "isPrimordial"), kTrueAtom);
    EXPECT_EQ(state(mine), "running");
    EXPECT_EQ(static_cast<WorkerObject*>(atomObject(mine))->isolate(), main);
    EXPECT_EQ(mine, workerFor(*main)) << "the current Worker is the map's Worker of the isolate";
    other->post([&](WorkerWorld& world) {
        const Atom theirs = current(world);
        EXPECT_EQ(world.get(theirs, "isPrimordial"), kFalseAtom);
        EXPECT_EQ(world.textOf(world.get(theirs, "state")), "running");
        EXPECT_EQ(static_cast<WorkerObject*>(atomObject(theirs))->isolate(), other->isolate);
    });
}

// The isolate's ten states fold into the names script knows; a Worker without an
// isolate is "aborted".
TEST_F(WorkerTest, TheStateNamesFoldTheIsolatesStates) {
    const struct {
        IsolateState state;
        const char* name;
    } cases[] = {
        {IsolateState::kNew, "new"},
        {IsolateState::kCanStart, "new"},
        {IsolateState::kStarting, "new"},
        {IsolateState::kRunning, "running"},
        {IsolateState::kFinishing, "running"},
        {IsolateState::kTerminated, "terminated"},
        {IsolateState::kFailed, "terminated"},
        {IsolateState::kAborted, "terminated"},
        {IsolateState::kException, "terminated"},
    };
    for (const auto& row : cases) {
        TestIsolate& isolate = fixture.newIsolate(main);
        if (row.state != IsolateState::kNew) fixture.aggregate->setState(isolate, row.state);
        EXPECT_EQ(state(workerFor(isolate)), row.name) << isolateStateName(row.state);
    }
    EXPECT_EQ(state(keep(construct(workerClass(*this)))), "aborted");
}

TEST_F(WorkerTest, TerminateRefusesThePrimordialWorkerAndAnswersWhetherAWorkerWasAskedToEnd) {
    const Raised refused = raised([&] { call(current(*this), "terminate"); });
    EXPECT_EQ(refused.errorId, ErrorId::TerminateOfPrimordialWorker);
    EXPECT_EQ(refused.classId, Toplevel::kIllegalOperationErrorClass);
    EXPECT_NE(refused.message.find("Worker.terminate is only available for background workers."),
              std::string::npos)
        << refused.message;

    EXPECT_EQ(call(keep(construct(workerClass(*this))), "terminate"), kFalseAtom) << "no isolate";
    EXPECT_EQ(call(workerFor(fixture.newIsolate(main)), "terminate"), kFalseAtom) << "not started";

    TestIsolate& started = fixture.newIsolate(main);
    fixture.aggregate->setState(started, IsolateState::kRunning);
    const Atom worker = workerFor(started);
    EXPECT_EQ(call(worker, "terminate"), kTrueAtom);
    EXPECT_EQ(started.state(), IsolateState::kFinishing);
    EXPECT_EQ(state(worker), "running") << "a finishing worker still runs";
    EXPECT_EQ(call(worker, "terminate"), kFalseAtom) << "asked once";
}

// A property set on a Worker is the worker's own: the worker reads it through its
// current Worker, in its own world.
TEST_F(WorkerTest, SharedPropertiesSetOnAWorkerAreReadByThatWorker) {
    const Atom theirs = workerFor(*other->isolate);
    call(theirs, "setSharedProperty", {text("n"), intToAtom(42)});
    call(theirs, "setSharedProperty", {text("s"), text("two")});
    EXPECT_EQ(call(theirs, "getSharedProperty", {text("n")}), intToAtom(42));
    other->post([&](WorkerWorld& world) {
        const Atom mine = current(world);
        EXPECT_EQ(world.call(mine, "getSharedProperty", {world.text("n")}), intToAtom(42));
        EXPECT_EQ(world.textOf(world.call(mine, "getSharedProperty", {world.text("s")})), "two");
        EXPECT_EQ(world.call(mine, "getSharedProperty", {world.text("none")}), kUndefinedAtom);
        world.call(mine, "setSharedProperty", {world.text("n"), kUndefinedAtom});
    });
    EXPECT_EQ(call(theirs, "getSharedProperty", {text("n")}), kUndefinedAtom) << "undefined removes it";

    const Atom unbound = keep(construct(workerClass(*this)));
    call(unbound, "setSharedProperty", {text("n"), intToAtom(1)});
    EXPECT_EQ(call(unbound, "getSharedProperty", {text("n")}), kUndefinedAtom);
}

// A created worker is the calling worker's new child; start hands it a copy of the
// movie and runs its thread once; only its parent may start it.
TEST_F(WorkerTest, ACreatedWorkerIsANewChildThatOnlyItsParentStartsAndOnlyOnce) {
    const Atom movie = keep(construct(definition("ByteArray", "vantor.utils")));
    for (int32_t byte : {7, 8, 9}) call(movie, "writeByte", {intToAtom(byte)});
    const Atom domain = keep(get(definition("WorkerDomain", "vantor.system"), "current"));
    const Atom worker = keep(call(domain, "createWorker", {movie}));
    Isolate* child = static_cast<WorkerObject*>(atomObject(worker))->isolate();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parentDescriptor(), main->descriptor());
    EXPECT_EQ(get(worker, "isPrimordial"), kFalseAtom);
    EXPECT_EQ(state(worker), "new");
    EXPECT_EQ(workerFor(*child), worker) << "entered in the map";

    share("child", worker);
    other->post([&](WorkerWorld& world) {
        const Raised error =
            world.raised([&] { world.call(read(world, *other->isolate, "child"), "start"); });
        EXPECT_EQ(error.errorId, ErrorId::StartOnlyByParent);
        EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass);
    });
    EXPECT_EQ(state(worker), "new");

    call(worker, "start");
    ASSERT_EQ(child->codeBlockCount(), 1);
    const Isolate::CodeBlock code = child->codeBlock(0);
    EXPECT_EQ(std::vector<uint8_t>(code.bytes, code.bytes + code.length), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_NE(child->state(), IsolateState::kNew) << "script still sees a starting worker as new";
    const Raised again = raised([&] { call(worker, "start"); });
    EXPECT_EQ(again.errorId, ErrorId::WorkerAlreadyStarted);
    EXPECT_EQ(raised([&] { call(current(*this), "start"); }).errorId, ErrorId::WorkerAlreadyStarted)
        << "the primordial worker runs";

    const Raised noMovie = raised([&] { call(domain, "createWorker", {kNullObjectAtom}); });
    EXPECT_EQ(noMovie.errorId, ErrorId::NullPointer);
    EXPECT_NE(noMovie.message.find("Parameter swf must be non-null."), std::string::npos) << noMovie.message;
}

// A value whose reading checks, from another thread, that the isolate's lock is free
// while it is made into an object.
struct LockProbe {
    class Value final : public CrossWorkerValue {
    public:
        explicit Value(LockProbe& probe) : m_probe(probe) {}
        Atom toAtom(Toplevel*) override {
            Isolate* isolate = m_probe.isolate;
            m_probe.pending =
                std::async(std::launch::async, [isolate] { isolate->setSharedProperty("x", nullptr); });
            m_probe.lockWasFree =
                m_probe.pending.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
            return intToAtom(1);
        }
        CrossWorkerValue* clone() const override { return new Value(m_probe); }

    private:
        LockProbe& m_probe;
    };

    Isolate* isolate = nullptr;
    std::future<void> pending;
    bool lockWasFree = false;
};

TEST_F(WorkerTest, ASharedPropertyBecomesAnObjectAfterTheIsolatesLockIsReleased) {
    LockProbe probe;
    probe.isolate = main;
    main->setSharedProperty("probe", new LockProbe::Value(probe));
    EXPECT_EQ(call(current(*this), "getSharedProperty", {text("probe")}), intToAtom(1));
    probe.pending.get();
    EXPECT_TRUE(probe.lockWasFree);
}

// Only running workers are listed, each as the toplevel's own Worker, in a Vector
// typed by the Worker class.
TEST_F(WorkerTest, TheDomainListsTheRunningWorkersAsThisToplevelsWorkers) {
    fixture.newIsolate(main);  // new: not listed
    const Atom domain = keep(get(definition("WorkerDomain", "vantor.system"), "current"));
    EXPECT_EQ(keep(get(definition("WorkerDomain", "vantor.system"), "current")), domain);
    const Atom list = keep(call(domain, "listWorkers"));
    EXPECT_EQ(toplevel->workerClass(), WorkerClass::of(toplevel));
    EXPECT_EQ(get(list, "length"), intToAtom(2));
    std::vector<Atom> listed = {keep(atomObject(list)->getUintProperty(0)),
                                keep(atomObject(list)->getUintProperty(1))};
    std::vector<Atom> expected = {current(*this), workerFor(*other->isolate)};
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    other->post([&](WorkerWorld& world) {
        const Atom theirDomain =
            world.keep(world.get(world.definition("WorkerDomain", "vantor.system"), "current"));
        const Atom theirList = world.keep(world.call(theirDomain, "listWorkers"));
        EXPECT_EQ(world.get(theirList, "length"), intToAtom(2));
    });
}

// The channel goes from the Worker it is made on to the receiver, whichever worker
// makes it.
TEST_F(WorkerTest, AChannelMadeOnAWorkerGoesFromThatWorkerToTheReceiver) {
    const Atom channel = keep(call(workerFor(*other->isolate), "createMessageChannel", {current(*this)}));
    auto* handle = static_cast<MessageChannelObject*>(atomObject(channel));
    EXPECT_FALSE(handle->isSender());
    EXPECT_TRUE(handle->isReceiver());
    share("channel", channel);
    other->post([&](WorkerWorld& world) {
        world.call(read(world, *other->isolate, "channel"), "send", {intToAtom(9)});
    });
    EXPECT_EQ(call(channel, "receive"), intToAtom(9));

    const Raised error = raised([&] { call(current(*this), "createMessageChannel", {kNullObjectAtom}); });
    EXPECT_EQ(error.errorId, ErrorId::NullPointer);
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_NE(error.message.find("Parameter receiver must be non-null."), std::string::npos) << error.message;
}

TEST_F(WorkerTest, AWorkerThatTravelsToAnotherWorkerAndBackArrivesAsItself) {
    const Atom mine = current(*this);
    share("worker", mine);
    other->post([&](WorkerWorld& world) {
        const Atom arrived = read(world, *other->isolate, "worker");
        EXPECT_EQ(world.get(arrived, "isPrimordial"), kTrueAtom);
        EXPECT_EQ(static_cast<WorkerObject*>(atomObject(arrived))->isolate(), main);
        main->setSharedProperty("back", other->isolate->makeCrossWorkerValue(world.toplevel, arrived));
    });
    EXPECT_EQ(read(*this, *main, "back"), mine);
}

// Adding a "workerState" listener makes the watched worker post to this one; removing
// it stops that; a notice becomes the event on this worker's Worker for the watched one.
TEST_F(WorkerTest, AWorkerStateListenerIsRegisteredWithTheWatchedWorkerAndHearsItsNotices) {
    auto& watched = static_cast<TestIsolate&>(*other->isolate);
    const Atom theirs = workerFor(watched);
    Listeners listeners(*this);
    const Atom a = listeners.listener("a");
    call(theirs, "addEventListener", {text("ping"), a});
    EXPECT_TRUE(watched.stateListeners.empty()) << "other types are not posted";
    call(theirs, "addEventListener", {text("workerState"), a});
    EXPECT_EQ(watched.stateListeners, std::vector<int32_t>{main->descriptor()});
    call(theirs, "addEventListener", {text("workerState"), a});
    EXPECT_EQ(watched.stateListeners.size(), 1u) << "a registration that adds nothing tells nobody";

    WorkerObject::handleStateNotice(toplevel, &watched);
    EXPECT_EQ(Listeners::types(), std::vector<std::string>{"workerState"});

    call(theirs, "removeEventListener", {text("workerState"), a});
    EXPECT_TRUE(watched.stateListeners.empty());
    call(theirs, "removeEventListener", {text("workerState"), a});
    EXPECT_TRUE(watched.stateListeners.empty());
}

}  // namespace
}  // namespace Quenvar
