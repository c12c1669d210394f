// A legacy NetConnection's calls and the server's commands, with the test playing the
// server at the connection's queues: a call's answer reaches its responder, an error no
// responder takes reaches the connection, and the server's calls reach the connection
// object's methods and are answered.

#include <gtest/gtest.h>

#include "tests/api/SharedObjectWorld.h"

namespace Quenvar::sharedobjecttest {

namespace {

// Writes "result" and then each argument after a blank, so one argument of 5 gives "result 5" and
// a call without arguments gives "result". It appends to the list that the status and greet
// recorders use, so one comparison checks both which handler ran and in what order.
void legacyHeardResult(avm1::NativeCallInfo& call) {
    std::string line = "result";
    for (uint32_t index = 0; index < call.argc; ++index)
        line += " " + avm1::textOfAtom(call.player, call.args[index]);
    legacyRemoteHeard().push_back(line);
}

}  // namespace

class LegacyNetConnectionCallTest : public LegacyScriptRoadTest {
protected:
    // A connection the server accepted, whose onStatus and greet write what they hear.
    avm1::ScriptObject* acceptedScriptConnection() {
        avm1::ScriptObject* connection = newScriptConnection();
        // The method goes on before connect, so it is in place when the server's first command
        // arrives.
        player->addNativeMethod(connection, "greet", legacyRemoteGreet, 0);
        EXPECT_TRUE(scriptCall(connection->atom(), "connect", {legacyText("rtmp://127.0.0.1/chat/lobby")})
                        .booleanValue());
        server->answerConnect(true);
        // Drops whatever the accepted connect made the handlers write, so a test's expected lines
        // start with its own traffic.
        legacyRemoteHeard().clear();
        return connection;
    }
    // With `withOnStatus` false the object has no taker for an error, which makes an "_error" for
    // its call fall through to the connection's onStatus.
    avm1::ScriptObject* responder(bool withOnStatus) {
        avm1::ScriptObject* object = player->createObject(0);
        keepLegacy(object);
        player->addNativeMethod(object, "onResult", legacyHeardResult, 0);
        if (withOnStatus) player->addNativeMethod(object, "onStatus", legacyRemoteOnStatus, 0);
        return object;
    }
};

TEST_F(LegacyNetConnectionCallTest, ACallsAnswerReachesItsResponderAndAnUntakenErrorTheConnection) {
    avm1::ScriptObject* connection = acceptedScriptConnection();
    // The ids show which calls expect an answer: "add" has a responder and goes out as 2, "note"
    // has null and goes out as 0 without using up a number, so "risky" gets 3.
    scriptCall(connection->atom(), "call",
               {legacyText("add"), responder(false)->atom(), legacyNumber(2), legacyNumber(3)});
    scriptCall(connection->atom(), "call", {legacyText("note"), LegacyAtom::null(), legacyText("x")});
    scriptCall(connection->atom(), "call", {legacyText("risky"), responder(false)->atom()});
    EXPECT_EQ(server->commands(), (std::vector<std::string>{"add 2", "note 0", "risky 3"}));

    // Four answers, two of them heard. Id 7 belongs to no call and is dropped. The first answer to
    // 2 is delivered and ends that call, so the 6 sent to the same id finds nobody. The error for
    // 3 meets a responder with onResult alone and goes to the connection.
    server->sendCommand("_result", 7, [](net::CommandWriter& out) { out.writeNumber(1); });
    server->sendCommand("_result", 2, [](net::CommandWriter& out) { out.writeNumber(5); });
    server->sendCommand("_result", 2, [](net::CommandWriter& out) { out.writeNumber(6); });
    server->sendCommand("_error", 3, [](net::CommandWriter& out) {
        out.writeStringObject({{"code", "Call.Refused"}, {"level", "error"}});
    });
    EXPECT_EQ(legacyRemoteHeard(), (std::vector<std::string>{"result 5", "status Call.Refused error"}))
        << "the second answer to call 2 found it gone";
}

TEST_F(LegacyNetConnectionCallTest, TheServersCallsReachTheConnectionsMethodsAndAreAnswered) {
    acceptedScriptConnection();
    // A command with an id above 0 wants an answer and one with id 0 does not. So greet runs both
    // times but is answered once, and the unknown method gives "_error 5" for the first call and
    // nothing for the second.
    server->sendCommand("greet", 4, [](net::CommandWriter& out) { out.writeString("hi"); });
    server->sendCommand("greet", 0, [](net::CommandWriter& out) { out.writeString("again"); });
    server->sendCommand("missing", 5);
    server->sendCommand("missing", 0);
    EXPECT_EQ(legacyRemoteHeard(), (std::vector<std::string>{"greet hi", "greet again"}));
    EXPECT_EQ(server->commands(), (std::vector<std::string>{"_result 4", "_error 5"}));
}

TEST_F(LegacyNetConnectionCallTest, AnErrorStatusWithoutOnStatusGoesToSystemOnStatus) {
    avm1::ScriptObject* connection = newScriptConnection();
    EXPECT_TRUE(scriptCall(connection->atom(), "connect", {legacyText("rtmp://127.0.0.1/chat/lobby")})
                    .booleanValue());
    // newScriptConnection supplies an onStatus. With it in place the status would be taken there
    // and would not get as far as System.
    connection->deleteMember(player->nameOf("onStatus"));
    avm1::ScriptObject* system = avm1::objectOf(member(player->getGlobalObject(), "System"));
    // The result recorder serves here as a plain counter of calls; its "result" prefix has no
    // meaning in this test.
    player->addNativeMethod(system, "onStatus", legacyHeardResult, 0);
    legacyRemoteHeard().clear();
    // Sent while the connect is still unanswered, so the refusal below is the first status of
    // level "error" that the connection gets.
    server->sendCommand("onStatus", 0, [](net::CommandWriter& out) {
        out.writeStringObject({{"code", "NetConnection.Ping"}, {"level", "status"}});
    });
    EXPECT_TRUE(legacyRemoteHeard().empty()) << "a status level is not passed on";
    server->answerConnect(false);
    // The number of lines is compared and not their text, because the recorder does not pick the
    // code out of the status object.
    ASSERT_EQ(legacyRemoteHeard().size(), 1u);
}

// The transport's getters answer only on a connected connection: null, null and
// undefined before; a connection without a server answers as a direct one.
TEST_F(LegacyNetConnectionCallTest, TheTransportsGettersAnswerOnlyWhenConnected) {
    avm1::ScriptObject* connection = newScriptConnection();
    // Null and undefined are recognised by kind before anything is turned into text. The lambda
    // reads the connection anew at each call, so the same three getters can be compared before and
    // after connect.
    const auto describe = [&] {
        std::vector<std::string> answers;
        for (const char* getter : {"connectedProxyType", "usingTLS", "protocol"}) {
            const LegacyAtom value = scriptCall(connection->atom(), getter, {});
            answers.push_back(value.isNull()        ? "null"
                              : value.isUndefined() ? "undefined"
                                                    : legacyTextOf(value));
        }
        return answers;
    };
    EXPECT_EQ(describe(), (std::vector<std::string>{"null", "null", "undefined"}));
    // Connecting to null needs no server and succeeds at once, which is why no answerConnect
    // follows.
    EXPECT_TRUE(scriptCall(connection->atom(), "connect", {LegacyAtom::null()}).booleanValue());
    EXPECT_EQ(describe(), (std::vector<std::string>{"none", "false", "rtmp"}));
    EXPECT_EQ(legacyTextOf(member(connection, "contentType")), "application/x-ztq");
}

}  // namespace Quenvar::sharedobjecttest
