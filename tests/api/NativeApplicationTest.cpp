// NativeApplication through the script API library, in a player-backed world on virtual
// time: a fake application runtime host gives the descriptor, the idle time and takes
// the exits, the player gives the platform's answers, and a test moves the clock on and
// runs the frame pass of the player's interval timers.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.desktop.h"
#include "api/system/ApplicationObject.h"
#include "api/utils/TimerObject.h"
#include "base/vmpi/ClockSource.h"
#include "display/swf/ScriptPlayer.h"
#include "host/uikit/UIApplication.h"
#include "player/core/CorePlayer.h"
#include "player/script/ApplicationRuntime.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/view/PlatformWindow.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/support/TestTime.h"
#include "tests/vm/CapturingStream.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

namespace NativeApplication = abcblock::Api::vantor_desktop_NativeApplication;

// Stands in for the host with plain fields that a test changes between calls. The fixture owns it
// and the player only points to it.
class FakeRuntime : public coreplayer::ApplicationRuntime {
public:
    std::string applicationID() override { return id; }
    std::string publisherID() override { return "publisher"; }
    // Each read is counted, so a test can prove both that the descriptor is not read where it is
    // not needed and that it is read once where it is.
    std::string applicationDescriptor() override {
        ++descriptorReads;
        return descriptor;
    }
    std::string runtimeVersion() override { return "50.1"; }
    uint32_t runtimePatchLevel() override { return 7; }
    std::string applicationPath() override { return "/Applications/Test.app"; }
    int32_t timeSinceLastUserInput() override { return idleSeconds; }
    // The code is only recorded, so the test runs on and can compare several exits in order.
    void exit(int32_t exitCode) override { exits.push_back(exitCode); }

    std::string id = "test.application";
    std::string descriptor;
    int descriptorReads = 0;
    int32_t idleSeconds = 0;
    std::vector<int32_t> exits;
};

// A window whose whole state is two flags. Tests set them directly to make the platform's answer
// change without any event reaching the application object.
class PlainWindow : public coreplayer::PlatformWindow {
public:
    void activate() override { active = true; }
    bool isActive() override { return active; }
    void setTitle(const std::u16string& /*title*/) override {}
    bool isClosed() override { return closed; }
    void setReportsMoves(bool /*reports*/) override {}

    bool active = false;
    bool closed = false;
};

// Makes plain windows and remembers the latest one in `made`, which is how a test gets at the
// platform side of a window that script constructed. `gc` must be set before the first window is
// made, as the allocation uses it.
class PlainWindowFactory : public coreplayer::ComponentFactory {
public:
    coreplayer::PlatformWindow* createPlatformWindow(ScriptObject* /*windowObject*/,
                                                     coreplayer::WindowInitOptions* /*options*/,
                                                     coreplayer::DisplayList* /*displayList*/) override {
        made = new (gc) PlainWindow();
        return made;
    }
    Zunder::GC* gc = nullptr;
    PlainWindow* made = nullptr;
};

// Each platform answer is a public flag that starts with the capability present, so a test turns
// off just the one it is about. `runtime` is borrowed and is null until the fixture's SetUp
// assigns it.
class ApplicationPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    bool hasNativeWindows() override { return nativeWindows; }
    bool exitHandsOnRequest() override { return handsOnExit; }
    bool supportsDefaultApplication() override { return defaultApplication; }
    coreplayer::ApplicationRuntime* applicationRuntime() override { return runtime; }
    // Logs the flag as it stands at the moment of the call, so the list shows how often the mode
    // was applied and also that the flag had been written first.
    void applySystemIdleMode() override { appliedIdleModes.push_back(keepAwake); }

    std::vector<int32_t> appliedIdleModes;
    bool nativeWindows = true;
    bool handsOnExit = true;
    bool defaultApplication = true;
    FakeRuntime* runtime = nullptr;
};

class NativeApplicationTest : public PlayerStageWorld<ApplicationPlayer> {
protected:
    void SetUp() override {
        // The virtual clock is installed and moved on by 1000 ms before the base class builds the
        // world, so the world already runs on virtual time while it is set up.
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        PlayerStageWorld::SetUp();
        // This has to follow the base class's SetUp, which is where the player comes into being.
        player->runtime = &runtime;
    }
    void TearDown() override {
        // The reverse of SetUp: the world goes first, while the virtual clock is still installed,
        // and the clock scope last.
        PlayerStageWorld::TearDown();
        m_clockScope.reset();
    }

    // Moves the clock on by `milliseconds` and runs the frame pass, `times` over.
    void passes(int times, int32_t milliseconds = 100) {
        // Time moves in small steps with a timer pass after each one, so `passes(5)` is 500 ms in
        // five passes. One large step would give a repeating timer a single pass in which to fire.
        for (int i = 0; i < times; ++i) {
            clock.advance(uint64_t(milliseconds) * kMillisecond);
            player->intervalManager.fireDueTimers();
        }
    }
    Atom applicationClass() { return definition("NativeApplication", "vantor.desktop"); }
    // The world keeps the object, so the atom can be held across further script calls that may
    // allocate.
    Atom application() { return keep(get(applicationClass(), "nativeApplication")); }
    ApplicationObject* applicationObject() {
        return static_cast<ApplicationObject*>(atomObject(application()));
    }
    void listen(const char* type, const char* listener, bool useCapture = false) {
        call(application(), "addEventListener",
             {text(type), listeners->listener(listener), boolToAtom(useCapture)});
    }
    void unlisten(const char* type, const char* listener, bool useCapture = false) {
        call(application(), "removeEventListener",
             {text(type), listeners->listener(listener), boolToAtom(useCapture)});
    }
    // BrowserInvokeEvent is constructed with its full list of eight arguments, while for the other
    // classes the type alone is enough.
    void dispatch(const char* eventClass, const char* type) {
        const bool browser = std::string(eventClass) == "BrowserInvokeEvent";
        const Atom event = browser
                               ? keep(construct(definition(eventClass, "vantor.events"),
                                                {text(type), kFalseAtom, kFalseAtom, kNullObjectAtom,
                                                 text("application"), text("domain"), kFalseAtom, kTrueAtom}))
                               : keep(construct(definition(eventClass, "vantor.events"), {text(type)}));
        call(application(), "dispatchEvent", {event});
    }
    // The queue has no public property, so its length is read from the private slot of the script
    // object.
    uint32_t queuedEventCount() {
        return static_cast<ArrayObject*>(
                   NativeApplication::instance::get_private_queuedEvents(applicationObject()))
            ->getLength();
    }
    int32_t presenceListeners() {
        return NativeApplication::instance::get_private_nPresenceListeners(applicationObject());
    }
    // Null while no presence timer exists, so callers compare with null before they use it. The
    // delay and running state that tests read belong to this timer.
    TimerObject* presenceTimer() {
        return static_cast<TimerObject*>(
            NativeApplication::instance::get_private_presenceChangeTimer(applicationObject()));
    }
    static std::vector<std::string>& calls() { return Listeners::calls(); }
    static std::vector<std::string>& types() { return Listeners::types(); }

    // Declared ahead of `m_clockScope`, which is built on it, so on destruction the scope goes
    // first.
    Zunder::VirtualClock clock;
    FakeRuntime runtime;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

// ----- the singleton

TEST_F(NativeApplicationTest, OnlyApplicationAndRuntimeContentReachTheOneApplicationObject) {
    for (auto [sandbox, reaches] : kSandboxPrivilegeCases) {
        // The frame lives for one turn of the loop, so each sandbox is entered and left again
        // before the next one is tried.
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, sandbox));
        if (reaches) {
            EXPECT_TRUE(isObjectAtom(application())) << sandbox;
            continue;
        }
        // Script raises a plain Error with id 0 here, so the message is what identifies the
        // refusal.
        const Raised error = raised([&] { application(); });
        EXPECT_EQ(error.classId, Toplevel::kErrorClass) << sandbox;
        EXPECT_EQ(error.errorId, 0) << sandbox;
        EXPECT_EQ(error.message, "Only Application content can access the NativeApplication object.")
            << sandbox;
    }
    // Equal atoms mean the same object, so two reads prove that the property does not make a new
    // one. This runs after the loop, outside the movie frames.
    EXPECT_EQ(application(), application());
    const Raised constructed = raised([&] { construct(applicationClass()); });
    EXPECT_EQ(constructed.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(constructed.errorId, ErrorId::CannotInstantiate);
}

TEST_F(NativeApplicationTest, TheClassInitializerAsksThePlatformAndTheHost) {
    for (const char* name : {"supportsMenu", "supportsDockIcon", "supportsSystemTrayIcon"})
        EXPECT_EQ(get(applicationClass(), name), kFalseAtom) << name;
    // The answer comes from the player's `defaultApplication` flag, which starts as true.
    EXPECT_EQ(get(applicationClass(), "supportsDefaultApplication"), kTrueAtom);
    auto* cls = static_cast<ClassClosure*>(atomObject(applicationClass()));
    // The path has no public property, so the private static slot of the class is read.
    EXPECT_EQ(textOf(NativeApplication::statics::get_private_thisApplicationPath_(cls)),
              "/Applications/Test.app");
    EXPECT_EQ(textOf(get(application(), "applicationID")), "test.application");
    EXPECT_EQ(textOf(get(application(), "runtimeVersion")), "50.1");
    EXPECT_EQ(core->toInt32(get(application(), "runtimePatchLevel")), 7);
}

// ----- exit

// Where the platform hands exits on, the runtime host stores the code and the shared
// application records it and stops the main run loop; a worker's player ends nothing.
TEST_F(NativeApplicationTest, ExitEndsTheApplicationWithItsCodeOnlyWhereThePlatformHandsExitsOn) {
    auto shared = std::make_shared<host::UIApplication>();
    host::UIApplication::setSharedApplication(shared);
    // Without the hand-on neither receiver may hear of the exit, so both the runtime host's list
    // and the shared application's status are checked.
    player->handsOnExit = false;
    call(application(), "exit", {intToAtom(3)});
    EXPECT_TRUE(runtime.exits.empty());
    EXPECT_FALSE(shared->exitStatus().has_value());

    // With the platform flag back on, being no root player is the only thing left that can stop
    // the exit. The root has to be restored below before the exits that should go through.
    player->rootPlayer = nullptr;
    player->handsOnExit = true;
    call(application(), "exit", {intToAtom(4)});
    EXPECT_TRUE(runtime.exits.empty()) << "not the root player";
    EXPECT_FALSE(shared->exitStatus().has_value());
    player->rootPlayer = player.get();

    call(application(), "exit", {intToAtom(3)});
    EXPECT_EQ(shared->exitStatus(), std::optional<int>(3));
    // An exit without an argument has code 0. The host's list grows to 3, 0, while the shared
    // application holds only the latest code, so its status changes from 3 to 0.
    call(application(), "exit");
    EXPECT_EQ(runtime.exits, (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(shared->exitStatus(), std::optional<int>(0));
    // The shared application is set through a static function and would outlast this test, so it
    // is cleared for the tests that follow.
    host::UIApplication::setSharedApplication(nullptr);
}

// ----- menu

TEST_F(NativeApplicationTest, TheApplicationMenuReadsNullAndTheMenusKeyEquivalentsAnswerFalse) {
    // Assigning a real menu raises nothing, yet the property still reads null afterwards.
    const Atom menu = keep(construct(definition("NativeMenu", "vantor.display")));
    set(application(), "menu", menu);
    EXPECT_EQ(get(application(), "menu"), kNullObjectAtom) << "this platform's application has no menu";
    const Atom keyDown = keep(construct(definition("KeyboardEvent", "vantor.events"), {text("keyDown")}));
    EXPECT_EQ(call(application(), "performKeyEquivalent", {keyDown}), kFalseAtom);
    ApplicationObject* native = applicationObject();
    // The native method is called directly because the script path above has no menu to pass on. A
    // real menu and a null one both answer false.
    EXPECT_FALSE(native->_menuPerformKeyEquivalent(atomObject(menu), atomObject(keyDown)));
    EXPECT_FALSE(native->_menuPerformKeyEquivalent(nullptr, atomObject(keyDown)));
}

// ----- identity

TEST_F(NativeApplicationTest, AMissingApplicationIdIsTracedAndAnsweredAsTheEmptyText) {
    std::string console;
    auto* stream = new (core->gc) CapturingStream(&console);
    keep(Atom(stream));
    core->setConsoleStream(stream);
    // A valid id must leave the console empty, so that whatever appears later comes from the
    // missing one.
    EXPECT_EQ(textOf(get(application(), "applicationID")), "test.application");
    EXPECT_EQ(console, "");
    runtime.id.clear();
    EXPECT_EQ(textOf(get(application(), "applicationID")), "");
    // Exactly one line is written and no error reaches the caller. The newline count would show a
    // second trace.
    EXPECT_NE(console.find("2044"), std::string::npos) << console;
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
    // The publisher's id is read independently and is not affected by the missing application id.
    EXPECT_EQ(textOf(get(application(), "publisherID")), "publisher");
    // The stream writes into the local `console` string, so it is taken off the core before that
    // string goes out of scope.
    core->setConsoleStream(nullptr);
}

// ----- idle mode

TEST_F(NativeApplicationTest, TheIdleModeSetsThePlayersKeepAwakeFlagAndThePlatformAppliesIt) {
    const Atom app = application();
    EXPECT_EQ(textOf(get(app, "systemIdleMode")), "normal");
    set(app, "systemIdleMode", text("keepAwake"));
    EXPECT_EQ(player->keepAwake, 1);
    EXPECT_EQ(textOf(get(app, "systemIdleMode")), "keepAwake");
    set(app, "systemIdleMode", text("normal"));
    EXPECT_EQ(player->keepAwake, 0);
    EXPECT_EQ(textOf(get(app, "systemIdleMode")), "normal");
    // Each assignment applies the mode once. The logged values are the new ones, 1 and then 0, so
    // the flag was set before the platform was told.
    EXPECT_EQ(player->appliedIdleModes, (std::vector<int32_t>{1, 0}));

    // Outside the root player the name is not even checked: "anything" would be refused in the
    // root player but raises nothing here. The root is restored before the results are read.
    player->rootPlayer = nullptr;
    set(app, "systemIdleMode", text("keepAwake"));
    set(app, "systemIdleMode", text("anything"));
    player->rootPlayer = player.get();
    EXPECT_EQ(player->keepAwake, 0) << "outside the root player the setter does nothing";
    EXPECT_EQ(player->appliedIdleModes.size(), 2u);
}

TEST_F(NativeApplicationTest, TheIdleModeTakesOnlyItsTwoNames) {
    struct Case {
        const char* mode;  // null for a null value
        int classId;
        int errorId;
    };
    // The names are compared with case, so "KeepAwake" and "NORMAL" fail, and the empty text
    // counts as an unknown name. Null is a different error of a different class.
    const Case cases[] = {
        {"KeepAwake", Toplevel::kArgumentErrorClass, coreplayer::PlayerErrorId::InvalidEnumeration},
        {"NORMAL", Toplevel::kArgumentErrorClass, coreplayer::PlayerErrorId::InvalidEnumeration},
        {"", Toplevel::kArgumentErrorClass, coreplayer::PlayerErrorId::InvalidEnumeration},
        {nullptr, Toplevel::kTypeErrorClass, coreplayer::PlayerErrorId::NullParameter},
    };
    const Atom app = application();
    set(app, "systemIdleMode", text("keepAwake"));
    for (const Case& row : cases) {
        const char* shown = row.mode ? row.mode : "null";
        const Raised error =
            raised([&] { set(app, "systemIdleMode", row.mode ? text(row.mode) : kNullObjectAtom); });
        EXPECT_EQ(error.classId, row.classId) << shown;
        EXPECT_EQ(error.errorId, row.errorId) << shown;
        // The mode was set to keepAwake before the loop, so a refused value that fell back to
        // normal on its way out would show here as 0.
        EXPECT_EQ(player->keepAwake, 1) << shown;
    }
}

TEST_F(NativeApplicationTest, OnlyApplicationSandboxContentReadsOrSetsTheIdleMode) {
    // The object is fetched before any sandbox is entered, because remote and local-trusted
    // content cannot reach it. What fails below is therefore the property's own check.
    const Atom app = application();
    struct Case {
        int32_t sandbox;
        bool allowed;
    };
    // This is narrower than the check on the object itself: runtime content can reach the
    // application object but may not use its idle mode.
    for (auto [sandbox, allowed] : {Case{coreplayer::SecurityContext::kApplication, true},
                                    {coreplayer::SecurityContext::kRuntime, false},
                                    {coreplayer::SecurityContext::kRemote, false},
                                    {coreplayer::SecurityContext::kLocalTrusted, false}}) {
        MethodFrameScope frame(core, sandboxCodeContext(*this, *player, sandbox));
        if (allowed) {
            set(app, "systemIdleMode", text("keepAwake"));
            EXPECT_EQ(textOf(get(app, "systemIdleMode")), "keepAwake");
            continue;
        }
        // The list holds one error for the read and one for the write, so neither direction is
        // left open to the sandbox.
        for (const Raised& error : {raised([&] { get(app, "systemIdleMode"); }),
                                    raised([&] { set(app, "systemIdleMode", text("normal")); })}) {
            EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::ApplicationFeatureOnly) << sandbox;
        }
    }
    // The flag still holds the one permitted write. Had any refused "normal" got through, it would
    // be 0.
    EXPECT_EQ(player->keepAwake, 1);
}

// ----- windows

TEST_F(NativeApplicationTest, TheWindowListHoldsTheOpenInitialWindowOnAPlatformWithNativeWindows) {
    const Atom app = application();
    // The property is read afresh on each call, so a change of the platform's answers between two
    // calls shows in the count.
    auto openedCount = [&] {
        return static_cast<ArrayObject*>(atomObject(get(app, "openedWindows")))->getLength();
    };
    EXPECT_EQ(openedCount(), 0u);
    EXPECT_EQ(get(app, "activeWindow"), kNullObjectAtom);
    // With no window at all, activating the application simply returns.
    call(app, "activate");
    auto factory = std::make_unique<PlainWindowFactory>();
    factory->gc = core->gc;
    // The reference is taken before ownership moves to the player. Only the owning pointer moves,
    // so the factory itself stays where it is and `windows` remains valid.
    PlainWindowFactory& windows = *factory;
    player->setComponentFactory(std::move(factory));
    const Atom options = keep(construct(definition("NativeWindowInitOptions", "vantor.display")));
    const Atom window = keep(construct(definition("NativeWindow", "vantor.display"), {options}));
    // The steps below dereference `made`, so the test stops here if constructing the NativeWindow
    // did not go through the factory.
    ASSERT_NE(windows.made, nullptr);
    EXPECT_EQ(openedCount(), 1u);
    // An open window is listed but is not the active one until the platform says so.
    EXPECT_EQ(get(app, "activeWindow"), kNullObjectAtom);
    windows.made->active = true;
    EXPECT_EQ(get(app, "activeWindow"), window);
    // The window is still open and active, so the empty answers come from the platform flag alone.
    player->nativeWindows = false;
    EXPECT_EQ(openedCount(), 0u);
    EXPECT_EQ(get(app, "activeWindow"), kNullObjectAtom);
    player->nativeWindows = true;
    // No close event is sent. The platform window is asked whether it is closed when the list is
    // read, so the count drops at once, and activating with nothing open still raises nothing.
    windows.made->closed = true;
    EXPECT_EQ(openedCount(), 0u);
    call(app, "activate");
}

// ----- invocation events

TEST_F(NativeApplicationTest, ALateInvokeListenerHearsEveryEarlierInvokeOnceOnATimerTick) {
    // All three events go out with no listener present and are queued in order, whatever their
    // type.
    dispatch("InvokeEvent", "invoke");
    dispatch("BrowserInvokeEvent", "browserInvoke");
    dispatch("InvokeEvent", "invoke");
    EXPECT_EQ(queuedEventCount(), 3u);
    listen("invoke", "a");
    EXPECT_TRUE(calls().empty()) << "never inside addEventListener";
    passes(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "a"})) << "the browser invocation finds no listener";
    passes(3);
    EXPECT_EQ(calls().size(), 2u) << "replayed once";
    // The replay is filtered by type: this listener gets the one browser invocation and neither of
    // the two invokes.
    listen("browserInvoke", "b");
    passes(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(types().back(), "browserInvoke");
    calls().clear();
    // Only the new listener gets the replay. "c" hears both earlier invokes, and "a", which has
    // had them, hears nothing again.
    listen("invoke", "c");
    passes(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"c", "c"})) << "the queue is never emptied";
    calls().clear();
    dispatch("InvokeEvent", "invoke");
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "c"})) << "a new event goes out at once";
}

TEST_F(NativeApplicationTest, AnInvokeDispatchedDuringAReplayIsDispatchedButNotQueued) {
    dispatch("InvokeEvent", "invoke");
    listen("invoke", "a");
    listen("invoke", "targetRedispatcher");
    // The replay was already arranged when the listener was added, so removing it does not call
    // the replay off. It only keeps the listener from hearing the event that it sends out itself.
    unlisten("invoke", "targetRedispatcher");  // it hears only its replay, which it passes on
    calls().clear();
    passes(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "targetRedispatcher", "a"}))
        << "the replay of the first listener, then the second's, whose event reaches the first";
    // The event sent during the replay reached "a" but was not stored, so the queue still holds
    // only the first invoke.
    EXPECT_EQ(queuedEventCount(), 1u);
    EXPECT_FALSE(NativeApplication::instance::get_private_inDispatchInvokeEvent(applicationObject()));
    // An ordinary invoke afterwards is queued again, which shows that the replay flag was cleared.
    dispatch("InvokeEvent", "invoke");
    EXPECT_EQ(queuedEventCount(), 2u);
}

// The platform's invocations: an invoke from "/" that later listeners hear too and
// nobody can cancel, and an "exiting" a listener may cancel.
TEST_F(NativeApplicationTest, ThePlatformsInvokeIsQueuedAndUncancellableAndItsExitingCanBeCancelled) {
    ApplicationObject* native = applicationObject();
    listen("invoke", "preventer");
    // The result says whether the event was cancelled. It stays false although "preventer" runs
    // both times, because an invoke cannot be cancelled.
    EXPECT_FALSE(native->dispatchInvoke({"demo://x", std::nullopt}, "openUrl"));
    EXPECT_FALSE(native->dispatchInvoke({}, std::nullopt));
    ASSERT_EQ(queuedEventCount(), 2u);
    auto* queued = static_cast<ArrayObject*>(NativeApplication::instance::get_private_queuedEvents(native));
    const Atom opened = queued->getUintProperty(0);
    EXPECT_EQ(textOf(get(opened, "reason")), "openUrl");
    EXPECT_EQ(textOf(get(get(opened, "currentDirectory"), "nativePath")), "/");
    const Atom arguments = get(opened, "arguments");
    EXPECT_EQ(textOf(get(arguments, "length")), "2");
    // Joining writes a null entry as nothing, so the text ends in the bare separator. That alone
    // could also be an empty string, hence the pop, which shows that the missing argument arrived
    // as null.
    EXPECT_EQ(textOf(call(arguments, "join", {text("|")})), "demo://x|");
    EXPECT_EQ(call(arguments, "pop", {}), kNullObjectAtom);
    // An invocation without a reason reads as "standard".
    EXPECT_EQ(textOf(get(queued->getUintProperty(1), "reason")), "standard");

    // Three stages: no listener at all, a listener that does not cancel, and one that does. Only
    // the last makes the result true.
    EXPECT_FALSE(native->dispatchExiting());
    listen("exiting", "a");
    EXPECT_FALSE(native->dispatchExiting());
    listen("exiting", "preventer");
    EXPECT_TRUE(native->dispatchExiting());
    // The two invokes give "preventer" twice, the second exiting gives "a", and the third gives
    // "a" and then "preventer". The first exiting had no listener and leaves no trace.
    EXPECT_EQ(calls(), (std::vector<std::string>{"preventer", "preventer", "a", "a", "preventer"}));
}

// A listener's error is reported as the application's; the listeners after it still
// hear the invocation, and nothing cancelled it.
TEST_F(NativeApplicationTest, AnInvokeListenersErrorIsReportedAndTheOthersStillHear) {
    ApplicationObject* native = applicationObject();
    listen("invoke", "thrower");
    listen("invoke", "a");
    // The missing argument sits in the middle, so the checks below show that it keeps its place as
    // null and does not shift "three" forward.
    EXPECT_FALSE(native->dispatchInvoke({"one", std::nullopt, "three"}, std::nullopt));
    // The throwing listener was added first, so "a" is heard only if dispatch goes on past the
    // error.
    EXPECT_EQ(calls(), (std::vector<std::string>{"thrower", "a"}));
    auto* queued = static_cast<ArrayObject*>(NativeApplication::instance::get_private_queuedEvents(native));
    const Atom arguments = get(queued->getUintProperty(0), "arguments");
    EXPECT_EQ(textOf(get(arguments, "length")), "3");
    EXPECT_EQ(static_cast<ArrayObject*>(atomObject(arguments))->getUintProperty(1), kNullObjectAtom);
    EXPECT_EQ(textOf(call(arguments, "join", {text("|")})), "one||three");
}

TEST_F(NativeApplicationTest, DispatchingNullIsTypeError1009) {
    EXPECT_EQ(raised([&] { call(application(), "dispatchEvent", {kNullObjectAtom}); }).errorId,
              ErrorId::NullObjectReference);
}

// ----- network changes

TEST_F(NativeApplicationTest, ABurstOfNetworkNoticesGivesOneEventTwoSecondsAfterItsLast) {
    listen("networkChange", "a");
    // Notices come at 0, 500 and 1000 ms and each starts the two-second wait again. The loop ends
    // at 1500 ms, already 500 ms after the last notice.
    for (int notice = 0; notice < 3; ++notice) {
        applicationObject()->reportNetworkChange();
        passes(5);
    }
    EXPECT_TRUE(calls().empty());
    // Fourteen passes bring the wait to 500 + 1400 = 1900 ms. The two after that reach 2100 ms and
    // cross the limit.
    passes(14);
    EXPECT_TRUE(calls().empty()) << "1900 ms after the last notice";
    passes(2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(types(), (std::vector<std::string>{"networkChange"}));
    // Three more seconds bring nothing, so the wait runs once and does not repeat.
    passes(30);
    EXPECT_EQ(calls().size(), 1u);
    applicationObject()->reportNetworkChange();
    passes(21);
    EXPECT_EQ(calls().size(), 2u) << "a later notice starts a new burst";
}

// ----- presence

TEST_F(NativeApplicationTest, EveryUserIdleRegistrationCountsAndOnlyCountedOnesUncount) {
    listen("userPresent", "a");
    EXPECT_EQ(presenceTimer(), nullptr) << "userPresent alone starts nothing";
    listen("userIdle", "a");
    // The same listener is added a second time on purpose: the count follows registrations and not
    // distinct listeners, so it becomes 2.
    listen("userIdle", "a");
    EXPECT_EQ(presenceListeners(), 2);
    ASSERT_NE(presenceTimer(), nullptr);
    EXPECT_TRUE(presenceTimer()->isRunning());
    // Neither removal matches a registration: "b" was never added, and "a" was added for the
    // bubbling phase and not for capture.
    unlisten("userIdle", "b");
    unlisten("userIdle", "a", true);
    EXPECT_EQ(presenceListeners(), 2) << "listeners never added in the phase do not lower the count";
    unlisten("userIdle", "a");
    EXPECT_EQ(presenceListeners(), 1);
    // The pointer is held because the private slot is cleared when the count reaches zero, and the
    // stopped state of the old timer is checked after that.
    TimerObject* timer = presenceTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isRunning());
    unlisten("userIdle", "a");
    EXPECT_EQ(presenceListeners(), 0);
    EXPECT_EQ(presenceTimer(), nullptr);
    EXPECT_FALSE(timer->isRunning());
    // A removal too many leaves the count at 0. If it went to -1, the next registration would
    // bring it only back to 0.
    unlisten("userIdle", "a");
    EXPECT_EQ(presenceListeners(), 0);
}

TEST_F(NativeApplicationTest, TheUserGoesIdleAtTheThresholdAndComesBackAtTheNextHalfSecondCheck) {
    set(application(), "idleThreshold", intToAtom(5));
    listen("userIdle", "a");
    listen("userPresent", "b");
    // The first check is due 5000 ms after listening, so 49 passes, 4900 ms, end just before it.
    runtime.idleSeconds = 4;
    passes(49);
    EXPECT_TRUE(calls().empty());
    // The check at 5000 ms finds 5 idle seconds against a threshold of 5. Reaching the threshold
    // is enough, and from then on the timer looks every 500 ms for the user's return.
    runtime.idleSeconds = 5;
    passes(2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(presenceTimer()->m_slots.private_m_delay, 500);
    // Two more seconds hold several half-second checks that still find the user idle, and none of
    // them repeats the event.
    passes(20);
    EXPECT_EQ(calls().size(), 1u) << "one event per change";
    runtime.idleSeconds = 0;
    // Five passes are 500 ms, enough for one check to notice the return. The timer then goes back
    // to the full threshold, 5000 ms, as the user has been idle for 0 seconds.
    passes(5);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(types(), (std::vector<std::string>{"userIdle", "userPresent"}));
    EXPECT_EQ(presenceTimer()->m_slots.private_m_delay, 5000);
}

TEST_F(NativeApplicationTest, AnUnknownInputTimeNeverGoesIdleAndRearmsOneSecondPastTheThreshold) {
    runtime.idleSeconds = coreplayer::ApplicationRuntime::kUserInputTimeUnknown;
    listen("userIdle", "a");
    // The threshold was not set here, so the first delay shows its starting value of 300 seconds.
    EXPECT_EQ(presenceTimer()->m_slots.private_m_delay, 300000);
    // Steps of 1000 ms carry the clock to 301 s, past the check due at 300 s. That check reports
    // nothing and sets a new delay of 301000 ms.
    passes(301, 1000);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(presenceTimer()->m_slots.private_m_delay, 301000);
}

TEST_F(NativeApplicationTest, TheIdleThresholdTakesFiveSecondsToADayInTheRootPlayerOnly) {
    struct Case {
        int32_t value;
        bool stored;
    };
    // Both ends belong to the range: 5 and 86400 are stored, while 4 and 86401, one step outside,
    // are refused. The value is put back to 300 in each round, so a refused one must leave exactly
    // 300.
    for (auto [value, stored] : {Case{4, false}, {86401, false}, {5, true}, {86400, true}, {-1, false}}) {
        set(application(), "idleThreshold", intToAtom(300));
        if (stored)
            set(application(), "idleThreshold", intToAtom(value));
        else {
            EXPECT_EQ(raised([&] { set(application(), "idleThreshold", intToAtom(value)); }).errorId,
                      ErrorId::InvalidParam)
                << value;
        }
        EXPECT_EQ(core->toInt32(get(application(), "idleThreshold")), stored ? value : 300) << value;
    }
    set(application(), "idleThreshold", intToAtom(300));
    player->rootPlayer = nullptr;
    // One value is out of range and one is valid. Outside the root player the first raises nothing
    // and the second is not stored, so the root check comes before the range check.
    for (const int32_t value : {4, 60}) {
        set(application(), "idleThreshold", intToAtom(value));
        EXPECT_EQ(core->toInt32(get(application(), "idleThreshold")), 300) << value;
    }
    // The player's `defaultApplication` flag is still true, so the false comes from the missing
    // root role. It also shows that the answer is worked out at each read and not fixed when the
    // class was initialized.
    EXPECT_EQ(get(applicationClass(), "supportsDefaultApplication"), kFalseAtom);
    player->rootPlayer = player.get();
}

// ----- file types

constexpr const char* kApplicationDescriptor =
    "<application xmlns=\"http://example.com/application/1.0\"><id>test.application</id>"
    "<fileTypes>"
    "<fileType><name>Text.Document</name><extension>txt</extension><contentType>text/plain</contentType>"
    "<icon><image32x32>icons/txt32.png</image32x32></icon></fileType>"
    "<fileType><name>Shouting.Document</name><extension>LOUD</extension>"
    "<contentType>text/loud</contentType></fileType>"
    "</fileTypes></application>";

TEST_F(NativeApplicationTest, TheDescriptorsFileTypesAnswerTheKnownExtensionQueries) {
    // The descriptor is set before the first query because it is read on demand and then kept.
    runtime.descriptor = kApplicationDescriptor;
    const Atom app = application();
    // Case is ignored on both sides: "TXT" finds the declared "txt", and "loud" and "Loud" find
    // the declared "LOUD".
    for (const char* known : {"txt", "TXT", "loud", "Loud"})
        EXPECT_EQ(call(app, "verifyKnownExtension", {text(known)}), kUndefinedAtom) << known;
    // An extension that is not declared and the empty text are refused alike. "png" appears in the
    // descriptor only as part of an icon's path, which does not make it known.
    for (const char* unknown : {"hesk", "HESK", "png", ""})
        EXPECT_EQ(raised([&] { call(app, "verifyKnownExtension", {text(unknown)}); }).errorId,
                  ErrorId::InvalidParam)
            << unknown;
    EXPECT_EQ(textOf(call(app, "getKnownExtensionName", {text("txt")})), "Text.Document");
    // The declared "LOUD" is held in lower case, so the lower-case argument finds it.
    EXPECT_EQ(textOf(call(app, "getKnownExtensionName", {text("loud")})), "Shouting.Document");
    EXPECT_EQ(textOf(call(app, "getKnownExtensionContentType", {text("txt")})), "text/plain");
    EXPECT_EQ(raised([&] { call(app, "getKnownExtensionName", {text("TXT")}); }).errorId,
              ErrorId::InvalidParam)
        << "the argument itself is not lower-cased";
    auto* icons = static_cast<ArrayObject*>(atomObject(call(app, "getKnownExtensionIcons", {text("txt")})));
    // There are four places, one per icon size, whichever sizes are declared. The single 32x32
    // icon lands at index 1 and the other places hold empty text.
    ASSERT_EQ(icons->getLength(), 4u);
    const std::vector<std::string> expected{"", "icons/txt32.png", "", ""};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(textOf(icons->getUintProperty(i)), expected[i]) << i;
    // Null is a different error from an unknown extension, so a caller can tell the two apart.
    EXPECT_EQ(raised([&] { call(app, "verifyKnownExtension", {kNullObjectAtom}); }).errorId,
              ErrorId::NullObjectReference);
}

TEST_F(NativeApplicationTest, DefaultApplicationQueriesReadNoDescriptorWhereThePlatformHasNone) {
    runtime.descriptor = kApplicationDescriptor;
    // Where the platform has no default applications, the four calls answer before the extension
    // is checked: "png" is not declared, yet nothing is raised and the descriptor stays unread.
    player->defaultApplication = false;
    const Atom app = application();
    EXPECT_EQ(call(app, "getDefaultApplication", {text("txt")}), kNullStringAtom);
    EXPECT_EQ(call(app, "isSetAsDefaultApplication", {text("png")}), kFalseAtom);
    call(app, "setAsDefaultApplication", {text("png")});
    call(app, "removeAsDefaultApplication", {text("png")});
    EXPECT_EQ(runtime.descriptorReads, 0);
    player->defaultApplication = true;
    // With the platform flag on, the extension is checked first, and "TXT" passes because case is
    // ignored here too. No default application is reported as the null string and not as an empty
    // one.
    EXPECT_EQ(call(app, "getDefaultApplication", {text("TXT")}), kNullStringAtom);
    EXPECT_EQ(call(app, "isSetAsDefaultApplication", {text("txt")}), kFalseAtom);
    // The same undeclared "png" that was let through above is now refused, since the descriptor is
    // consulted.
    EXPECT_EQ(raised([&] { call(app, "getDefaultApplication", {text("png")}); }).errorId,
              ErrorId::InvalidParam);
    EXPECT_EQ(raised([&] { call(app, "setAsDefaultApplication", {text("hesk")}); }).errorId,
              ErrorId::InvalidParam);
    // Four queries have run since the flag was turned on, two of them refused, and together they
    // cost one read.
    EXPECT_EQ(runtime.descriptorReads, 1) << "the descriptor is kept";
}

}  // namespace
}  // namespace Quenvar
