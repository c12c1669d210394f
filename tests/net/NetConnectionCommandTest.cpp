// The connection core's status events, calls and the commands the server sends: what
// reaches the script side (a recording one here) and what goes back to the server.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/rtmp/NetConnectionCore.h"
#include "tests/net/CommandValueFixture.h"
#include "tests/net/RecordingScriptSide.h"

namespace {

using nettest::command;
using nettest::NamedResponder;
using nettest::RecordingScriptSide;
using nettest::Value;

// The values of a sent command, its leading 0 byte skipped for type 17.
std::vector<Value> valuesOf(const net::RtmpMessage& message) {
    const size_t skip = message.type == 17 ? 1 : 0;
    return nettest::decode(message.payload.data() + skip, message.payload.size() - skip);
}

Value statusInfo(const char* code, const char* level = "status") {
    return Value::object({{"code", Value::of(code)}, {"level", Value::of(level)}});
}

class NetConnectionCoreCommands : public ::testing::Test {
protected:
    void SetUp() override { connection.setNextTransactionId(2); }  // the connect took 1
    RecordingScriptSide connection;
};

// ----- status events

TEST_F(NetConnectionCoreCommands, QueuedStatusesFromOtherThreadsArriveInOrderAtTheStatusStep) {
    std::thread poster([this] {
        connection.queueStatusEvent("A.One", "status");
        connection.queueStatusEvent("A.Two", "error");
    });
    poster.join();
    EXPECT_TRUE(connection.statuses.empty());
    connection.processStatusEvents();
    EXPECT_EQ(connection.statuses, (std::vector<std::string>{"A.One status", "A.Two error"}));
    connection.processStatusEvents();
    EXPECT_EQ(connection.statuses.size(), 2u);
}

TEST_F(NetConnectionCoreCommands, ASuccessRecordSetsIsConnectedBeforeItsStatusIsDelivered) {
    connection.queueStatusEvent("netconnection.connect.success", "status");
    connection.processStatusEvents();
    EXPECT_EQ(connection.connected, true);
    EXPECT_EQ(connection.statuses, (std::vector<std::string>{"netconnection.connect.success status"}));
}

// A record naming a stream or group finds no object here, and one whose stream went,
// whose connection object is gone, or of another layer's kind is dropped.
TEST_F(NetConnectionCoreCommands, RecordsWithoutTheirTargetAreDropped) {
    connection.queueStatusEvent("NetStream.Connect.Success", "status", 7);
    connection.queueStatusEvent("NetGroup.Connect.Success", "status", 8);
    auto unlinked = std::make_unique<net::NetStatusEventRecord>();
    unlinked->code = "X.Unlinked";
    unlinked->connectionLinked = false;
    connection.queueStatusRecord(std::move(unlinked));
    auto group = std::make_unique<net::NetStatusEventRecord>();
    group->kind = net::NetStatusEventRecord::kGroupPlain;
    group->code = "NetGroup.Neighbor.Connect";
    connection.queueStatusRecord(std::move(group));
    connection.processStatusEvents();
    EXPECT_TRUE(connection.statuses.empty());

    connection.alive = false;
    connection.queueStatusEvent("X.Gone", "status");
    connection.processStatusEvents();
    EXPECT_TRUE(connection.statuses.empty());
}

TEST_F(NetConnectionCoreCommands, ARecordNamesItsObjectAsStreamOrGroupByItsCode) {
    struct Case {
        const char* code;
        const char* member;
    };
    for (const Case& c : {Case{"NetStream.Connect.Success", "stream"}, Case{"netstreamx", "stream"},
                          Case{"NetGroup.Posting.Notify", "group"}, Case{"NetStrea", "group"}}) {
        connection.queueStatusEvent(c.code, "status", 3);
        std::unique_ptr<net::NetStatusEventRecord> record = connection.popStatusEvent();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->infoNames, std::vector<std::string>{c.member}) << c.code;
        EXPECT_EQ(record->infoValues, std::vector<int32_t>{3}) << c.code;
    }
}

TEST_F(NetConnectionCoreCommands, ClearedStatusEventsAreNeverDelivered) {
    connection.queueStatusEvent("X.One", "status");
    connection.clearStatusEvents();
    connection.processStatusEvents();
    EXPECT_TRUE(connection.statuses.empty());
}

// The posting thread waits while the list is delivered, so its text comes next frame.
TEST_F(NetConnectionCoreCommands, ANetworkTextPostedDuringDeliveryArrivesInTheNextFrame) {
    connection.postNetworkStatus("NetConnection.Connect.NetworkChange");
    std::thread poster;
    std::atomic<bool> posted = false;
    bool first = true;
    connection.onDispatch = [&] {
        if (!std::exchange(first, false)) return;
        poster = std::thread([&] {
            connection.postNetworkStatus("Late.Text");
            posted = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(posted);
    };
    connection.dispatchNetworkStatus();
    poster.join();
    EXPECT_EQ(connection.statuses, (std::vector<std::string>{"NetConnection.Connect.NetworkChange status"}));
    connection.dispatchNetworkStatus();
    EXPECT_EQ(connection.statuses.back(), "Late.Text status");
}

TEST_F(NetConnectionCoreCommands, AStatusRaisedInsideAConnectionStatusHandlerIsNotDispatched) {
    bool first = true;
    connection.onDispatch = [&] {
        if (!std::exchange(first, false)) return;
        connection.onClosed();
        connection.setConnected(false);
    };
    connection.setConnected(true);
    EXPECT_EQ(connection.statuses, (std::vector<std::string>{"NetConnection.Connect.Success status"}));
    EXPECT_EQ(connection.connected, false);
}

TEST_F(NetConnectionCoreCommands, ClosingLetsTheScriptObjectGoUnlessTheConnectionKeepsStreams) {
    connection.onClosed();
    EXPECT_EQ(connection.statuses, (std::vector<std::string>{"NetConnection.Connect.Closed status"}));
    EXPECT_EQ(connection.detaches, 1);

    RecordingScriptSide keeping;
    keeping.appendReceived(
        command({Value::of("_result"), Value::of(1), Value::object({{"capabilities", Value::of(63)}}),
                 statusInfo("NetConnection.Connect.Success")}));
    keeping.processCommands();
    ASSERT_TRUE(keeping.hasServerCapability32());
    keeping.onClosed();
    EXPECT_EQ(keeping.detaches, 0);
}

// ----- outgoing calls

TEST_F(NetConnectionCoreCommands, ACallWithAResponderTakesTheNextIdAndOneWithoutSendsZero) {
    const std::vector<uint8_t> arguments = nettest::encode({Value::of("x"), Value::of(3)});
    connection.call("withResponder", std::make_unique<NamedResponder>("r", true, true), arguments);
    connection.call("withoutResponder", nullptr, arguments);
    connection.call("again", std::make_unique<NamedResponder>("s", true, true), {});
    ASSERT_EQ(connection.sent.size(), 3u);
    struct Case {
        const char* name;
        double id;
        size_t valueCount;
    };
    const Case cases[] = {{"withResponder", 2, 5}, {"withoutResponder", 0, 5}, {"again", 3, 3}};
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<Value> values = valuesOf(connection.sent[i]);
        EXPECT_EQ(connection.sent[i].type, 20);
        EXPECT_EQ(connection.sent[i].timestamp, 4321u);
        ASSERT_EQ(values.size(), cases[i].valueCount) << cases[i].name;
        EXPECT_EQ(values[0].text, cases[i].name);
        EXPECT_EQ(values[1].number, cases[i].id) << cases[i].name;
        EXPECT_EQ(values[2].kind, Value::kNull);
    }
    EXPECT_TRUE(connection.pendingCalls().contains(2));
    EXPECT_TRUE(connection.pendingCalls().contains(3));
    EXPECT_FALSE(connection.pendingCalls().contains(0));
}

TEST_F(NetConnectionCoreCommands, AScriptVmConnectionOnAmf3SendsType17WithItsLeadingZero) {
    connection.scriptVm = true;
    connection.encoding = 3;
    connection.call("m", nullptr, {});
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].type, 17);
    EXPECT_EQ(connection.sent[0].payload[0], 0);
    EXPECT_EQ(valuesOf(connection.sent[0])[0].text, "m");

    connection.encoding = 0;
    connection.call("m", nullptr, {});
    EXPECT_EQ(connection.sent[1].type, 20);
}

// ----- answers to calls

TEST_F(NetConnectionCoreCommands, AnswersGoToTheirPendingCallsResponders) {
    connection.call("a", std::make_unique<NamedResponder>("withBoth", true, true), {});
    connection.call("b", std::make_unique<NamedResponder>("withoutStatus", true, false), {});
    connection.call("c", std::make_unique<NamedResponder>("withBoth2", true, true), {});
    connection.appendReceived(command({Value::of("_result"), Value::of(7), Value::null(), Value::of(1)}));
    connection.appendReceived(command({Value::of("_result"), Value::of(2), Value::null(), Value::of(5)}));
    connection.appendReceived(
        command({Value::of("_error"), Value::of(3), Value::null(), statusInfo("X.Refused", "error")}));
    connection.appendReceived(
        command({Value::of("_ERROR"), Value::of(4), Value::null(), statusInfo("Y.Refused", "error")}));
    connection.processCommands();
    EXPECT_EQ(connection.calls,
              (std::vector<std::string>{"withBoth.onResult 5", "withBoth2.onStatus Y.Refused"}));
    // The responder without "onStatus" left its "_error" to the connection.
    EXPECT_EQ(connection.statuses, (std::vector<std::string>{"info:X.Refused"}));
    for (uint32_t id : {2u, 3u, 4u}) EXPECT_FALSE(connection.pendingCalls().contains(id)) << id;
    EXPECT_TRUE(connection.sent.size() == 3u);  // the calls; no answer went back
}

// ----- calls from the server

TEST_F(NetConnectionCoreCommands, AServerCallIsAnsweredWhenItCarriesAnId) {
    connection.methods["known"] = Value::of("answer");
    connection.appendReceived(command({Value::of("missing"), Value::of(0), Value::null(), Value::of(1)}));
    connection.appendReceived(command({Value::of("missing"), Value::of(5), Value::null()}));
    connection.appendReceived(
        command({Value::of("known"), Value::of(6), Value::null(), Value::of(1), Value::of(2)}));
    connection.appendReceived(command({Value::of("known"), Value::of(0), Value::null()}));
    connection.processCommands();
    EXPECT_EQ(connection.calls, (std::vector<std::string>{"missing/1", "missing/0", "known/2", "known/0"}));
    ASSERT_EQ(connection.sent.size(), 2u);
    const std::vector<Value> failed = valuesOf(connection.sent[0]);
    ASSERT_EQ(failed.size(), 4u);
    EXPECT_EQ(failed[0].text, "_error");
    EXPECT_EQ(failed[1].number, 5);
    EXPECT_EQ(failed[2].kind, Value::kNull);
    ASSERT_EQ(failed[3].kind, Value::kObject);
    ASSERT_EQ(failed[3].members.size(), 2u);
    EXPECT_EQ(failed[3].member("code")->text, "NetConnection.Call.Failed");
    EXPECT_EQ(failed[3].member("level")->text, "error");
    const std::vector<Value> answered = valuesOf(connection.sent[1]);
    ASSERT_EQ(answered.size(), 4u);
    EXPECT_EQ(answered[0].text, "_result");
    EXPECT_EQ(answered[1].number, 6);
    EXPECT_EQ(answered[3].text, "answer");
}

TEST_F(NetConnectionCoreCommands, OnStatusFromTheServerIsDeliveredWithItsInfoObject) {
    connection.appendReceived(
        command({Value::of("onStatus"), Value::of(0), Value::null(), statusInfo("NetConnection.Ping")}));
    connection.processCommands();
    EXPECT_EQ(connection.statuses, (std::vector<std::string>{"info:NetConnection.Ping"}));
}

// ----- the answer to connect

TEST_F(NetConnectionCoreCommands, TheConnectAnswerSetsIsConnectedAndDeliversTheServersInfo) {
    struct Case {
        const char* name;
        bool connected;
        bool queuesOpen;
    };
    for (const Case& c : {Case{"_result", true, true}, Case{"_error", false, false}}) {
        RecordingScriptSide fresh;
        fresh.setPendingConnectMessage(std::make_unique<net::RtmpMessage>());
        bool gated = false;
        ASSERT_TRUE(fresh.takePendingConnectMessage(gated));
        EXPECT_TRUE(gated);
        fresh.appendReceived(command(
            {Value::of(c.name), Value::of(1), Value::null(),
             statusInfo(c.connected ? "NetConnection.Connect.Success" : "NetConnection.Connect.Rejected")}));
        fresh.processCommands();
        EXPECT_EQ(fresh.connected, c.connected) << c.name;
        EXPECT_EQ(fresh.queuesOpen(), c.queuesOpen) << c.name;
        EXPECT_EQ(fresh.statuses.size(), 1u) << c.name;
    }
}

TEST_F(NetConnectionCoreCommands, AnObjectEncodingTheServerDisagreesWithFailsTheConnection) {
    connection.appendReceived(
        command({Value::of("_result"), Value::of(1), Value::object({{"capabilities", Value::of(31)}}),
                 Value::object({{"code", Value::of("NetConnection.Connect.Success")},
                                {"objectEncoding", Value::of(3)}})}));
    connection.processCommands();
    EXPECT_EQ(connection.statuses,
              (std::vector<std::string>{"NetConnection.Connect.Failed error objectEncoding error"}));
    EXPECT_EQ(connection.connected, false);
    EXPECT_EQ(connection.serverCapabilities(), 31u);
    EXPECT_FALSE(connection.hasServerCapability32());
    EXPECT_FALSE(connection.inStatusDispatch());
}

TEST_F(NetConnectionCoreCommands, AConnectAnswerToAnObjectWithoutIsConnectedIsDropped) {
    connection.connected.reset();
    connection.appendReceived(command(
        {Value::of("_result"), Value::of(1), Value::null(), statusInfo("NetConnection.Connect.Success")}));
    connection.processCommands();
    EXPECT_TRUE(connection.statuses.empty());
}

// ----- limits and malformed commands

TEST_F(NetConnectionCoreCommands, SixteenCommandsAreHandledPerFrameAndTheRestWait) {
    for (int i = 0; i < 20; ++i)
        connection.appendReceived(command({Value::of("tick"), Value::of(0), Value::null()}));
    connection.processCommands();
    EXPECT_EQ(connection.calls.size(), 16u);
    connection.processCommands();
    EXPECT_EQ(connection.calls.size(), 20u);
}

TEST_F(NetConnectionCoreCommands, AtMostSixtyFourValuesOfACommandAreDecoded) {
    std::vector<Value> values = {Value::of("many"), Value::of(0), Value::null()};
    while (values.size() < 70) values.push_back(Value::of(double(values.size())));
    connection.appendReceived(command(values));
    connection.processCommands();
    EXPECT_EQ(connection.decodeLimit, 64u);
    EXPECT_EQ(connection.calls, std::vector<std::string>{"many/61"});
}

// A malformed command is dropped and ends the frame's step; the next one waits.
TEST_F(NetConnectionCoreCommands, AMalformedCommandEndsTheFramesCommandStep) {
    connection.scriptVm = true;
    connection.encoding = 3;
    std::vector<uint8_t> withoutZero = nettest::encode({Value::of("x"), Value::of(0), Value::null()});
    const net::RtmpMessage malformed[] = {
        command({Value::of("x"), Value::of(0)}),
        command({Value::of(3), Value::of(0), Value::null()}),
        command({Value::of("onStatus"), Value::of(0), Value::null(), Value::of("not an object")}),
        command({Value::of("_result"), Value::of(1), Value::null(), Value::of(2)}),
        net::RtmpMessage::make(17, 0, 0, withoutZero),
    };
    for (const net::RtmpMessage& message : malformed) {
        RecordingScriptSide fresh;
        fresh.scriptVm = true;
        fresh.encoding = 3;
        fresh.appendReceived(message);
        fresh.appendReceived(command({Value::of("after"), Value::of(0), Value::null()}, 17));
        fresh.processCommands();
        EXPECT_TRUE(fresh.calls.empty()) << fresh.calls.front();
        EXPECT_TRUE(fresh.statuses.empty());
        fresh.processCommands();
        EXPECT_EQ(fresh.calls, std::vector<std::string>{"after/0"});
    }
}

TEST_F(NetConnectionCoreCommands, CommandsForAScriptObjectThatIsGoneAreDeletedUnhandled) {
    connection.alive = false;
    connection.appendReceived(command({Value::of("m"), Value::of(9), Value::null()}));
    connection.processCommands();
    connection.alive = true;
    connection.processCommands();
    EXPECT_TRUE(connection.calls.empty());
    EXPECT_TRUE(connection.sent.empty());
}

// ----- the transport and the frame step

net::ConnectCommand connectCommand() {
    net::ConnectCommand command;
    command.app = "app/room";
    command.playerVersion = "IOS 50,1,0,0";
    command.swfUrl = "http://example.test/movie.swf";
    command.tcUrl = "rtmp://127.0.0.1/app/room";
    command.encodedArguments = nettest::encode({Value::of("extra"), Value::of(7)});
    return command;
}

TEST_F(NetConnectionCoreCommands, TheConnectCommandCarriesTheConnectionsDetailsInOrder) {
    net::ConnectCommand command = connectCommand();
    const std::vector<Value> plain = valuesOf(connection.buildConnectMessage(command, false));
    command.swfUrl.reset();
    command.pageUrl.reset();
    command.objectEncoding = 3;
    const net::RtmpMessage scriptVm = connection.buildConnectMessage(command, true);
    EXPECT_EQ(scriptVm.type, 20);
    EXPECT_EQ(scriptVm.streamId, 0u);
    const std::vector<Value> withVpad = valuesOf(scriptVm);
    ASSERT_EQ(plain.size(), 5u);
    ASSERT_EQ(withVpad.size(), 5u);
    EXPECT_EQ(plain[0].text, "connect");
    EXPECT_EQ(plain[1].number, 1);
    EXPECT_EQ(plain[3].text, "extra");
    EXPECT_EQ(plain[4].number, 7);
    const auto describe = [](const Value& object) {
        std::string text;
        for (const auto& [name, value] : object.members) {
            text += name + "=";
            if (value.kind == Value::kString) text += value.text;
            if (value.kind == Value::kNumber || value.kind == Value::kBoolean)
                text += std::to_string(int(value.number));
            if (value.kind == Value::kUndefined) text += "undefined";
            text += " ";
        }
        return text;
    };
    EXPECT_EQ(describe(plain[2]),
              "app=app/room vantorVer=IOS 50,1,0,0 swfUrl=http://example.test/movie.swf "
              "tcUrl=rtmp://127.0.0.1/app/room vpad=0 capabilities=232 audioCodecs=2551 videoCodecs=124 "
              "videoFunction=1 pageUrl=undefined ");
    EXPECT_EQ(describe(withVpad[2]),
              "app=app/room vantorVer=IOS 50,1,0,0 swfUrl=undefined tcUrl=rtmp://127.0.0.1/app/room vpad=1 "
              "capabilities=232 audioCodecs=2551 videoCodecs=124 videoFunction=1 pageUrl=undefined "
              "objectEncoding=3 ");
}

// Between the connect going out and its answer nothing else of the queue leaves.
TEST_F(NetConnectionCoreCommands, TheQueueHoldsEverythingBackUntilTheConnectIsAnswered) {
    RecordingScriptSide side;
    side.queue("queued");
    EXPECT_NE(side.pullOutgoing(), nullptr);  // no connect prepared yet: the queue is open

    side.queue("later");
    side.setPendingConnectMessage(
        std::make_unique<net::RtmpMessage>(side.buildConnectMessage(connectCommand(), false)));
    std::unique_ptr<net::RtmpMessage> first = side.pullOutgoing();
    ASSERT_TRUE(first);
    EXPECT_EQ(valuesOf(*first)[0].text, "connect");
    EXPECT_EQ(valuesOf(*first)[2].member("vpad")->number, 0);
    EXPECT_EQ(side.pullOutgoing(), nullptr);

    side.appendReceived(command(
        {Value::of("_result"), Value::of(1), Value::null(), statusInfo("NetConnection.Connect.Success")}));
    side.processCommands();
    std::unique_ptr<net::RtmpMessage> after = side.pullOutgoing();
    ASSERT_TRUE(after);
    EXPECT_EQ(valuesOf(*after)[0].text, "later");
}

TEST_F(NetConnectionCoreCommands, ANullConnectionLastsWhileItsScriptObjectDoes) {
    RecordingScriptSide side;
    side.setNull(true);
    EXPECT_TRUE(side.processFrame());
    side.alive = false;
    EXPECT_FALSE(side.processFrame());
    EXPECT_TRUE(side.statuses.empty());
}

TEST_F(NetConnectionCoreCommands, SharedObjectMessagesGoToTheObjectsSixteenAFrame) {
    struct Recording final : RecordingScriptSide {
        std::vector<uint8_t> types;
        void onSharedObjectMessage(uint8_t type, const uint8_t*, size_t) override { types.push_back(type); }
    } side;
    side.setNull(true);
    side.appendReceived(net::RtmpMessage::make(19, 0, 0, {}));
    for (uint8_t type : {19, 16, 19, 16})
        for (int i = 0; i < 5; ++i)
            side.appendReceived(net::RtmpMessage::make(type, 0, 0, std::vector<uint8_t>(3, 0)));
    side.processFrame();
    // The empty message counts against the frame's sixteen but reaches no object.
    EXPECT_EQ(side.types.size(), 15u);
    side.processFrame();
    ASSERT_EQ(side.types.size(), 20u);
    EXPECT_EQ(side.types[5], 16);
}

}  // namespace

namespace {

// The connect URL completed against the content's URL: the forms a script may write, from
// content at a network URL and from a local file.
TEST(NetConnectionUrl, AConnectUrlIsCompletedAgainstTheContentsUrl) {
    struct Case {
        const char* text;
        const char* base;
        const char* completed;  // null: not usable
    };
    const Case cases[] = {
        {"rtmp://media.example/chat", "http://www.example/games/chat.swf", "rtmp://media.example/chat"},
        {"rtmp:/chat/lobby", "http://www.example/games/chat.swf", "rtmp://www.example/chat/lobby"},
        {"RTMPT::8080/chat", "http://www.example/games/chat.swf", "rtmpt://www.example:8080/chat"},
        {"rtmp:/chat", "file:///games/chat.swf", "rtmp://localhost/chat"},
        {"rtmps::443/chat", "file:///games/chat.swf", "rtmps://localhost:443/chat"},
        {"gateway.php", "http://www.example/games/chat.swf", "http://www.example/games/gateway.php"},
        {"http:gateway.php", "http://www.example/games/chat.swf", "http://www.example/games/gateway.php"},
        {"  http://gw.example/x", "http://www.example/games/chat.swf", "http://gw.example/x"},
        {"/gateway", "http://www.example/games/chat.swf", "http://www.example/gateway"},
        {"rtmpe://media.example/chat", "http://www.example/games/chat.swf",
         "http://www.example/games/rtmpe://media.example/chat"},
        {"gateway.php", "file:///games/chat.swf", nullptr},
        {"rtmp:chat", "http://www.example/games/chat.swf", nullptr},
        {"rtmp:", "http://www.example/games/chat.swf", nullptr},
        {"rtmfp:", "http://www.example/games/chat.swf", nullptr},
        {"", "http://www.example/games/chat.swf", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> completed =
            net::NetConnectionCore::normalizeUrl(c.text, net::UrlResolution(c.base));
        if (!c.completed)
            EXPECT_FALSE(completed) << c.text << " from " << c.base << ": " << completed.value_or("");
        else
            EXPECT_EQ(completed.value_or("(none)"), c.completed) << c.text << " from " << c.base;
    }
}

}  // namespace
