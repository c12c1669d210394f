// The typed dispatch operations engine code sends events with, and the report lines of
// error-like events that nobody hears. Operations whose event classes the script API
// library declares but has not built yet report the class's not-built error; once a
// class is built, its row expects the event instead.

#include <functional>
#include <set>
#include <string>

#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/UncaughtErrorRecorder.h"
#include "tests/vm/CapturingStream.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using Calls = std::vector<std::string>;

// A text-input controller that records what it is told.
struct RecordingController : CompositionController {
    // The three overrides append to one list, so comparing calls checks the order of the
    // notifications as well as their number.
    void compositionEventBegins() override { calls.push_back("begins"); }
    void compositionEventEnded() override { calls.push_back("ended"); }
    // Only whether a client came is recorded, not which one; the composition tests below expect
    // "no client", since neither listener they use gives the event one.
    void takeImeClient(ScriptObject* client) override { calls.push_back(client ? "client" : "no client"); }
    Calls calls;
};

class TypedDispatchTest : public WorkerWorldTest {
protected:
    // The base set-up runs first because the lines after it use core and host. The API library
    // must be loaded before a test asks definition() for a script class such as EventDispatcher.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        // The call list is static and outlives a single test, so it is emptied here; otherwise the
        // names recorded by an earlier test would lead the lists compared in this one.
        Listeners::calls().clear();
        // The stream is given a pointer to the console member and what it captures ends up there.
        // The string must therefore outlive the stream's time as the core's console, which
        // TearDown ends before the fixture's members are destroyed.
        auto* stream = new (core->gc) CapturingStream(&console);
        keep(Atom(stream));
        core->setConsoleStream(stream);
        recorder = std::make_unique<UncaughtErrorRecorder>(host);
    }
    // Taken down in the opposite order to SetUp: the recorder, the console stream and the
    // listeners let go of the world while it still exists, and the base class dismantles it last.
    void TearDown() override {
        recorder.reset();
        core->setConsoleStream(nullptr);
        listeners.reset();
        // useTemplates stores a function that captures this fixture. Dropping it here keeps the
        // host from holding a function whose fixture is about to go.
        host->errorMessages = nullptr;
        WorkerWorldTest::TearDown();
    }

    // Each call makes a separate dispatcher, so listeners added through one are not heard through
    // another. The cast is unchecked and holds because the class asked for is EventDispatcher
    // itself.
    EventDispatcherObject* newDispatcher() {
        return static_cast<EventDispatcherObject*>(
            atomObject(keep(construct(definition("EventDispatcher", "vantor.events"), {kNullObjectAtom}))));
    }
    String* type(const char* name) { return atomString(text(name)); }
    // The name picks a ready-made listener by what it does when called: "a" just records its call,
    // "preventer" also prevents the default, and "thrower" raises an error.
    void listen(EventDispatcherObject* dispatcher, const char* eventType, const char* name) {
        dispatcher->addListener(type(eventType), atomObject(listeners->listener(name)), false, 0, false);
    }
    // The console's lines, without their line feeds.
    Calls consoleLines() const {
        // A line counts once its line feed has been written; text after the last one is left out.
        // A console of "x\ny" gives just "x", so a report that lost its line feed shows up as a
        // missing line.
        Calls lines;
        for (size_t start = 0, end; (end = console.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(console.substr(start, end - start));
        return lines;
    }
    // Messages as with a debugger attached: "Error #", the id, ": " and the template.
    void useTemplates() {
        // The placeholder %1 is handed back unfilled, and the code that asks for the message puts
        // the name in. For 2044 this returns "Error #2044: Unhandled %1:.", which the report tests
        // see as "Error #2044: Unhandled IOErrorEvent:.".
        host->errorMessages = [this](int32_t errorId) -> String* {
            const char* templates[][2] = {{"2044", "Unhandled %1:."}, {"2032", "Stream Error."}};
            const std::string id = std::to_string(errorId);
            for (const auto& [number, text] : templates)
                if (id == number) return core->newStringLatin1(("Error #" + id + ": " + text).c_str());
            // An id without a template still gets a message, just without the colon and text: 2035
            // gives "Error #2035".
            return core->newStringLatin1(("Error #" + id).c_str());
        };
    }

    // Both helpers are held by pointer because they can be built only after the base SetUp has
    // made the world they work on, and have to be destroyed in TearDown while it still stands.
    std::unique_ptr<Listeners> listeners;
    std::unique_ptr<UncaughtErrorRecorder> recorder;
    std::string console;
};

// The answer is true only when a listener prevented the default and the event was cancelable. The
// third argument makes it cancelable; when it is left out, as in the third dispatch below, the
// preventer still runs but the answer stays false.
TEST_F(TypedDispatchTest, APlainEventReachesTheListenersAndAnswersWhetherTheDefaultWasPrevented) {
    EventDispatcherObject* dispatcher = newDispatcher();
    EXPECT_FALSE(dispatcher->dispatchPlainEvent(type("ping"), false, true)) << "nobody listens";
    listen(dispatcher, "ping", "a");
    EXPECT_FALSE(dispatcher->dispatchPlainEvent(type("ping"), false, true));
    listen(dispatcher, "ping", "preventer");
    EXPECT_FALSE(dispatcher->dispatchPlainEvent(type("ping"))) << "not cancelable";
    EXPECT_TRUE(dispatcher->dispatchPlainEvent(type("ping"), false, true));
    // The dispatch nobody heard adds nothing. The next one adds "a"; the last two each add "a" and
    // then "preventer", in the order the listeners were added, which makes five entries.
    EXPECT_EQ(Listeners::calls(), (Calls{"a", "a", "preventer", "a", "preventer"}));
    EXPECT_EQ(console, "");
}

// The given target stands in for the dispatcher, else the dispatcher's own; the phase
// is the target phase.
TEST_F(TypedDispatchTest, AnEventAtTargetNamesTheGivenTarget) {
    EventDispatcherObject* dispatcher = newDispatcher();
    EventDispatcherObject* stand = newDispatcher();
    // Only the dispatcher gets a listener. A recorded call therefore shows that the event went
    // through the dispatcher's own listeners even when it names the other object as its target.
    listen(dispatcher, "tick", "a");
    ListenerLog& log = ListenerLog::ofThisThread();
    EXPECT_FALSE(dispatcher->dispatchEventAtTarget(type("tick"), stand));
    EXPECT_FALSE(dispatcher->dispatchEventAtTarget(type("tick")));
    EXPECT_EQ(log.targets, (std::vector<Atom>{stand->toAtom(), dispatcher->toAtom()}));
    EXPECT_EQ(log.phases, (std::vector<uint32_t>{2, 2}));
}

// An error a listener raises during a typed dispatch is the dispatcher's uncaught error,
// and the operation still answers.
TEST_F(TypedDispatchTest, AListenersErrorInATypedDispatchIsReportedAndContained) {
    EventDispatcherObject* dispatcher = newDispatcher();
    listen(dispatcher, "ping", "thrower");
    EXPECT_FALSE(dispatcher->dispatchPlainEvent(type("ping")));
    // A fatal check, because the next line reads element 0 and would run past the end of an empty
    // list.
    ASSERT_EQ(recorder->uncaught.size(), 1u);
    EXPECT_EQ(recorder->uncaught[0].object, dispatcher);
}

// Each row is dispatched twice on its own dispatcher, first with nobody listening and then with
// one listener. The first pass shows that an unheard event answers false; the second shows what
// reaches the listener.
TEST_F(TypedDispatchTest, EachOperationBuildsItsClassOrReportsItsNotBuiltError) {
    struct Case {
        // The class name chooses which expectation applies and labels failures; the listener's
        // record is compared with the event type. Two rows may share a class, as the two
        // IOErrorEvent operations do, or an operation, as the two progress rows do with different
        // types.
        const char* className;
        const char* eventType;
        std::function<bool(EventDispatcherObject*)> dispatch;
    };
    // These two fill string and object arguments whose values the checks below do not look at, so
    // one string and one null serve many rows.
    String* s = type("x");
    ScriptObject* none = nullptr;
    const Case cases[] = {
        {"Event", "e", [&](auto* d) { return d->dispatchPlainEvent(type("e")); }},
        {"ThrottleEvent", "throttle",
         [&](auto* d) { return d->dispatchThrottleEventAtTarget(type("throttle"), s, 2); }},
        {"TimerEvent", "timer", [&](auto* d) { return d->dispatchTimerEvent(type("timer"), false, false); }},
        {"ProgressEvent", "progress",
         [&](auto* d) { return d->dispatchProgressEvent(type("progress"), false, false, 1, 2); }},
        {"OutputProgressEvent", "outputProgress",
         [&](auto* d) { return d->dispatchProgressEvent(type("outputProgress"), false, false, 1, 2); }},
        {"StatusEvent", "status",
         [&](auto* d) { return d->dispatchStatusEvent(type("status"), false, false, s, s); }},
        {"NetStatusEvent", "netStatus",
         [&](auto* d) { return d->dispatchNetStatusEvent(type("netStatus"), false, false, none); }},
        {"ErrorEvent", "error",
         [&](auto* d) { return d->dispatchErrorEvent(type("error"), false, false, s, 1); }},
        {"IOErrorEvent", "ioError",
         [&](auto* d) { return d->dispatchIOErrorEvent(type("ioError"), false, false, 2032, s); }},
        {"IOErrorEvent", "ioError",
         [&](auto* d) { return d->dispatchIOErrorEventForFile(type("ioError"), false, false, 2032, s); }},
        {"SecurityErrorEvent", "securityError", [&](auto* d) { return d->dispatchSecurityErrorEvent(2048); }},
        {"AsyncErrorEvent", "asyncError",
         [&](auto* d) {
             const Atom error = core->newErrorV(toplevel->builtinClass(Toplevel::kErrorClass), 1);
             return d->dispatchAsyncErrorEvent(type("asyncError"), false, false, 1, s, error);
         }},
        {"HTTPStatusEvent", "httpStatus",
         [&](auto* d) { return d->dispatchHttpStatus(type("httpStatus"), false, false, 200, s, s); }},
        {"ActivityEvent", "activity",
         [&](auto* d) { return d->dispatchActivityEvent(type("activity"), false, false, true); }},
        {"DataEvent", "data", [&](auto* d) { return d->dispatchDataEvent(type("data"), false, false, s); }},
        {"TextEvent", "textInput",
         [&](auto* d) { return d->dispatchTextEvent(type("textInput"), false, false, s); }},
        {"SampleDataEvent", "sampleData",
         [&](auto* d) { return d->dispatchSampleDataEvent(type("sampleData"), false, false, 0, none); }},
        {"GeolocationEvent", "update",
         [&](auto* d) {
             return d->dispatchGeolocationEvent(type("update"), false, false, 1, 2, 3, 4, 5, 6, 7, 8);
         }},
        {"MediaEvent", "complete",
         [&](auto* d) { return d->dispatchMediaEvent(type("complete"), false, false); }},
        {"PermissionEvent", "permissionStatus",
         [&](auto* d) { return d->dispatchPermissionEvent(type("permissionStatus"), false, false, s); }},
        {"ShaderEvent", "complete",
         [&](auto* d) { return d->dispatchShaderEvent(type("complete"), false, false, none, none, none); }},
        {"LocationChangeEvent", "locationChange",
         [&](auto* d) { return d->dispatchLocationChangeEvent(type("locationChange"), false, false, s); }},
        {"IMEEvent", "imeStartComposition",
         [&](auto* d) {
             // This controller exists only until the lambda returns, so the row relies on the
             // operation being finished with it by then.
             RecordingController controller;
             return d->dispatchImeStartComposition(&controller);
         }},
    };
    // Classes whose natives and members are built deliver the event; a class the library
    // declares but has not built yet raises its not-built error, which reaches the
    // player's report.
    const std::set<std::string> built = {"Event",
                                         "StatusEvent",
                                         "ErrorEvent",
                                         "IOErrorEvent",
                                         "SecurityErrorEvent",
                                         "AsyncErrorEvent",
                                         "TextEvent",
                                         "IMEEvent",
                                         "TimerEvent",
                                         "ThrottleEvent",
                                         "HTTPStatusEvent",
                                         "PermissionEvent",
                                         "ShaderEvent",
                                         "LocationChangeEvent",
                                         "ActivityEvent",
                                         "ProgressEvent",
                                         "OutputProgressEvent",
                                         "NetStatusEvent",
                                         "SampleDataEvent",
                                         "GeolocationEvent",
                                         "MediaEvent",
                                         "DataEvent"};
    for (const Case& row : cases) {
        // A new dispatcher for each row matters because some rows share an event type: "complete"
        // and "ioError" occur twice, and a listener left from an earlier row would record a second
        // call.
        EventDispatcherObject* dispatcher = newDispatcher();
        EXPECT_FALSE(row.dispatch(dispatcher)) << row.className << ", nobody listens";
        listen(dispatcher, row.eventType, "a");
        Listeners::calls().clear();
        Listeners::types().clear();
        // The unheard dispatch above may already have written a report line, as an ErrorEvent
        // does. The console and the recorder are emptied after it so that the checks below judge
        // the heard dispatch alone.
        console.clear();
        recorder->uncaught.clear();
        EXPECT_FALSE(row.dispatch(dispatcher)) << row.className;
        // A listed class must deliver exactly one event of the row's type and leave the console
        // and the recorder empty. A class not in the set must instead raise Error #1001 once and
        // reach no listener, so a new row needs its class added here when the class is built.
        if (built.count(row.className)) {
            EXPECT_EQ(Listeners::types(), (Calls{row.eventType})) << row.className;
            EXPECT_EQ(console, "") << row.className;
            EXPECT_TRUE(recorder->uncaught.empty()) << row.className;
        } else {
            EXPECT_EQ(Listeners::calls(), Calls{}) << row.className;
            ASSERT_EQ(recorder->uncaught.size(), 1u) << row.className;
            EXPECT_NE(recorder->uncaught[0].error.find("Error #1001"), std::string::npos)
                << recorder->uncaught[0].error;
            EXPECT_EQ(console, "") << row.className;
        }
    }
}

// A dispatcher that is no InteractiveObject (nor a StageText) gets no input event, even
// with a listener, and nothing is looked up or written.
TEST_F(TypedDispatchTest, InputEventsReachOnlyInteractiveTargets) {
    const ModifierKeys keys;
    const std::function<bool(EventDispatcherObject*)> inputs[] = {
        [&](auto* d) { return d->dispatchKeyboardEvent(type("keyDown"), true, true, 65, 65, 0, keys); },
        [&](auto* d) { return d->dispatchFocusEvent(type("focusIn"), true, false, nullptr, false, 0); },
        [&](auto* d) {
            return d->dispatchMouseEvent(type("click"), true, false, 1, 2, nullptr, keys, false, 0, 1);
        },
        [&](auto* d) { return d->dispatchFocusEventWithHiddenRelated(type("focusOut"), true, false); },
        [&](auto* d) { return d->dispatchTouchEvent(type("touchBegin"), true, false, {}, nullptr, keys); },
        [&](auto* d) {
            // Two flags are set, which would mean two events, begin and end, for a target that
            // accepted gestures; none may arrive here.
            GestureRecord gesture;
            gesture.phases = GestureRecord::kBegin | GestureRecord::kEnd;
            return d->dispatchGestureEvent(type("gestureZoom"), true, false, gesture, keys);
        },
    };
    // This list runs parallel to inputs: entry i is the type the i-th operation dispatches. The
    // loop counts by inputs, so an operation added without its type would read past the end of
    // this array, and a misplaced type would leave the listener waiting for the wrong event.
    const char* types[] = {"keyDown", "focusIn", "click", "focusOut", "touchBegin", "gestureZoom"};
    for (size_t i = 0; i < std::size(inputs); ++i) {
        EventDispatcherObject* dispatcher = newDispatcher();
        listen(dispatcher, types[i], "a");
        EXPECT_FALSE(inputs[i](dispatcher)) << types[i];
        // With a listener in place, an empty list means the operation itself held the event back.
        // The list is not cleared between rows, so one delivered event also fails the rows after
        // it.
        EXPECT_EQ(Listeners::calls(), Calls{}) << types[i];
        EXPECT_EQ(console, "") << types[i];
    }
}

// A gesture gives one event per phase flag, begin, update, end and all in that order, and
// one without a phase when it has no flag.
TEST_F(TypedDispatchTest, AGesturesPhaseFlagsGiveOneEventEachInTheirOrder) {
    struct Case {
        uint8_t phases;
        std::vector<std::string> names;
    };
    using G = GestureRecord;
    // The order comes from phaseNames and not from how the flags are combined: the row that names
    // kAll first and kBegin last still gives begin, update, all.
    const Case cases[] = {
        {0, {"(none)"}},
        {G::kBegin | G::kEnd, {"begin", "end"}},
        {G::kUpdate, {"update"}},
        {G::kAll | G::kUpdate | G::kBegin, {"begin", "update", "all"}},
        {G::kAll | G::kEnd | G::kUpdate | G::kBegin, {"begin", "update", "end", "all"}},
    };
    for (const Case& row : cases) {
        GestureRecord gesture;
        gesture.phases = row.phases;
        // The array is sized for the largest number of names phaseNames can write; the returned
        // count says how many entries are filled.
        const char* names[GestureRecord::kMostPhases];
        const int count = gesture.phaseNames(names);
        std::vector<std::string> got;
        // Without a flag the count is 1 and the single name is a null pointer. It has to be turned
        // into "(none)" here, since a std::string cannot be made from a null pointer.
        for (int i = 0; i < count; ++i) got.push_back(names[i] ? names[i] : "(none)");
        EXPECT_EQ(got, row.names) << int(row.phases);
    }
}

// The pen flag wins when both pen and eraser are set, and neither flag gives "unknown".
// Cancellation is read independently of the intent: eraser with the canceled flag is still
// "eraser", and canceled alone is still "unknown".
TEST_F(TypedDispatchTest, ATouchsFlagsSayWhoTouchedAndWhetherItWasCanceled) {
    struct Case {
        uint32_t flags;
        const char* intent;
        bool canceled;
    };
    using T = TouchPoint;
    for (const Case& row :
         {Case{0, "unknown", false}, Case{T::kByPen, "pen", false},
          Case{T::kByEraser | T::kCanceled, "eraser", true}, Case{T::kByPen | T::kByEraser, "pen", false},
          Case{T::kCanceled, "unknown", true}}) {
        TouchPoint touch;
        touch.flags = row.flags;
        EXPECT_STREQ(touch.touchIntent(), row.intent) << row.flags;
        EXPECT_EQ(touch.isTouchPointCanceled(), row.canceled) << row.flags;
    }
}

// The controller hears the dispatch begin and end and then gets the event's client; with
// nobody listening, or without a controller, nothing happens.
TEST_F(TypedDispatchTest, TheStartCompositionEventTellsTheControllerOfItsDispatch) {
    EventDispatcherObject* dispatcher = newDispatcher();
    RecordingController controller;
    EXPECT_FALSE(dispatcher->dispatchImeStartComposition(&controller));
    EXPECT_EQ(controller.calls, Calls{}) << "nobody listens";
    listen(dispatcher, "imeStartComposition", "a");
    // A listener is in place by now, so its empty call list shows that the missing controller
    // alone stops the dispatch: no event is sent at all.
    EXPECT_FALSE(dispatcher->dispatchImeStartComposition(nullptr));
    EXPECT_EQ(Listeners::calls(), Calls{}) << "no controller";
    EXPECT_FALSE(dispatcher->dispatchImeStartComposition(&controller));
    EXPECT_EQ(Listeners::calls(), Calls{"a"});
    EXPECT_EQ(controller.calls, (Calls{"begins", "ended", "no client"}));

    RecordingController second;
    // This adds to the listener "a" from above, so the next dispatches run both, one of which
    // raises an error.
    listen(dispatcher, "imeStartComposition", "thrower");
    EXPECT_FALSE(dispatcher->dispatchImeStartComposition(&second));
    EXPECT_EQ(second.calls, (Calls{"begins", "ended", "no client"}))
        << "a listener's error does not stop the steps";
    EXPECT_FALSE(dispatcher->dispatchImeStartComposition(&second));
    // Three notifications from each of two dispatches make six. The error in the first one left
    // nothing behind that keeps the second from running.
    EXPECT_EQ(second.calls.size(), 6u) << "the next call runs again";
}

// The script method gets the status, whether the final URL differs from the request's
// before their queries, and the response's URL and headers; an error it raises (here the
// null header block's, in the library's own method) is dropped.
TEST_F(TypedDispatchTest, TheHttpStatusCallFormCallsTheDispatchersScriptMethod) {
    struct Case {
        const char* requestUrl;
        const char* finalUrl;
        std::string call;
    };
    const Case cases[] = {
        {"http://a/x", "http://a/x", "200 false http://a/y H: v"},
        {"http://a/x?1", "http://a/x?2", "200 false http://a/y H: v"},
        {"http://a/x", "http://a/z", "200 true http://a/y H: v"},
        {"http://a/x", nullptr, "200 false http://a/y H: v"},
    };
    std::vector<std::string>& calls = ListenerLog::ofThisThread().httpStatusCalls;
    for (const Case& row : cases) {
        calls.clear();
        // This local name hides the fixture's recorder inside the loop; the check after the loop
        // reads the fixture's again. The script class writes its calls to this thread's log, which
        // is why they are read from there.
        auto* recorder = static_cast<EventDispatcherObject*>(
            atomObject(keep(construct(definition("HttpStatusRecorder", "test.events")))));
        recorder->callDispatchHttpStatusEvent(200, type(row.requestUrl),
                                              row.finalUrl ? type(row.finalUrl) : nullptr, type("http://a/y"),
                                              type("H: v"));
        EXPECT_EQ(calls, std::vector<std::string>{row.call}) << row.requestUrl;
    }
    newDispatcher()->callDispatchHttpStatusEvent(404, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(recorder->uncaught.empty());
    EXPECT_EQ(console, "");
}

// ----- report lines

TEST_F(TypedDispatchTest, UnheardErrorLikeEventsWriteTheirReportLines) {
    struct Case {
        const char* what;
        bool templates;
        std::function<void(EventDispatcherObject*)> dispatch;
        std::vector<std::string> lines;
    };
    // Each line starts with the message for 2044, followed by the event's own details. With
    // templates, %1 becomes the event's class name and the text gains its template too. The URL or
    // path given to an IOErrorEvent does not appear in the line.
    const Case cases[] = {
        {"an IOErrorEvent, 2032",
         false,
         [&](auto* d) { d->dispatchIOErrorEvent(type("ioError"), false, false, 2032, type("http://x/")); },
         {"Error #2044 text=Error #2032"}},
        {"an IOErrorEvent, 2032, with templates",
         true,
         [&](auto* d) { d->dispatchIOErrorEvent(type("ioError"), false, false, 2032, type("http://x/")); },
         {"Error #2044: Unhandled IOErrorEvent:. text=Error #2032: Stream Error."}},
        {"an IOErrorEvent for a file",
         false,
         [&](auto* d) { d->dispatchIOErrorEventForFile(type("ioError"), false, false, 2032, type("/a/b")); },
         {"Error #2044 text=Error #2032"}},
        {"an ErrorEvent",
         true,
         [&](auto* d) { d->dispatchErrorEvent(type("error"), false, false, type("boom"), 7); },
         {"Error #2044: Unhandled ErrorEvent:. text=boom"}},
        {"an ErrorEvent for an id",
         false,
         [&](auto* d) { d->dispatchErrorEventForId(type("error"), false, false, 2035); },
         {"Error #2044 text=Error #2035"}},
        {"a SecurityErrorEvent",
         false,
         [&](auto* d) { d->dispatchSecurityErrorEvent(2048); },
         {"Error #2044 text=Error #2048"}},
        {"a StatusEvent at level status",
         false,
         [&](auto* d) {
             d->dispatchStatusEvent(type("status"), false, false, type("Some.Code"), type("status"));
         },
         {}},
        {"a StatusEvent at level error",
         false,
         [&](auto* d) {
             // The level decides whether a report is due: the same event at level "status" writes
             // nothing. The line names the level before the code, the reverse of the argument
             // order.
             d->dispatchStatusEvent(type("status"), false, false, type("Some.Code"), type("error"));
         },
         {"Error #2044 level=error, code=Some.Code"}},
        {"an AsyncErrorEvent without an error",
         false,
         [&](auto* d) {
             d->dispatchAsyncErrorEvent(type("asyncError"), false, false, 1, nullptr, kUndefinedAtom);
         },
         {}},
    };
    for (const Case& row : cases) {
        // Set in both directions for each row, because a row with templates is followed by one
        // without; the earlier function would otherwise stay in use and lengthen the expected
        // line.
        if (row.templates)
            useTemplates();
        else
            host->errorMessages = nullptr;
        console.clear();
        row.dispatch(newDispatcher());
        EXPECT_EQ(consoleLines(), row.lines) << row.what;
    }
}

TEST_F(TypedDispatchTest, AHeardErrorEventWritesNoReport) {
    EventDispatcherObject* dispatcher = newDispatcher();
    // This listener makes the whole difference: the same kind of dispatch without one writes
    // "Error #2044 text=Error #2032" in the table above.
    listen(dispatcher, "ioError", "a");
    dispatcher->dispatchIOErrorEvent(type("ioError"), false, false, 2032, type(""));
    EXPECT_EQ(consoleLines(), Calls{});
}

// The report of an ErrorEvent a script dispatches names the event's type, not its class.
TEST_F(TypedDispatchTest, AScriptDispatchedErrorEventNobodyHearsIsReportedByItsType) {
    useTemplates();
    // The type is chosen to differ from the class name, so the line can show which of the two was
    // used. Templates are needed as well, since without them the line holds no name at all.
    const Atom event = construct(definition("ErrorEvent", "vantor.events"),
                                 {text("customError"), kFalseAtom, kFalseAtom, text("went wrong")});
    call(newDispatcher()->toAtom(), "dispatchEvent", {event});
    EXPECT_EQ(consoleLines(), (Calls{"Error #2044: Unhandled customError:. text=went wrong"}));
}

TEST_F(TypedDispatchTest, AScriptDispatchedPlainEventNobodyHearsWritesNothing) {
    // The type reads "error" but the object is a plain Event. The report therefore depends on the
    // event's class and not on what its type happens to be called.
    call(newDispatcher()->toAtom(), "dispatchEvent",
         {construct(definition("Event", "vantor.events"), {text("error")})});
    EXPECT_EQ(consoleLines(), Calls{});
}

}  // namespace
}  // namespace Quenvar
