// Listener registration and the dispatch of events to a dispatcher that is not a
// display object: priorities, duplicates, stops, prevented defaults, clones, errors.

#include "api/ApiClassLookup.h"
#include "api/events/EventClass.h"
#include "api/events/EventObject.h"
#include "api/system/MessageChannelClass.h"
#include "api/system/WorkerClass.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/UncaughtErrorRecorder.h"
#include "vm/core/ErrorId.h"
#include "vm/core/ErrorMessageTable.h"
#include "vm/runtime/MethodClosure.h"

namespace Quenvar {
namespace {

// Runs script events through a dispatcher and compares the listener names recorded in
// Listeners::calls() with the expected sequence. The fixture builds dispatchers and events as
// script objects and registers named listeners through the script methods, so most tests go
// register, dispatch, compare. Some listeners act on the dispatch itself: they stop it, throw, or
// remove or add the listener set beforehand in the thread's ListenerLog. That log and the call
// list outlive a single dispatch, so SetUp clears the calls, and tests that loop over rows clear
// them again before each row.
class EventDispatchTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        // The base class goes first because the next steps use its host and core. The listeners
        // come after the API library has been loaded.
        WorkerWorldTest::SetUp();
        useCoreMessageTemplates(host, core);
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        // The call list is static, so names recorded by an earlier test would otherwise lead this
        // test's sequence.
        Listeners::calls().clear();
    }
    void TearDown() override {
        // Order matters here: the listeners go and the host's message table pointer is cleared
        // while the base class's world still stands, then that world is torn down.
        listeners.reset();
        host->errorMessages = nullptr;
        WorkerWorldTest::TearDown();
    }

    // The optional target is passed to the constructor, and an event dispatched here then reports
    // that object as its target instead of the dispatcher. The result is kept, so a collection
    // during the test does not take it.
    Atom newDispatcher(Atom target = kNullObjectAtom) {
        return keep(construct(definition("EventDispatcher", "vantor.events"), {target}));
    }
    Atom newEvent(const char* type, bool bubbles = false, bool cancelable = false) {
        return keep(
            construct(definition("Event", "vantor.events"),
                      {text(type), bubbles ? kTrueAtom : kFalseAtom, cancelable ? kTrueAtom : kFalseAtom}));
    }
    // Looks the listener up by name and passes the capture flag and priority through to script.
    // The weak flag is left out, so tests that need it call addEventListener or the native
    // addListener themselves.
    void listen(Atom dispatcher, const char* type, const char* name, int priority = 0,
                bool useCapture = false) {
        call(dispatcher, "addEventListener",
             {text(type), listeners->listener(name), useCapture ? kTrueAtom : kFalseAtom,
              intToAtom(priority)});
    }
    // Takes the listener itself, for tests that must register one exact closure more than once or
    // compare two of them. Capture is fixed to false.
    void listen(Atom dispatcher, const char* type, Atom function, int priority = 0) {
        call(dispatcher, "addEventListener", {text(type), function, kFalseAtom, intToAtom(priority)});
    }
    // Gives back what dispatchEvent returned: kFalseAtom when a listener prevented the default of
    // a cancelable event, kTrueAtom in the other dispatches tested here.
    Atom dispatch(Atom dispatcher, Atom event) { return call(dispatcher, "dispatchEvent", {event}); }

    // Held by pointer so that TearDown can release it at a chosen moment, ahead of the base
    // class's teardown.
    std::unique_ptr<Listeners> listeners;
};

using Calls = std::vector<std::string>;

TEST_F(EventDispatchTest, ListenersRunInDescendingPriorityAndThenInTheOrderTheyWereAdded) {
    const Atom dispatcher = newDispatcher();
    listen(dispatcher, "ping", "a", 5);
    listen(dispatcher, "ping", "b", 0);
    listen(dispatcher, "ping", "c", 5);
    listen(dispatcher, "ping", "d", -3);
    // Another type at the highest priority: a dispatch of ping must not reach it. What remains is
    // 5 (a, then c), 0 (b) and -3 (d).
    listen(dispatcher, "other", "a", 9);
    EXPECT_EQ(dispatch(dispatcher, newEvent("ping")), kTrueAtom);
    EXPECT_EQ(Listeners::calls(), (Calls{"a", "c", "b", "d"}));
}

// One registration per function, type and phase: the first priority stays. A capture
// registration is a second one, which a target-phase dispatch does not call.
TEST_F(EventDispatchTest, AFunctionIsRegisteredOncePerTypeAndPhaseAtItsFirstPriority) {
    const Atom dispatcher = newDispatcher();
    const Atom a = listeners->listener("a");
    listen(dispatcher, "ping", a, 0);
    listen(dispatcher, "ping", a, 0);
    // If this call moved the registration to 9, a would run before b, which is at 5. The expected
    // order b, a shows that it stays at 0.
    listen(dispatcher, "ping", a, 9);
    listen(dispatcher, "ping", "b", 5);
    // At priority 20 this registration would put another a at the front if a target-phase dispatch
    // ran it.
    call(dispatcher, "addEventListener", {text("ping"), a, kTrueAtom, intToAtom(20)});
    dispatch(dispatcher, newEvent("ping"));
    EXPECT_EQ(Listeners::calls(), (Calls{"b", "a"}));

    // Without a capture argument the removal takes out the non-capture registration and leaves the
    // capture one, which the checks further down still find.
    call(dispatcher, "removeEventListener", {text("ping"), a});
    Listeners::calls().clear();
    dispatch(dispatcher, newEvent("ping"));
    EXPECT_EQ(Listeners::calls(), (Calls{"b"}));
    call(dispatcher, "removeEventListener", {text("ping"), listeners->listener("b")});
    EXPECT_EQ(call(dispatcher, "hasEventListener", {text("ping")}), kTrueAtom) << "the capture registration";
    call(dispatcher, "removeEventListener", {text("ping"), a, kTrueAtom});
    EXPECT_EQ(call(dispatcher, "hasEventListener", {text("ping")}), kFalseAtom);
    EXPECT_EQ(call(dispatcher, "willTrigger", {text("ping")}), kFalseAtom);
}

// The three listeners share priority 0, so the stop must cut off the rest of a list already being
// run, not just the lower priorities.
TEST_F(EventDispatchTest, StopImmediatePropagationEndsTheDispatchAfterTheListenerThatCalledIt) {
    const Atom dispatcher = newDispatcher();
    listen(dispatcher, "ping", "a");
    listen(dispatcher, "ping", "stopper");
    listen(dispatcher, "ping", "b");
    dispatch(dispatcher, newEvent("ping"));
    EXPECT_EQ(Listeners::calls(), (Calls{"a", "stopper"}));
}

TEST_F(EventDispatchTest, PreventDefaultCountsOnlyForCancelableEvents) {
    // The preventer runs in both rounds. For the event that is not cancelable its call has no
    // effect: the dispatch returns true and isDefaultPrevented stays false. A new dispatcher for
    // each round keeps one preventer per dispatch.
    for (const bool cancelable : {false, true}) {
        const Atom dispatcher = newDispatcher();
        listen(dispatcher, "ping", "preventer");
        const Atom event = newEvent("ping", false, cancelable);
        EXPECT_EQ(dispatch(dispatcher, event), cancelable ? kFalseAtom : kTrueAtom) << cancelable;
        EXPECT_EQ(call(event, "isDefaultPrevented"), cancelable ? kTrueAtom : kFalseAtom) << cancelable;
    }
}

TEST_F(EventDispatchTest, AListenerThatThrowsDoesNotStopTheOthers) {
    const Atom dispatcher = newDispatcher();
    listen(dispatcher, "ping", "thrower");
    listen(dispatcher, "ping", "a");
    // The throw neither reaches this call nor counts as a prevented default, so the result is
    // still true.
    EXPECT_EQ(dispatch(dispatcher, newEvent("ping")), kTrueAtom);
    EXPECT_EQ(Listeners::calls(), (Calls{"thrower", "a"}));
}

TEST_F(EventDispatchTest, AListenerRemovedByAnEarlierOneStillRunsInTheDispatchUnderWay) {
    const Atom dispatcher = newDispatcher();
    // The remover takes its victim from the log when it runs, so this must be set before the first
    // dispatch. The same closure is registered below.
    ListenerLog::ofThisThread().removed = listeners->listener("b");
    listen(dispatcher, "ping", "remover");
    listen(dispatcher, "ping", ListenerLog::ofThisThread().removed);
    dispatch(dispatcher, newEvent("ping"));
    // The second dispatch shows that the removal did take effect: the first gives remover, b and
    // this one gives remover alone. It uses a new event, since an event already dispatched would
    // go out as a clone.
    dispatch(dispatcher, newEvent("ping"));
    EXPECT_EQ(Listeners::calls(), (Calls{"remover", "b", "remover"}));
}

// The walk goes from the highest priority down by the position of each priority among
// those registered, read again at every step. A listener added meanwhile at a priority
// that already has listeners (of any type) shifts nothing, and runs when that priority is
// still to come; a new priority below the current one moves every priority above its
// place up by one, so the one that moves up into the place just visited is passed over;
// the list being run does not grow.
TEST_F(EventDispatchTest, AListenerAddedDuringADispatchRunsWhenItsPriorityIsStillToCome) {
    struct Registration {
        const char* type;
        const char* name;
        int priority;
    };
    struct Case {
        const char* what;
        std::vector<Registration> before;
        // What the adder registers when it is called. The adder is first in each row, at priority
        // 2, so the addition happens while that priority is being run.
        Registration added;
        Calls expected;
    };
    // Take the new lowest priority: 1 and 2 hold positions 0 and 1, and the adder runs at position
    // 1. Adding 0 makes the positions 0, 1, 2 stand for priorities 0, 1, 2, so the next step,
    // position 0, finds d, and b has moved to position 1, already visited. With a new priority 1
    // between 0 and 2, it is d that lands on position 1 and is missed, while b is still found at
    // position 0.
    const Case cases[] = {
        {"another type at a lower priority in use",
         {{"ping", "adder", 2}, {"ping", "b", 1}, {"other", "c", 0}},
         {"third", "d", 0},
         {"adder", "b"}},
        {"the type at a lower priority in use",
         {{"ping", "adder", 2}, {"ping", "b", 1}, {"other", "c", 0}},
         {"ping", "d", 0},
         {"adder", "b", "d"}},
        {"the type at a priority in use, of another type there",
         {{"ping", "adder", 2}, {"other", "c", 1}},
         {"ping", "d", 1},
         {"adder", "d"}},
        {"the type at a new lowest priority",
         {{"ping", "adder", 2}, {"ping", "b", 1}},
         {"ping", "d", 0},
         {"adder", "d"}},
        {"the type at a new priority between",
         {{"ping", "adder", 2}, {"ping", "b", 0}},
         {"ping", "d", 1},
         {"adder", "b"}},
        {"the type at a new higher priority",
         {{"ping", "adder", 2}, {"ping", "b", 1}},
         {"ping", "d", 5},
         {"adder", "b"}},
        {"the list being run", {{"ping", "adder", 2}, {"ping", "b", 1}}, {"ping", "d", 2}, {"adder", "b"}},
    };
    for (const Case& row : cases) {
        const Atom dispatcher = newDispatcher();
        for (const Registration& registration : row.before)
            listen(dispatcher, registration.type, registration.name, registration.priority);
        ListenerLog& log = ListenerLog::ofThisThread();
        // The adder reads these three fields as it runs, so they must be in place before the
        // dispatch. The log is shared by the rows, and each one overwrites what the row before it
        // left.
        log.added = listeners->listener(row.added.name);
        log.addedType = row.added.type;
        log.addedPriority = row.added.priority;
        Listeners::calls().clear();
        dispatch(dispatcher, newEvent("ping"));
        EXPECT_EQ(Listeners::calls(), row.expected) << row.what;
    }
}

// The event keeps the target of its first dispatch; dispatching it again sends a
// clone, which gets the new target. A target given to the constructor stands in.
TEST_F(EventDispatchTest, AnEventDispatchedBeforeGoesOutAsItsClone) {
    const Atom stand = newDispatcher();
    const Atom first = newDispatcher(stand);
    const Atom second = newDispatcher();
    listen(first, "ping", "a");
    listen(second, "ping", "b");
    const Atom event = newEvent("ping");
    dispatch(first, event);
    // The dispatcher was built with a target, so the event reports stand and not first.
    EXPECT_EQ(get(event, "target"), stand);
    // Phase 2 is the at-target phase, the one phase in which a dispatcher outside the display list
    // calls its listeners.
    EXPECT_EQ(get(event, "eventPhase"), intToAtom(2));
    dispatch(second, event);
    EXPECT_EQ(Listeners::calls(), (Calls{"a", "b"}));
    // The second dispatch set its target on the clone, so the original event still names stand.
    EXPECT_EQ(get(event, "target"), stand);
    // Going back to the first dispatcher makes no difference: the event has a target already, so a
    // clone goes out and a is called again, the third call in the list.
    EXPECT_EQ(call(first, "dispatchEvent", {event}), kTrueAtom);
    EXPECT_EQ(Listeners::calls().size(), 3u);

    // The native half alone does not dispatch an event whose target is set.
    auto* native = static_cast<EventDispatcherObject*>(atomObject(first));
    // The clone is made above this native method. Given the event itself, whose target is set, the
    // method returns true and calls no listener, so the count stays at 3.
    EXPECT_TRUE(native->dispatchEventFunction(static_cast<EventObject*>(atomObject(event))));
    EXPECT_EQ(Listeners::calls().size(), 3u);
}

TEST_F(EventDispatchTest, BadArgumentsRaiseTheirErrorsNamingTheParameter) {
    const Atom dispatcher = newDispatcher();
    auto* native = static_cast<EventDispatcherObject*>(atomObject(dispatcher));
    const Atom a = listeners->listener("a");
    struct Case {
        const char* what;
        // Runs later, inside raised(), and captures the locals by reference. The table must
        // therefore not outlive this test body.
        std::function<void()> body;
        int32_t errorId;
        // Null when just the error id is checked, as for the dispatch of null.
        const char* message;
    };
    const Case cases[] = {
        {"add, null type",
         [&] {
             call(dispatcher, "addEventListener", {kNullObjectAtom, a});
         },
         ErrorId::NullPointer, "Parameter type must be non-null."},
        {"add, null listener",
         [&] {
             call(dispatcher, "addEventListener", {text("ping"), kNullObjectAtom});
         },
         ErrorId::NullPointer, "Parameter listener must be non-null."},
        {"remove, null listener",
         [&] {
             call(dispatcher, "removeEventListener", {text("ping"), kNullObjectAtom});
         },
         ErrorId::NullPointer, "Parameter listener must be non-null."},
        {"has, null type", [&] { call(dispatcher, "hasEventListener", {kNullObjectAtom}); },
         ErrorId::NullPointer, "Parameter type must be non-null."},
        {"dispatch, null", [&] { call(dispatcher, "dispatchEvent", {kNullObjectAtom}); },
         ErrorId::NullObjectReference, nullptr},
        {"event, null type", [&] { construct(definition("Event", "vantor.events"), {kNullObjectAtom}); },
         ErrorId::NullPointer, "Parameter type must be non-null."},
        {"listener not a function",
         [&] {
             // Calls the native method directly with a dispatcher object as the listener, so that
             // the native type check is what raises the error.
             native->addListener(core->internStringLatin1("ping"), atomObject(newDispatcher()), false, 0,
                                 false);
         },
         ErrorId::ParameterOfWrongType, "Parameter 1 is of the incorrect type. Should be type Function."},
    };
    for (const Case& row : cases) {
        const Raised error = raised(row.body);
        EXPECT_EQ(error.errorId, row.errorId) << row.what;
        if (row.message) {
            // A substring search, so other text around the template's sentence does not matter.
            EXPECT_NE(error.message.find(row.message), std::string::npos)
                << row.what << ": " << error.message;
        }
    }
}

// Listener set-ups, one dispatch each (two for a row with a remover), and the calls they
// make. Every listener is registered without capture unless the row says otherwise.
TEST_F(EventDispatchTest, ListenerSetUpsGiveTheirCallSequences) {
    // The defaults match those of addEventListener, so a row spells out just the fields it is
    // about.
    struct Registration {
        const char* name;
        int priority = 0;
        bool useCapture = false;
        bool useWeakReference = false;
    };
    struct Case {
        const char* what;
        std::vector<Registration> registrations;
        Calls expected;
    };
    // In the weak and strong row, a is added weakly at 1 and strongly at 2. Two registrations
    // would give a, a, b, while the expected a, b shows that the weak flag does not tell listeners
    // apart. In the last row d joins c at priority 0 during the first dispatch; the adder adds it
    // again in the second, where it counts as a duplicate, so d runs once in each.
    const Case cases[] = {
        {"priorities 5, 0, 5, -3", {{"a", 5}, {"b", 0}, {"c", 5}, {"d", -3}}, {"a", "c", "b", "d"}},
        {"a duplicate, at the same and at another priority",
         {{"a", 0}, {"a", 0}, {"a", 9}, {"b", 5}},
         {"b", "a"}},
        {"the other capture flag is not called at the target", {{"a", 9, true}, {"b", 0}}, {"b"}},
        {"a weak and a strong registration are one", {{"a", 1, false, true}, {"a", 2}, {"b", 0}}, {"a", "b"}},
        {"stopPropagation lets the object's other listeners run",
         {{"propagationStopper", 3}, {"a", 2}, {"b", 2}},
         {"propagationStopper", "a", "b"}},
        {"stopImmediatePropagation ends the object's listeners",
         {{"a", 3}, {"stopper", 2}, {"b", 2}},
         {"a", "stopper"}},
        {"a listener removed by an earlier one runs in that dispatch only",
         {{"remover", 1}, {"b", 1}},
         {"remover", "b", "remover"}},
        {"a listener added at a priority still to come",
         {{"adder", 2}, {"c", 0}},
         {"adder", "c", "d", "adder", "c", "d"}},
    };
    // Set once for the whole table: the remover rows take out b and the adder rows add d to ping
    // at priority 0. Rows without either listener do not touch these fields.
    ListenerLog& log = ListenerLog::ofThisThread();
    log.removed = listeners->listener("b");
    log.added = listeners->listener("d");
    log.addedType = "ping";
    log.addedPriority = 0;
    for (const Case& row : cases) {
        const Atom dispatcher = newDispatcher();
        for (const Registration& registration : row.registrations)
            call(dispatcher, "addEventListener",
                 {text("ping"), listeners->listener(registration.name),
                  registration.useCapture ? kTrueAtom : kFalseAtom, intToAtom(registration.priority),
                  registration.useWeakReference ? kTrueAtom : kFalseAtom});
        Listeners::calls().clear();
        dispatch(dispatcher, newEvent("ping"));
        // A row gets its second dispatch by its first registration, so a remover or adder placed
        // later in a row would be dispatched to once. The names are compared as strings because
        // the pointers of equal literals need not be equal.
        if (row.registrations.front().name == std::string("remover") ||
            row.registrations.front().name == std::string("adder"))
            dispatch(dispatcher, newEvent("ping"));
        EXPECT_EQ(Listeners::calls(), row.expected) << row.what;
    }
}

// A closure read apart from the same object and method (here the weak form of one) is
// the same listener: it is not added twice, and it removes the registration.
TEST_F(EventDispatchTest, TwoClosuresOfOneMethodAndOneObjectAreOneListener) {
    const Atom dispatcher = newDispatcher();
    const Atom a = listeners->listener("a");
    const Atom otherClosure = keep(atomObject(a)->asMethodClosure()->weaken()->toAtom());
    // Were weaken() to hand back the same closure, the rest would merely repeat the test of a
    // plain duplicate.
    ASSERT_NE(otherClosure, a);
    listen(dispatcher, "ping", a);
    // The second add changes neither the count nor the priority. The single call to a below proves
    // the first part.
    listen(dispatcher, "ping", otherClosure, 5);
    dispatch(dispatcher, newEvent("ping"));
    EXPECT_EQ(Listeners::calls(), (Calls{"a"}));
    call(dispatcher, "removeEventListener", {text("ping"), otherClosure});
    EXPECT_EQ(call(dispatcher, "hasEventListener", {text("ping")}), kFalseAtom);
}

// Adds registrations whose function or receiver nothing else holds, together with a way to force
// collections. Both helpers are kept out of line, so the atoms they handle live in their own stack
// frames and not in the frame of the test that later collects.
class WeakListenerTest : public EventDispatchTest {
public:
    // A receiver that only a weak listener's closure refers to: nothing the test keeps
    // holds it, and the weak reference tells when it is gone.
    __attribute__((noinline)) Zunder::GCWeakRef* listenWeaklyThroughAnUnkeptReceiver(Atom dispatcher) {
        // The count passed below is 0 although the array has one slot: the slot is for the
        // receiver and is not an argument.
        Atom argv[1] = {kNullObjectAtom};
        const Atom recorder = atomObject(definition("Recorder", "test.events"))->construct(0, argv);
        const Multiname name = publicName("a");
        // Reading the method as a property yields a closure bound to this new recorder. Neither is
        // passed to keep(), which would hold the receiver and defeat the test.
        const Atom closure = toplevel->getproperty(recorder, &name, toplevel->toVTable(recorder));
        auto* native = static_cast<EventDispatcherObject*>(atomObject(dispatcher));
        native->addListener(core->internStringLatin1("ping"), atomObject(closure), false, 0, true);
        Zunder::GCWeakRef* ref = core->gc->getWeakRef(atomObject(recorder));
        // Keeps the weak reference object itself, so that the test can still call peek() after a
        // collection. It does not hold the receiver.
        keep(Atom(ref));
        return ref;
    }
    // A new empty function that only the registration refers to.
    __attribute__((noinline)) Zunder::GCWeakRef* listenThroughAnUnkeptFunction(Atom dispatcher,
                                                                               bool useWeakReference) {
        Atom argv[1] = {kNullObjectAtom};
        // An unbound function, unlike the method closure above: here the function object itself is
        // what a weak registration may lose.
        const Atom function = toplevel->builtinClass(Toplevel::kFunctionClass)->construct(0, argv);
        auto* native = static_cast<EventDispatcherObject*>(atomObject(dispatcher));
        native->addListener(core->internStringLatin1("ping"), atomObject(function), false, 0,
                            useWeakReference);
        Zunder::GCWeakRef* ref = core->gc->getWeakRef(atomObject(function));
        keep(Atom(ref));
        return ref;
    }
    // Collects, then reaps the zero count table, where objects without counted references wait to
    // be freed. Callers repeat this for up to four rounds and stop once the weak reference reads
    // null.
    void collectAndReap() {
        core->gc->collect(false, true);
        core->gc->zct().reap(false);
    }
};

// A weak registration of a function that is no bound method does not keep it; a strong
// one does.
TEST_F(WeakListenerTest, OnlyAStrongRegistrationKeepsAFunctionAlive) {
    for (const bool useWeakReference : {false, true}) {
        const Atom dispatcher = newDispatcher();
        Zunder::GCWeakRef* function = listenThroughAnUnkeptFunction(dispatcher, useWeakReference);
        // For the strong registration the four rounds run to the end and the function must survive
        // them. For the weak one the loop stops as soon as the function is gone.
        for (int i = 0; i < 4 && function->peek(); ++i) collectAndReap();
        EXPECT_EQ(function->peek() == nullptr, useWeakReference) << useWeakReference;
        EXPECT_EQ(call(dispatcher, "hasEventListener", {text("ping")}),
                  useWeakReference ? kFalseAtom : kTrueAtom)
            << useWeakReference;
    }
}

TEST_F(WeakListenerTest, AWeakListenerWhoseReceiverWasCollectedIsNeverCalledAndLeavesItsList) {
    const Atom dispatcher = newDispatcher();
    // At -1, b comes after the weak listener at 0, so the dispatch has to get past the dead entry
    // before it reaches b.
    listen(dispatcher, "ping", "b", -1);
    Zunder::GCWeakRef* receiver = listenWeaklyThroughAnUnkeptReceiver(dispatcher);
    // Shows that the receiver was alive once registered, so that its later absence is the work of
    // the collections.
    EXPECT_NE(receiver->peek(), nullptr);
    for (int i = 0; i < 4 && receiver->peek(); ++i) collectAndReap();
    ASSERT_EQ(receiver->peek(), nullptr) << "the weak listener kept its receiver";
    dispatch(dispatcher, newEvent("ping"));
    EXPECT_EQ(Listeners::calls(), (Calls{"b"}));
    // With b removed, the dead entry is the one thing that could still make hasEventListener
    // answer true.
    call(dispatcher, "removeEventListener", {text("ping"), listeners->listener("b")});
    EXPECT_EQ(call(dispatcher, "hasEventListener", {text("ping")}), kFalseAtom)
        << "the dead entry left its list after the collection";
}

// A weak listener whose receiver lives on is called after any number of collections.
TEST_F(WeakListenerTest, AWeakListenerWhoseReceiverLivesIsStillCalledAfterACollection) {
    const Atom dispatcher = newDispatcher();
    // The last argument is the weak flag, which listen() does not pass. The receiver here belongs
    // to the fixture's listeners, which live until TearDown.
    call(dispatcher, "addEventListener",
         {text("ping"), listeners->listener("a"), kFalseAtom, intToAtom(0), kTrueAtom});
    collectAndReap();
    dispatch(dispatcher, newEvent("ping"));
    EXPECT_EQ(Listeners::calls(), (Calls{"a"}));
}

// The error goes to the player as the dispatcher's, and the next listener still runs.
TEST_F(EventDispatchTest, AListenersErrorIsReportedAsAnUncaughtErrorOfTheDispatcher) {
    UncaughtErrorRecorder recorder(host);
    // Built with a second dispatcher as its target, so that the check on the reported object can
    // tell the dispatcher from the event's target.
    const Atom dispatcher = newDispatcher(newDispatcher());
    listen(dispatcher, "ping", "thrower", 1);
    listen(dispatcher, "ping", "a");
    EXPECT_EQ(dispatch(dispatcher, newEvent("ping")), kTrueAtom);
    EXPECT_EQ(Listeners::calls(), (Calls{"thrower", "a"}));
    // An assertion rather than an expectation, because the lines below index the first entry.
    ASSERT_EQ(recorder.uncaught.size(), 1u);
    EXPECT_EQ(recorder.uncaught[0].object, atomObject(dispatcher));
    EXPECT_NE(recorder.uncaught[0].error.find("One of the parameters is invalid."), std::string::npos)
        << recorder.uncaught[0].error;
}

using ApiClassLookupTest = WorkerWorldTest;

// A toplevel whose builtin domain lacks the script API library has none of its classes:
// every lookup answers null and raises nothing; once the library is loaded they are found.
TEST_F(ApiClassLookupTest, AToplevelWithoutTheApiLibraryAnswersNullForItsClasses) {
    // The lambdas read toplevel when they are called, so the same table serves before and after
    // the library is loaded.
    const std::function<ScriptObject*()> lookups[] = {
        [&] { return apiClass(toplevel, abcblock::Api::vantor_events_Event::classIndex); },
        [&] {
            // Passes a type string because the Event constructor refuses a null type. Once the
            // library is loaded, this lookup has to yield a constructed event.
            return constructBlockClass(toplevel, ClassBlock::Api,
                                       abcblock::Api::vantor_events_Event::classIndex, {text("x")});
        },
        [&] { return EventClass::of(toplevel); },
        [&] { return MessageChannelClass::of(toplevel); },
        [&] { return WorkerClass::of(toplevel); },
    };
    for (size_t i = 0; i < std::size(lookups); ++i) {
        // Each lookup has a frame of its own, so one that raises is reported with its index and
        // the remaining ones are still tried.
        ExceptionFrame frame(core);
        try {
            EXPECT_EQ(lookups[i](), nullptr) << i;
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            ADD_FAILURE() << "lookup " << i << " raised " << describe(core->currentException->atom).message;
        }
    }
    loadApiLibrary(*this);
    // The earlier null answers must not have been remembered: the same lookups on the same
    // toplevel now have to succeed.
    for (size_t i = 0; i < std::size(lookups); ++i) EXPECT_NE(lookups[i](), nullptr) << i;
}

}  // namespace
}  // namespace Quenvar
