// The connection core over a real transport to the loopback media server: the connect
// and its answer, calls held back until then, answers reaching responders, the server's
// calls answered, and the end of the server's connection told in the next frame.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/net/RecordingScriptSide.h"
#include "tests/net/RtmpTestPeer.h"
#include "tests/net/RtmpTransportWorld.h"

namespace {

using nettest::NamedResponder;
using nettest::PeerMessage;
using nettest::RecordingScriptSide;
using nettest::Value;

struct NetConnectionOverLoopback : nettest::RtmpTransportTest {
    void SetUp() override {
        RtmpTransportTest::SetUp();
        side.toQueue = true;
    }
    void TearDown() override {
        side.shutdown(closing);
        net::NetConnectionIO::reapClosingTransports(closing, true);
        RtmpTransportTest::TearDown();
    }
    bool start(int port) {
        net::ConnectCommand command;
        command.app = "chat";
        command.tcUrl = "rtmp://127.0.0.1:" + std::to_string(port) + "/chat";
        return side.startTransport(command, "127.0.0.1", port, net::NetConnectionIO::kRtmp, environment());
    }
    // Runs frames, as the player does, until `done` or the deadline; false at the
    // deadline. `finished` turns true when a frame says the connection is done.
    template <typename Done>
    bool framesUntil(Done done) {
        return nettest::framesUntil(
            [this] {
                if (!finished && !side.processFrame()) finished = true;
            },
            done);
    }
    // The peer's next command as "name id".
    std::string nextCommand(nettest::RtmpPeer& peer) {
        std::string name;
        double id = -1;
        PeerMessage message;
        if (!peer.readCommand(name, id, message)) return "none";
        return name + " " + std::to_string(int(id));
    }
    static nettest::Bytes answer(const char* name, double id, const char* code, const char* level) {
        nettest::Bytes bytes = nettest::amfCommand(name, id);
        nettest::appendAmfNull(bytes);
        nettest::appendAmfObject(bytes, {{"code", code}, {"level", level}});
        return bytes;
    }

    // The server's side of a transport started to `server`, past the handshake and the
    // connect command; null when any of them did not come.
    std::unique_ptr<nettest::RtmpPeer> connectedPeer(nettest::RtmpTestServer& server) {
        if (!start(server.port())) return nullptr;
        auto peer = server.accept();
        if (!peer || !peer->handshake() || nextCommand(*peer) != "connect 1") return nullptr;
        return peer;
    }

    RecordingScriptSide side;
    net::NetConnectionIO::ClosingList closing;
    bool finished = false;
};

TEST_F(NetConnectionOverLoopback, ConnectCallsAndServerCallsTravelOverTheTransport) {
    nettest::RtmpTestServer server;
    auto peer = connectedPeer(server);
    ASSERT_TRUE(peer) << "the transport reached the server, shook hands and sent connect 1";
    // Queued before the answer: it waits for it.
    side.call("add", std::make_unique<NamedResponder>("sum", true, true), nettest::encode({Value::of(2)}));

    ASSERT_TRUE(peer->sendCommand(answer("_result", 1, "NetConnection.Connect.Success", "status")));
    ASSERT_TRUE(framesUntil([&] { return side.connected == true; }));
    EXPECT_EQ(side.statuses, std::vector<std::string>{"info:NetConnection.Connect.Success"});
    EXPECT_EQ(nextCommand(*peer), "add 2");

    nettest::Bytes result = nettest::amfCommand("_result", 2);
    nettest::appendAmfNull(result);
    nettest::appendAmfNumber(result, 5);
    ASSERT_TRUE(peer->sendCommand(result));
    ASSERT_TRUE(framesUntil([&] { return !side.calls.empty(); }));
    EXPECT_EQ(side.calls, std::vector<std::string>{"sum.onResult 5"});

    nettest::Bytes serverCall = nettest::amfCommand("missing", 5);
    nettest::appendAmfNull(serverCall);
    ASSERT_TRUE(peer->sendCommand(serverCall));
    ASSERT_TRUE(framesUntil([&] { return side.calls.size() == 2; }));
    EXPECT_EQ(side.calls.back(), "missing/0");
    EXPECT_EQ(nextCommand(*peer), "_error 5");

    peer.reset();  // the server ends the connection
    ASSERT_TRUE(framesUntil([&] { return finished; }));
    EXPECT_EQ(side.statuses.back(), "NetConnection.Connect.Closed status");
    EXPECT_EQ(side.connected, false);
}

TEST_F(NetConnectionOverLoopback, ARefusalAndTheEndOfTheConnectionFailTheConnect) {
    nettest::RtmpTestServer server;
    auto peer = connectedPeer(server);
    ASSERT_TRUE(peer) << "the transport reached the server, shook hands and sent connect 1";
    ASSERT_TRUE(peer->sendCommand(answer("_error", 1, "NetConnection.Connect.Rejected", "error")));
    ASSERT_TRUE(framesUntil([&] { return !side.statuses.empty(); }));
    peer.reset();
    ASSERT_TRUE(framesUntil([&] { return finished; }));
    EXPECT_EQ(side.statuses, (std::vector<std::string>{"info:NetConnection.Connect.Rejected",
                                                       "NetConnection.Connect.Failed error"}));
}

// A frame after the transport gave up tells the loss once: as a failure before the
// connection was up, as a close after; the transport then waits among the closing ones.
TEST_F(NetConnectionOverLoopback, AServerThatIsNotThereEndsTheConnectionInALaterFrame) {
    struct Case {
        bool wasConnected;
        const char* status;
    };
    for (const Case& c : {Case{false, "NetConnection.Connect.Failed error"},
                          Case{true, "NetConnection.Connect.Closed status"}}) {
        RecordingScriptSide connection;
        ASSERT_TRUE(connection.startTransport({}, "127.0.0.1", nettest::closedLoopbackPort(),
                                              net::NetConnectionIO::kRtmp, environment()));
        connection.connected = c.wasConnected;
        EXPECT_TRUE(connection.statuses.empty()) << "nothing is told during the start";
        bool ended = false;
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
        while (!ended && std::chrono::steady_clock::now() < end) {
            ended = !connection.processFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(connection.statuses, std::vector<std::string>{c.status});
        EXPECT_FALSE(connection.processFrame());
        EXPECT_EQ(connection.statuses.size(), 1u) << "told once";
        EXPECT_EQ(connection.connected, false);
        connection.shutdown(closing);
        EXPECT_EQ(connection.transport(), nullptr);
        EXPECT_EQ(closing.size(), 1u);
        net::NetConnectionIO::reapClosingTransports(closing, true);
        EXPECT_TRUE(closing.empty());
    }
}

}  // namespace
