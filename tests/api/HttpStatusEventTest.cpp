// The HTTP status event as script sees it, the request header it lists, and the
// dispatcher's method that builds the event from a raw response-header block: which
// lines become headers, how names and values are cut, and that its errors are reported as
// uncaught, never raised.

#include <string>
#include <utility>
#include <vector>

#include "api/events/EventDispatcherObject.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/UncaughtErrorRecorder.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"

namespace Quenvar {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Sends raw header blocks through dispatchHttpStatusEvent and reads the resulting events back as a
// script would. A script Array gathers the events: eventsOfCall pairs a new dispatcher with a new
// Array, eventOfBlock narrows that to the one event of a block, and headersOf turns its header
// list into native pairs that can be compared at once. Collection has to be set up before the
// dispatch, as the Array holds only what is sent after its listener is added. Other tests
// construct the event and the request header directly, for their defaults, setters, text form and
// copies.
class HttpStatusEventTest : public WorkerWorldTest {
protected:
    // The base SetUp comes first because loadApiLibrary works on the fixture, whose world must
    // exist by then.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }

    Atom eventClass() { return definition("HTTPStatusEvent", "vantor.events"); }
    Atom headerClass() { return definition("URLRequestHeader", "vantor.net"); }
    Atom newDispatcher() { return construct(definition("EventDispatcher", "vantor.events")); }

    // An Array that collects every "httpResponseStatus" event `dispatcher` sends: the
    // Array's own push, bound to it, is the listener.
    Atom collectEventsOf(Atom dispatcher) {
        const Atom events = construct(definition("Array"));
        const Multiname push = as3Name("push");
        // Reading a method as a property gives a closure bound to its object, so calling it with
        // an event appends that event to this Array.
        const Atom listener = keep(toplevel->getproperty(events, &push, toplevel->toVTable(events)));
        // Only this event type is collected, so the counts the tests check say nothing of events
        // of other types.
        call(dispatcher, "addEventListener", {text("httpResponseStatus"), listener});
        return events;
    }
    // The events `dispatchHttpStatusEvent` sent with these arguments.
    Atom eventsOfCall(const std::vector<Atom>& args) {
        // A dispatcher made for each call keeps the events of one table row out of the count of
        // the next.
        const Atom dispatcher = newDispatcher();
        const Atom events = collectEventsOf(dispatcher);
        call(dispatcher, "dispatchHttpStatusEvent", args);
        return events;
    }
    // The only event `dispatchHttpStatusEvent` sent for the header block `block`.
    Atom eventOfBlock(Atom block) {
        const Atom events = eventsOfCall({uintToAtom(200), kFalseAtom, text("http://a/"), block});
        // ASSERT_EQ cannot be used in a function that returns a value, so a wrong count is
        // recorded and element 0 is read all the same.
        EXPECT_EQ(get(events, "length"), uintToAtom(1));
        return get(events, "0");
    }
    // The pairs keep the order of the list and its repeated names, which a map would lose: two
    // Set-Cookie lines must give two entries.
    Headers headersOf(Atom event) {
        const Atom list = get(event, "responseHeaders");
        Headers headers;
        const auto count = uint32_t(core->toInt32(get(list, "length")));
        for (uint32_t i = 0; i < count; ++i) {
            // Array elements are reached by property name, so index 1 is read as "1".
            const Atom header = get(list, std::to_string(i).c_str());
            // Equal vtables mean the element is exactly a URLRequestHeader, not just some object
            // with a name and a value.
            EXPECT_EQ(toplevel->toVTable(header), atomObject(construct(headerClass()))->vtable());
            headers.emplace_back(textOf(get(header, "name")), textOf(get(header, "value")));
        }
        return headers;
    }
};

// Lines are cut at "\r\n" only; a line with a colon is a header named by the text before
// its first colon, as it is, with the rest as the value less its outer spaces and tabs.
TEST_F(HttpStatusEventTest, EachLineWithAColonBecomesOneHeader) {
    struct Case {
        const char* block;
        Headers headers;
    };
    // Some rows traced: "A:\r\n\r\nB: x: y" splits into "A:", an empty line and "B: x: y". The
    // empty line has no colon and is dropped, and the last is cut at its first colon, leaving "x:
    // y". The status line "HTTP/1.1 200 OK" is dropped for the same reason. A lone "\n" or "\r"
    // neither ends a line nor is trimmed, so it stays in the value.
    const Case cases[] = {
        {"", {}},
        {"\r\n", {}},
        {"no colon here", {}},
        {":value", {{"", "value"}}},
        {"Content-Type: text/html\r\nX-A:1\r\n", {{"Content-Type", "text/html"}, {"X-A", "1"}}},
        {" \tName \t: \t value \t ", {{" \tName \t", "value"}}},
        {"A:\r\n\r\nB: x: y", {{"A", ""}, {"B", "x: y"}}},
        {"A: 1\nB: 2", {{"A", "1\nB: 2"}}},
        {"A: 1\r", {{"A", "1\r"}}},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2",
         {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}},
    };
    for (const Case& row : cases)
        EXPECT_EQ(headersOf(eventOfBlock(text(row.block))), row.headers) << row.block;
}

TEST_F(HttpStatusEventTest, TheDispatchedEventCarriesTheStatusRedirectionAndResponseUrl) {
    const Atom dispatcher = newDispatcher();
    const Atom events = collectEventsOf(dispatcher);
    // The block is empty text and not null: an empty block still gives an event, while a null one
    // dispatches nothing.
    call(dispatcher, "dispatchHttpStatusEvent", {uintToAtom(301), kTrueAtom, text("http://a/b"), text("")});
    call(dispatcher, "dispatchHttpStatusEvent", {uintToAtom(404), kFalseAtom, kNullObjectAtom, text("")});
    // The reads of elements 0 and 1 below depend on this count, so the test stops here if it is
    // wrong.
    ASSERT_EQ(get(events, "length"), uintToAtom(2));
    const Atom moved = get(events, "0");
    EXPECT_EQ(toplevel->toVTable(moved), atomObject(construct(eventClass(), {text("x")}))->vtable());
    EXPECT_EQ(textOf(get(moved, "type")), "httpResponseStatus");
    EXPECT_EQ(get(moved, "bubbles"), kFalseAtom);
    EXPECT_EQ(get(moved, "cancelable"), kFalseAtom);
    EXPECT_EQ(get(moved, "target"), dispatcher);
    EXPECT_EQ(get(moved, "status"), intToAtom(301));
    EXPECT_EQ(get(moved, "redirected"), kTrueAtom);
    EXPECT_EQ(textOf(get(moved, "responseURL")), "http://a/b");
    const Atom missing = get(events, "1");
    EXPECT_EQ(get(missing, "status"), intToAtom(404));
    EXPECT_EQ(get(missing, "redirected"), kFalseAtom);
    // A null address arrives as null, not as the text "null".
    EXPECT_TRUE(isNullAtom(get(missing, "responseURL")));
}

// Engine code reaches the method by name with the redirection it computes.
TEST_F(HttpStatusEventTest, TheEnginesCallFormDispatchesTheEvent) {
    const Atom dispatcher = newDispatcher();
    const Atom events = collectEventsOf(dispatcher);
    auto url = [&](const char* value) { return atomString(text(value)); };
    // No redirection flag is passed. The first address ends in x and the other two in z, and the
    // event must come out redirected, with the z address as its responseURL.
    static_cast<EventDispatcherObject*>(atomObject(dispatcher))
        ->callDispatchHttpStatusEvent(200, url("http://a/x"), url("http://a/z"), url("http://a/z"),
                                      url("Server: test\r\n"));
    ASSERT_EQ(get(events, "length"), uintToAtom(1));
    const Atom event = get(events, "0");
    EXPECT_EQ(get(event, "redirected"), kTrueAtom);
    EXPECT_EQ(textOf(get(event, "responseURL")), "http://a/z");
    EXPECT_EQ(headersOf(event), (Headers{{"Server", "test"}}));
}

// A null block fails where the block is split: the method returns as usual and nothing
// is dispatched.
TEST_F(HttpStatusEventTest, ANullHeaderBlockDispatchesNothingAndRaisesNothing) {
    const Atom events = eventsOfCall({uintToAtom(200), kFalseAtom, text("http://a/"), kNullObjectAtom});
    // Zero events sets this apart from an empty block, which gives one event with an empty header
    // list.
    EXPECT_EQ(get(events, "length"), uintToAtom(0));
}

// An error of the dispatch itself, here of an overriding dispatchEvent, ends the method
// without reaching its caller, and is reported as the dispatcher's uncaught error.
TEST_F(HttpStatusEventTest, AnErrorOfTheDispatchIsReportedAsUncaughtAndNotRaised) {
    // The recorder has to exist before the call, or the report would come with nothing there to
    // record it.
    UncaughtErrorRecorder recorder(host);
    const Atom refusing = construct(definition("RefusingDispatcher", "test.events"));
    // The log is static and compared as a whole below, so entries left from before would break the
    // comparison.
    Listeners::calls().clear();
    Listeners::types().clear();
    // An undefined result shows that the method returned normally although the dispatch inside it
    // failed.
    EXPECT_EQ(
        call(refusing, "dispatchHttpStatusEvent", {uintToAtom(200), kFalseAtom, text("u"), text("A: 1")}),
        kUndefinedAtom);
    EXPECT_EQ(Listeners::calls(), std::vector<std::string>{"refused"});
    // The override was reached once, with an event already built and typed, so the failure lies in
    // the dispatch and not in the splitting of the block.
    EXPECT_EQ(Listeners::types(), std::vector<std::string>{"httpResponseStatus"});
    ASSERT_EQ(recorder.uncaught.size(), 1u);
    EXPECT_EQ(recorder.uncaught[0].object, atomObject(refusing));
}

TEST_F(HttpStatusEventTest, TrimHeaderValueTrimsOnlySpacesAndTabs) {
    struct Case {
        const char* value;
        const char* trimmed;
    };
    // Text made only of spaces and tabs becomes empty, and inner spaces stay: "\t a b \t " gives
    // "a b".
    const Case cases[] = {
        {"", ""}, {" \t \t", ""}, {"\t a b \t ", "a b"}, {"x\r", "x\r"}, {"\nx\n", "\nx\n"}, {"x", "x"},
    };
    const Atom dispatcherClass = definition("EventDispatcher", "vantor.events");
    for (const Case& row : cases)
        EXPECT_EQ(textOf(call(dispatcherClass, "trimHeaderValue", {text(row.value)})), row.trimmed)
            << row.value;
    // Called directly, the method does raise its null error to the caller, unlike
    // dispatchHttpStatusEvent, which keeps its errors from the caller.
    const Raised error = raised([&] { call(dispatcherClass, "trimHeaderValue", {kNullObjectAtom}); });
    EXPECT_EQ(error.errorId, ErrorId::NullObjectReference) << error.message;
}

TEST_F(HttpStatusEventTest, ANewEventHasAnEmptyHeaderListAndNoResponseUrl) {
    EXPECT_EQ(textOf(get(eventClass(), "HTTP_STATUS")), "httpStatus");
    EXPECT_EQ(textOf(get(eventClass(), "HTTP_RESPONSE_STATUS")), "httpResponseStatus");

    const Atom plain = construct(eventClass(), {text("httpStatus")});
    EXPECT_EQ(get(plain, "status"), intToAtom(0));
    EXPECT_EQ(get(plain, "redirected"), kFalseAtom);
    EXPECT_TRUE(isNullAtom(get(plain, "responseURL")));
    const Atom headers = get(plain, "responseHeaders");
    EXPECT_EQ(toplevel->toVTable(headers), toplevel->toVTable(construct(definition("Array"))));
    EXPECT_EQ(get(headers, "length"), uintToAtom(0));
    // With a shared default list, a header pushed to one event would appear in the others.
    EXPECT_NE(get(construct(eventClass(), {text("httpStatus")}), "responseHeaders"), headers)
        << "each event has a list of its own";
    // A null responseURL is printed bare and a string one in quotes, as the second event below
    // shows. The header list is left out of the text, and the phase reads 2 even before any
    // dispatch.
    EXPECT_EQ(textOf(call(plain, "toString")),
              "[HTTPStatusEvent type=\"httpStatus\" bubbles=false cancelable=false eventPhase=2 status=0 "
              "redirected=false responseURL=null]");

    // The arguments are type, bubbles, cancelable, status and redirected. The response URL is not
    // among them and has to be set afterwards.
    const Atom event =
        construct(eventClass(), {text("httpStatus"), kTrueAtom, kTrueAtom, intToAtom(503), kTrueAtom});
    set(event, "responseURL", text("http://a/"));
    EXPECT_EQ(textOf(call(event, "toString")),
              "[HTTPStatusEvent type=\"httpStatus\" bubbles=true cancelable=true eventPhase=2 status=503 "
              "redirected=true responseURL=\"http://a/\"]");
    set(event, "redirected", kFalseAtom);
    EXPECT_EQ(get(event, "redirected"), kFalseAtom);
    const Atom replaced = construct(definition("Array"));
    set(event, "responseHeaders", replaced);
    EXPECT_EQ(get(event, "responseHeaders"), replaced);
    set(event, "responseHeaders", kNullObjectAtom);
    EXPECT_EQ(get(event, "responseHeaders"), kNullObjectAtom);
    // Unlike the three properties set above, status can be given only to the constructor.
    const Raised error = raised([&] { set(event, "status", intToAtom(1)); });
    EXPECT_EQ(error.errorId, ErrorId::WriteToReadOnlyProperty) << error.message;
}

// The copy takes status and redirection through the constructor and then the response
// URL and the very header Array through the setters.
TEST_F(HttpStatusEventTest, CloneSharesTheHeaderListOfItsOriginal) {
    // Bubbles and cancelable are given different values, so a copy that swapped them would fail.
    const Atom original = construct(
        eventClass(), {text("httpResponseStatus"), kTrueAtom, kFalseAtom, intToAtom(302), kTrueAtom});
    set(original, "responseURL", text("http://a/moved"));
    // The dispatch gives the original a target; only then does the null target of the copy below
    // show that clone leaves it behind.
    call(newDispatcher(), "dispatchEvent", {original});
    const Atom copy = call(original, "clone");
    EXPECT_EQ(toplevel->toVTable(copy), toplevel->toVTable(original));
    for (const char* name : {"type", "bubbles", "cancelable", "status", "redirected", "responseURL"})
        EXPECT_EQ(get(copy, name), get(original, name)) << name;
    EXPECT_EQ(get(copy, "target"), kNullObjectAtom);
    const Atom headers = get(original, "responseHeaders");
    EXPECT_EQ(get(copy, "responseHeaders"), headers);
    // The header is pushed to the original's list after the copy was made, so seeing it through
    // the copy proves that both hold one Array.
    call(headers, "push", {construct(headerClass(), {text("A"), text("1")})});
    EXPECT_EQ(headersOf(copy), (Headers{{"A", "1"}}));
}

TEST_F(HttpStatusEventTest, ARequestHeaderStoresItsNameAndValueAsGiven) {
    const Atom empty = construct(headerClass());
    EXPECT_EQ(textOf(get(empty, "name")), "");
    // Empty text and null are distinct here: a left-out argument gives the first, an explicit null
    // the second.
    EXPECT_FALSE(isNullAtom(get(empty, "name")));
    EXPECT_EQ(textOf(get(empty, "value")), "");
    EXPECT_FALSE(isNullAtom(get(empty, "value")));

    // The outer spaces survive because trimming belongs to the splitting of a block, not to the
    // header class.
    const Atom header = construct(headerClass(), {text(" Accept "), text(" */* ")});
    EXPECT_EQ(textOf(get(header, "name")), " Accept ");
    EXPECT_EQ(textOf(get(header, "value")), " */* ");
    set(header, "name", text("Accept-Language"));
    set(header, "value", kNullObjectAtom);
    EXPECT_EQ(textOf(get(header, "name")), "Accept-Language");
    EXPECT_TRUE(isNullAtom(get(header, "value")));
    // The default applies only to a left-out argument, so an explicit null name is kept as null.
    EXPECT_TRUE(isNullAtom(get(construct(headerClass(), {kNullObjectAtom}), "name")));
}

}  // namespace
}  // namespace Quenvar
