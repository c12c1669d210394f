// The connection core over an "rtmfp" transport: the connect command reaches the
// responder on 127.0.0.1 through the handshake, its answer makes the connection
// connected and sends "setPeerInfo", calls get their results, a refusal and the end of
// the server's session are told in later frames, and "rtmfp:" connects without a server.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/p2p/engine/RtmfpConnection.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/RecordingScriptSide.h"
#include "tests/net/RtmfpResponder.h"

namespace {

using nettest::NamedResponder;
using nettest::RtmfpResponder;
using nettest::Value;

struct RtmfpNetConnection : Zunder::HeapTest {
    void SetUp() override {
        initHeap();
        side.toQueue = true;
    }
    void TearDown() override {
        side.shutdown(closing);
        net::NetConnectionIO::reapClosingTransports(closing, true);
        HeapTest::TearDown();
    }
    net::NetConnectionEnvironment environment() {
        net::NetConnectionEnvironment env;
        env.clock = [this] { return clock.load(); };
        env.peerCloseWaitMs = 100;
        return env;
    }
    bool start(const std::string& url, int32_t port) {
        net::ConnectCommand command;
        command.app = "app";
        command.tcUrl = url;
        return side.startTransport(command, "127.0.0.1", port, net::NetConnectionIO::kRtmfp, environment());
    }
    // One frame of the player's for the connection; `finished` once it says it is done.
    void frame() { finished = finished || !side.processFrame(); }
    template <typename Done>
    bool framesUntil(Done done) {
        return nettest::framesUntil([this] { frame(); }, done);
    }
    std::vector<std::string> commandsAtServer(RtmfpResponder& server) {
        std::vector<std::string> names;
        for (const auto& message : server.receivedCopy())
            names.push_back(message.command + " " + std::to_string(int(message.transaction)));
        return names;
    }

    std::atomic<uint32_t> clock{1000};
    nettest::RecordingScriptSide side;
    net::NetConnectionIO::ClosingList closing;
    bool finished = false;
};

TEST_F(RtmfpNetConnection, ConnectAndACallTravelOverFlowsAndTheServersCloseIsTold) {
    RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    server.setCallResult("add", 5);
    ASSERT_TRUE(start(server.url(), server.port()));
    // Queued before the answer: it waits for it.
    side.call("add", std::make_unique<NamedResponder>("sum", true, true), nettest::encode({Value::of(2)}));

    ASSERT_TRUE(framesUntil([&] { return side.connected == true; }));
    EXPECT_EQ(side.statuses, std::vector<std::string>{"info:NetConnection.Connect.Success"});
    EXPECT_STREQ(side.transport()->protocolName(), "rtmfp");
    ASSERT_TRUE(framesUntil([&] { return !side.calls.empty(); }));
    EXPECT_EQ(side.calls, std::vector<std::string>{"sum.onResult 5"});
    EXPECT_EQ(commandsAtServer(server), (std::vector<std::string>{"connect 1", "setPeerInfo 0", "add 2"}));

    server.closeSessions();
    ASSERT_TRUE(framesUntil([&] { return finished; }));
    EXPECT_EQ(side.statuses.back(), "NetConnection.Connect.Closed status");
    EXPECT_EQ(side.connected, false);
}

TEST_F(RtmfpNetConnection, ARefusedConnectIsToldAndTheServersCloseFailsIt) {
    RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    server.setConnectAnswer(RtmfpResponder::ConnectAnswer::kReject);
    ASSERT_TRUE(start(server.url(), server.port()));
    ASSERT_TRUE(framesUntil([&] { return !side.statuses.empty(); }));
    EXPECT_EQ(commandsAtServer(server), std::vector<std::string>{"connect 1"})
        << "no setPeerInfo after a refusal";
    server.closeSessions();
    ASSERT_TRUE(framesUntil([&] { return finished; }));
    EXPECT_EQ(side.statuses, (std::vector<std::string>{"info:NetConnection.Connect.Rejected",
                                                       "NetConnection.Connect.Failed error"}));
}

TEST_F(RtmfpNetConnection, TheServerlessUrlIsConnectedAtTheNextFrames) {
    ASSERT_TRUE(start("rtmfp:", -1));
    ASSERT_TRUE(framesUntil([&] { return !side.statuses.empty(); }));
    EXPECT_EQ(side.statuses, std::vector<std::string>{"NetConnection.Connect.Success status"});
    EXPECT_EQ(side.connected, true);
    EXPECT_TRUE(side.transport()->alive());
    ASSERT_NE(side.transport()->rtmfp(), nullptr);
    EXPECT_TRUE(side.transport()->rtmfp()->serverless());
}

// The platform's network change reaches an "rtmfp" transport: the connection hears
// "NetConnection.Connect.NetworkChange", and the transport's network-change flag is set
// once five seconds have passed since the change.
TEST_F(RtmfpNetConnection, ANetworkChangeIsToldAndSetsTheTransportsFlagFiveSecondsLater) {
    ASSERT_TRUE(start("rtmfp:", -1));
    ASSERT_TRUE(framesUntil([&] { return side.connected == true; }));
    net::NetConnectionIO& transport = *side.transport();
    transport.onNetworkChange();
    EXPECT_EQ(side.statuses.back(), "NetConnection.Connect.NetworkChange status");
    // A call runs early in a turn of the network thread, whose jobs and timers follow it:
    // two calls in a row see the first one's turn through.
    const auto turns = [&] {
        return transport.rtmfp()->callOnNetworkThread([] {}) && transport.rtmfp()->callOnNetworkThread([] {});
    };
    ASSERT_TRUE(turns());
    clock += 4000;
    ASSERT_TRUE(turns());
    EXPECT_FALSE(transport.networkChangeFlag());
    clock += 1500;
    ASSERT_TRUE(turns());
    EXPECT_TRUE(transport.networkChangeFlag());
}

// A close of the script's waits for the session's end, never past its deadline, and the
// transport is gone once its thread has ended.
TEST_F(RtmfpNetConnection, AClosedTransportEndsItsThreadAndLeavesNothingBehind) {
    RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(start(server.url(), server.port()));
    ASSERT_TRUE(framesUntil([&] { return side.connected == true; }));
    server.goSilent();
    side.retireTransport(closing);
    ASSERT_EQ(closing.size(), 1u);
    net::NetConnectionIO::reapClosingTransports(closing, true);
    EXPECT_TRUE(closing.empty());
}

}  // namespace
