// A legacy NetConnection to an HTTP gateway: the calls and headers of a frame go as one
// remoting packet through the player's stream and its policy check, the answer reaches
// the responders and the connection's methods, an error nobody takes reaches
// `_global.System.onStatus`, and close sends what was collected before its empty status.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "player/core/ActionScriptStack.h"
#include "tests/api/LegacyAtoms.h"
#include "tests/api/LegacyNativeCalls.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/RemotingPacketBytes.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar::legacyremotingtest {
namespace {

using LegacyAtom = avm1::ScriptAtom;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;
using namespace remotingbytes;

// Turns one argument into text for the recorders. A value that is no object gives its own text; an
// object gives code, level and description, taken from its own members and joined by slashes. The
// slashes stand even where a member is missing: code "Oops" with level "error" gives
// "Oops/error/", and a status with an empty code gives "/status/".
std::string describeLegacy(avm1::ScriptRuntime* runtime, LegacyAtom value) {
    avm1::ScriptObject* object = avm1::objectOf(value);
    if (!object) return avm1::textOfAtom(runtime, value);
    std::string text;
    for (const char* name : {"code", "level", "description"}) {
        avm1::ScriptMember* found = object->findOwnMemberByName(name);
        // Of the three names "code" alone starts with a c, so this puts a slash before level and
        // description and none at the front.
        if (name[0] != 'c') text += "/";
        if (found) text += avm1::textOfAtom(runtime, found->value.get());
    }
    return text;
}
// One handler per recorded name, made at compile time. A native handler is a plain function with
// no room for a captured name, so the name has to be part of its type.
template <const char* kName>
constexpr avm1::NativeHandler record = recordLegacyCall<kName, describeLegacy>;
// The names are arrays at namespace scope because a string literal cannot be a template argument.
constexpr char kOnStatus[] = "onStatus";
constexpr char kSystemStatus[] = "System.onStatus";
constexpr char kOnResult[] = "onResult";
constexpr char kGreet[] = "greet";
constexpr char kToken[] = "token";

// Runs a legacy connection against a loopback HTTP server. Calls are collected until
// processNetConnections or close sends them, and answers arrive while runUntil turns the player,
// so a test makes its calls, sends them, waits for lines in heardLegacyCalls and then compares.
class LegacyNetConnectionRemotingTest : public LoopbackStageWorld {
protected:
    void SetUp() override {
        LoopbackStageWorld::SetUp();
        // Policy checks pass without a verdict from the test unless it sets this to false.
        access.allowAtOnce = true;
        useAccess(access);
        // The list is static and outlives a test, so lines of an earlier one would otherwise be
        // counted here.
        heardLegacyCalls().clear();
    }
    void beforeStage() override {
        LoopbackStageWorld::beforeStage();
        // One empty frame is enough, since the tests call the natives directly. What matters is
        // the version, 10, which the encrypted URLs are judged by, and the URL, which puts the
        // content on the same host as the loopback server.
        swfwriter::MovieDescription movie;
        movie.version = 10;
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        movie.frames.push_back(swfwriter::Frame{std::nullopt, {}});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie), "http://127.0.0.1/games/chat.swf");
    }
    LegacyAtom text(const char* value) { return legacyatoms::text(*player, value); }
    LegacyAtom legacyNumber(double value) { return legacyatoms::number(*player, value); }
    LegacyAtom boolean(bool value) {
        LegacyAtom atom;
        atom.setBoolean(value ? 1 : 0);
        return atom;
    }
    LegacyAtom scriptCall(avm1::ScriptObject* receiver, const char* method,
                          std::initializer_list<LegacyAtom> arguments) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // Pushes from the last argument to the first, so that the first ends on top of the stack:
        // for {a, b} it pushes b, then a. An empty list pushes nothing.
        for (auto it = arguments.end(); it != arguments.begin();) stack.push(*--it);
        player->callMethodByName(receiver->atom(), nullptr, method, uint32_t(arguments.size()), nullptr);
        // The call leaves its result on the stack; popping it also keeps the stack balanced for
        // the next call.
        return stack.pop();
    }
    // The global object keeps what the test holds.
    avm1::ScriptObject* kept(avm1::ScriptObject* object) {
        // The number goes up before it is used, so each object gets a member of its own and does
        // not push out one kept earlier.
        const std::string name = "kept" + std::to_string(++m_keptCount);
        player->getGlobalObject()->setMember(player->nameOf(name.c_str()), object->atom(), 0);
        return object;
    }
    avm1::ScriptObject* global(const char* name) {
        avm1::ScriptMember* found = player->getGlobalObject()->findOwnMemberByName(name);
        return found ? avm1::objectOf(found->value.get()) : nullptr;
    }
    // new NetConnection() connected to the gateway, whose onStatus and greet are heard.
    avm1::ScriptObject* gatewayConnection(const std::string& url, bool withOnStatus = true) {
        // The last argument makes this a construction, and the new object is left on the script
        // stack. It is popped and kept at once, before further calls into the player.
        player->callFunction(LegacyAtom::undefined(), nullptr, LegacyAtom::undefined(), 0,
                             global("NetConnection"), true);
        avm1::ScriptObject* connection = kept(avm1::objectOf(player->scriptStack().pop()));
        // The recorders are attached before connect so that a status told during it would be
        // heard. A gateway's successful connect tells none, so the tests' expected lists start
        // with what comes later.
        if (withOnStatus) player->addNativeMethod(connection, "onStatus", record<kOnStatus>, 0);
        player->addNativeMethod(connection, "greet", record<kGreet>, 0);
        EXPECT_TRUE(scriptCall(connection, "connect", {text(url.c_str())}).booleanValue());
        return connection;
    }
    // Has no onStatus, so an error sent to it is left to the connection.
    avm1::ScriptObject* responder() {
        avm1::ScriptObject* object = kept(player->createObject(0));
        player->addNativeMethod(object, "onResult", record<kOnResult>, 0);
        return object;
    }
    std::string connectedOf(avm1::ScriptObject* connection) {
        avm1::ScriptMember* found = connection->findOwnMemberByName("isConnected");
        // "none" tells a missing member apart from one that holds false.
        return found ? avm1::textOfAtom(player.get(), found->value.get()) : "none";
    }

    // Records the URLs checked and, while allowAtOnce is false, holds the requests that wait for a
    // verdict.
    PendingAccess access;

private:
    int m_keptCount = 0;
};

TEST_F(LegacyNetConnectionRemotingTest, TheCallsOfAFrameGoAsOnePacketAndTheAnswerReachesItsTargets) {
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        // The two batches are told apart by their body: "note" is called in the first one alone.
        // The first answer carries a header, a result for call 1, a call of greet and a result for
        // id 7, which was not given out.
        const bool first = request.body.find("note") != std::string::npos;
        write(answer(200, "",
                     first ? packet({{"token", 0, amfString("abc")}},
                                    {{"/1/onResult", "", amfNumber(5)},
                                     {"greet", "", amfStrictArray({amfString("hi"), amfNumber(2)})},
                                     {"/7/onResult", "", amfNumber(9)}})
                           : packet({}, {{"/2/onResult", "", amfString("late")}})));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* connection = gatewayConnection(server.url("/gateway"));
    player->addNativeMethod(connection, "token", record<kToken>, 0);
    EXPECT_EQ(connectedOf(connection), "false") << "a gateway is never connected";

    // The third header replaces the first although the case differs: it keeps the first place in
    // the packet but brings its own spelling and value. The boolean becomes the flag 1 or 0 that
    // marks a header the gateway must understand.
    scriptCall(connection, "addHeader", {text("Credentials"), boolean(true), text("one")});
    scriptCall(connection, "addHeader", {text("Locale"), boolean(false), text("en")});
    scriptCall(connection, "addHeader", {text("credentials"), boolean(true), text("two")});
    // A call with a responder gets the next number, here "/1". One with null gets "/" and uses up
    // no number, which is why the next batch's call is "/2".
    scriptCall(connection, "call", {text("add"), responder()->atom(), legacyNumber(2), legacyNumber(3)});
    scriptCall(connection, "call", {text("note"), LegacyAtom::null()});
    // Sends what the frame collected. Without it the calls would stay in the batch and the wait
    // below would run out.
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return heardLegacyCalls().size() >= 3; }));
    EXPECT_EQ(heardLegacyCalls(), (std::vector<std::string>{"token abc", "onResult 5", "greet hi 2"}))
        << "a header calls the method of its name; an id nobody waits on is passed by";

    // An undefined value takes the header out of the following batches; "credentials" is not named
    // again and stays.
    scriptCall(connection, "addHeader", {text("Locale"), boolean(false), LegacyAtom::undefined()});
    scriptCall(connection, "call", {text("later"), responder()->atom()});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return heardLegacyCalls().size() >= 4; }));
    EXPECT_EQ(heardLegacyCalls().back(), "onResult late") << "the fresh batch's call took id 2";

    const std::vector<HTTPRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << "one request per frame";
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.at("Content-Type"), "application/x-ztq");
    // Whole bodies are compared, so the order of headers and calls, the flags and the ids all have
    // to match byte for byte.
    EXPECT_EQ(requests[0].body, packet({{"credentials", 1, amfString("two")}, {"Locale", 0, amfString("en")}},
                                       {{"add", "/1", amfStrictArray({amfNumber(2), amfNumber(3)})},
                                        {"note", "/", amfStrictArray({})}}))
        << "a header of the same name takes its place; arguments as a strict array";
    EXPECT_EQ(requests[1].body,
              packet({{"credentials", 1, amfString("two")}}, {{"later", "/2", amfStrictArray({})}}))
        << "headers carry on to the next batch; an undefined value removed one";
    ASSERT_FALSE(access.checks.empty());
    EXPECT_EQ(access.checks[0].url, server.url("/gateway")) << "the gateway went through the policy check";
}

// An answer's path that names an object from the connection goes to that object; a path
// that names none is the id of the call answered.
TEST_F(LegacyNetConnectionRemotingTest, AnAnswersPathNamingAnObjectSendsItThere) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        // Three paths, two takers. "helper" is a member of the connection and gets 4, "missing" is
        // neither a member nor an id so 5 is dropped, and "/1" leads to the responder of the call,
        // which gets 6. Both takers record the same name, so the numbers tell them apart.
        write(answer(200, "",
                     packet({}, {{"helper/onResult", "", amfNumber(4)},
                                 {"missing/onResult", "", amfNumber(5)},
                                 {"/1/onResult", "", amfNumber(6)}})));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* connection = gatewayConnection(server.url("/gateway"));
    // Must be set before the answer is read, as the path is looked up on the connection then.
    connection->setMember(player->nameOf("helper"), responder()->atom(), 0);
    scriptCall(connection, "call", {text("add"), responder()->atom()});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return heardLegacyCalls().size() >= 2; }));
    EXPECT_EQ(heardLegacyCalls(), (std::vector<std::string>{"onResult 4", "onResult 6"}))
        << "\"missing\" names nothing and is no id";
}

// Close tells "NetConnection.Connect.Closed", sends what was collected, then tells the
// empty status; later calls go nowhere, and the sent batch is still answered.
TEST_F(LegacyNetConnectionRemotingTest, CloseSendsWhatWasCollectedBeforeItsEmptyStatus) {
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", packet({}, {{"/1/onResult", "", amfNumber(1)}})));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* connection = gatewayConnection(server.url("/gateway"));
    scriptCall(connection, "call", {text("add"), responder()->atom()});
    // No processNetConnections comes before this, so the batch holding "add" can have been sent by
    // close alone.
    scriptCall(connection, "close", {});
    // Both statuses are heard before the player runs on, so they come from close itself and not
    // from the gateway's answer. The second has level "status" and an empty code.
    EXPECT_EQ(heardLegacyCalls(), (std::vector<std::string>{"onStatus NetConnection.Connect.Closed/status/",
                                                            "onStatus /status/"}));
    // The object still accepts the call but does not collect it: one request is counted at the
    // end, even after another round of processNetConnections.
    scriptCall(connection, "call", {text("late"), LegacyAtom::null()});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return heardLegacyCalls().size() >= 3; }));
    // The responder of a batch sent by close stays registered, so its result arrives after the
    // empty status.
    EXPECT_EQ(heardLegacyCalls().back(), "onResult 1");
    EXPECT_EQ(server.requests().size(), 1u);
}

// A failed request is "NetConnection.Call.Failed" with the HTTP status, which goes to
// `_global.System.onStatus` without an onStatus of the connection; a request the policy
// check refuses is "NetConnection.Call.Prohibited" and is not sent.
TEST_F(LegacyNetConnectionRemotingTest, AFailedRequestAndARefusedOneAreTold) {
    LoopbackServer server(
        false, [&](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(500, "", "no")); });
    ASSERT_TRUE(server.listening());
    player->addNativeMethod(global("System"), "onStatus", record<kSystemStatus>, 0);
    // Made without an onStatus, so each failure below has to find its way to System.
    avm1::ScriptObject* connection = gatewayConnection(server.url("/gateway"), false);
    scriptCall(connection, "call", {text("add"), LegacyAtom::null()});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return !heardLegacyCalls().empty(); }));
    EXPECT_EQ(heardLegacyCalls(),
              std::vector<std::string>{"System.onStatus NetConnection.Call.Failed/error/HTTP: Status 500"});

    // From here the check waits for the test's verdict. The same connection is used again, which
    // shows that a failed request does not end it.
    access.allowAtOnce = false;
    heardLegacyCalls().clear();
    scriptCall(connection, "call", {text("add"), LegacyAtom::null()});
    player->processNetConnections();
    // The verdict can be given once the request has reached the check, so the test waits for the
    // entry before it refuses number 0.
    ASSERT_TRUE(runUntil([&] { return !access.verdicts.empty(); }));
    verdict(access, 0, false);
    // The description is empty here, where the failed request had the HTTP status, so the line
    // ends in a slash.
    EXPECT_EQ(heardLegacyCalls(),
              std::vector<std::string>{"System.onStatus NetConnection.Call.Prohibited/error/"});
    EXPECT_EQ(server.requests().size(), 1u) << "the refused batch was not sent";
}

// An answer's error status for a responder without onStatus goes to the connection's
// onStatus; a header the gateway requires and nobody handles ends the packet with
// "Client.Header.MustUnderstand".
TEST_F(LegacyNetConnectionRemotingTest, UntakenErrorsAndRequiredHeadersAreTold) {
    LoopbackServer server(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        // The first batch is answered with an error for its call, any other with a required header
        // "Missing" that the connection has no method for, followed by a call of greet.
        const bool first = request.body.find("first") != std::string::npos;
        write(answer(
            200, "",
            first ? packet({}, {{"/1/onStatus", "",
                                 amfObject({{"code", amfString("Oops")}, {"level", amfString("error")}})}})
                  : packet({{"Missing", 1, amfNumber(1)}}, {{"greet", "", amfStrictArray({})}})));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* connection = gatewayConnection(server.url("/gateway"));
    scriptCall(connection, "call", {text("first"), responder()->atom()});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return !heardLegacyCalls().empty(); }));
    // The responder has onResult alone, so the status object passes to the connection. It has no
    // description, hence the slash at the end.
    EXPECT_EQ(heardLegacyCalls(), std::vector<std::string>{"onStatus Oops/error/"});

    heardLegacyCalls().clear();
    scriptCall(connection, "call", {text("second"), LegacyAtom::null()});
    player->processNetConnections();
    ASSERT_TRUE(runUntil([&] { return !heardLegacyCalls().empty(); }));
    // Keeps the player running a little longer, so that a greet read from the rest of the packet
    // would have time to show up as a second line.
    runFor(0.05);
    // The description names the header that was not understood.
    EXPECT_EQ(heardLegacyCalls(),
              std::vector<std::string>{"onStatus Client.Header.MustUnderstand/error/Missing"})
        << "the message after the header was not read";
}

// What is neither a gateway nor a media server fails at once: an encrypted media-server
// URL in content of SWF 8 on, a URL the content may not read.
TEST_F(LegacyNetConnectionRemotingTest, UrlsOfNoGatewayFailAtOnce) {
    for (const char* url :
         {"rtmpe://127.0.0.1/app", "rtmpte://127.0.0.1/app", "http://127.0.0.1:1/gateway"}) {
        heardLegacyCalls().clear();
        // Built by hand because gatewayConnection expects its connect to succeed.
        player->callFunction(LegacyAtom::undefined(), nullptr, LegacyAtom::undefined(), 0,
                             global("NetConnection"), true);
        avm1::ScriptObject* connection = kept(avm1::objectOf(player->scriptStack().pop()));
        player->addNativeMethod(connection, "onStatus", record<kOnStatus>, 0);
        EXPECT_FALSE(scriptCall(connection, "connect", {text(url)}).booleanValue()) << url;
        // The status is told within connect, so it can be compared without running the player.
        EXPECT_EQ(heardLegacyCalls(),
                  std::vector<std::string>{"onStatus NetConnection.Connect.Failed/error/"})
            << url;
        // A call after the failed connect must leave no batch behind. If it did,
        // processNetConnections would bring its URL to the policy check and `checks` would no
        // longer be empty.
        scriptCall(connection, "call", {text("add"), LegacyAtom::null()});
        player->processNetConnections();
        EXPECT_TRUE(access.checks.empty()) << url << ": nothing was posted";
    }
}

// The peer-to-peer getters of class 2100: empty texts once the object has a connection.
TEST_F(LegacyNetConnectionRemotingTest, ThePeerGettersAreEmptyWithAConnection) {
    // No server listens in this test: connecting to a gateway sends nothing by itself, so it
    // succeeds all the same.
    avm1::ScriptObject* connection = gatewayConnection("http://127.0.0.1:8080/gateway");
    for (const char* getter : {"nearID", "farID", "nearNonce", "farNonce"}) {
        const LegacyAtom value = scriptCall(connection, getter, {});
        // The kind is checked besides the text, so that a null or undefined value could not pass
        // for an empty string.
        EXPECT_EQ(value.kind(), avm1::kStringKind) << getter;
        EXPECT_EQ(avm1::textOfAtom(player.get(), value), "") << getter;
    }
}

}  // namespace
}  // namespace Quenvar::legacyremotingtest
