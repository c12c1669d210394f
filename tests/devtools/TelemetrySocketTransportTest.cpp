// The telemetry stream over a real loopback connection: a listening socket plays the
// profiler, reads what the player sends and decodes it with the tests' own reader.

#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/net/ASyncManager.h"
#include "devtools/telemetry/TelemetrySocketTransport.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/VirtualClockPlayer.h"
#include "tests/scriptlib/MiniAmf3Reader.h"
#include "tests/support/LoopbackWait.h"

namespace {

using namespace std::chrono_literals;
using namespace coreplayer;

// Counts the notifications instead of noting that one came, so a test can tell a single disconnect
// from a repeated one. Received bytes are dropped.
struct CountingListener : TelemetryListener {
    int connects = 0, disconnects = 0;
    void onConnected() override { ++connects; }
    void onDisconnected() override { ++disconnects; }
    void onDataReceived(const uint8_t*, size_t) override {}
};

// Holds both ends of the connection on one thread: the transport under test moves on when
// `service` runs, and the test plays the profiler through `listener`, `peer` and `received`.
struct TelemetrySocketTransportTest : Zunder::HeapTest {
    void SetUp() override {
        initHeap();
        // Port "0" lets the system pick a free port, which the tests read back with `localPort()`.
        // The numeric host needs no name lookup.
        const addrinfo* entry =
            addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_TRUE(entry && listener.bind(*entry) && listener.listen(4));
    }
    void TearDown() override {
        // -1 means no open descriptor. A test that closes the peer itself sets it back to -1, so
        // the descriptor is not closed twice.
        if (peer >= 0) ::close(peer);
        HeapTest::TearDown();
    }

    // Serves the transport until `done` holds.
    template <typename Done>
    bool serviceUntil(TelemetrySocketTransport& transport, Done done) {
        return testsupport::repeatUntil([&] { transport.service(); }, done);
    }

    int acceptWithin() { return testsupport::acceptWithin(listener); }

    // Reads from the peer until `count` whole records have arrived (or `wait` has passed),
    // and decodes them.
    std::vector<std::string> readRecords(size_t count, std::chrono::milliseconds wait = 60s) {
        // `received` is never trimmed, and each pass decodes it from its first byte. `count` is
        // therefore a total since the connection began: after `readRecords(4)`, the next single
        // record is awaited with `readRecords(5)`.
        for (auto limit = std::chrono::steady_clock::now() + wait;
             std::chrono::steady_clock::now() < limit;) {
            std::vector<std::string> records;
            // The reader throws on a record cut short. The whole records before it stay in
            // `records`, which is declared outside the try block.
            try {
                miniamf3::Reader reader(received);
                while (!reader.atEnd()) records.push_back(reader.value());
            } catch (const std::runtime_error&) {
                // The last record has not fully arrived yet.
            }
            if (records.size() >= count) return records;
            pollfd readable{peer, POLLIN, 0};
            // Waits 10 ms at most, so that the time limit is looked at again even when the peer
            // sends nothing.
            if (::poll(&readable, 1, 10) == 1) {
                uint8_t buffer[4096];
                const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                received.insert(received.end(), buffer, buffer + got);
            }
        }
        // Too few records give an empty list, not a partial one, so callers check the size before
        // indexing.
        return {};
    }

    Zunder::ASyncManager registry;
    nettest::VirtualClockPlayer player;
    net::AddrInfoList addresses;
    net::ListenSocket listener;
    int peer = -1;
    std::vector<uint8_t> received;
};

TEST_F(TelemetrySocketTransportTest, AProfilerReadsTheStreamAndGetsItsAnswers) {
    TelemetrySocketTransport transport(registry, &player, "127.0.0.1", listener.localPort());
    Telemetry session(&transport);
    transport.attach(&session, nullptr);
    session.start();
    // Real time passes here: spans of the command pass would come and go at random.
    session.setSpanThreshold(UINT32_MAX);
    peer = acceptWithin();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(serviceUntil(transport, [&] { return transport.isConnected(); }));
    session.sendMetric(".player.x", int32_t(-3));
    session.flush();
    // The metric is the fourth record because three go out ahead of it, the version first.
    std::vector<std::string> records = readRecords(4);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], "{.value name=s:\".tlm.version\", value=s:\"3,2\",}");
    EXPECT_EQ(records[3], "{.value name=s:\".player.x\", value=i:-3,}");

    // {".request" method=".bufferLength.get", params=[], id=4}
    const char request[] =
        "\x0A\x33\x11.request\x0Dmethod\x0Dparams\x05id"
        "\x06\x23.bufferLength.get\x09\x01\x01\x04\x04";
    // The size less one leaves out the literal's closing null, which would otherwise reach the
    // session as a stray byte after the request.
    ASSERT_EQ(::send(peer, request, sizeof request - 1, 0), ssize_t(sizeof request - 1));
    // The answer depends on `service` running, so each read waits just 20 ms before the transport
    // gets its next turn. The default wait of a minute would stall both sides.
    ASSERT_TRUE(serviceUntil(transport, [&] {
        session.flush();
        return readRecords(5, 20ms).size() == 5;
    }));
    EXPECT_EQ(readRecords(5)[4], "{.response result=i:1024, error=null, id=i:4,}");
    // The first call takes whatever time the traffic above added up, so the second must find zero.
    transport.takeTransmitTime();
    EXPECT_EQ(transport.takeTransmitTime(), 0u) << "taken once";

    // The profiler goes away: the session stops and sends nothing more.
    ::close(peer);
    peer = -1;
    ASSERT_TRUE(serviceUntil(transport, [&] { return !session.isEnabled(); }));
    EXPECT_FALSE(transport.isConnected());
    // With the connection gone, the host text's 9 characters and the object itself are all that is
    // counted.
    EXPECT_EQ(transport.memoryUsed(), std::string("127.0.0.1").size() + sizeof(TelemetrySocketTransport));
    registry.removeFinished(&player);
}

TEST_F(TelemetrySocketTransportTest, ARefusedConnectionDisconnectsOnce) {
    // Read before the listener closes, so that the connection goes to a port where nothing listens
    // any more.
    const uint16_t port = listener.localPort();
    listener.close();
    TelemetrySocketTransport transport(registry, &player, "127.0.0.1", port);
    CountingListener counting;
    transport.setListener(&counting);
    // Opening succeeds even though the connection will be refused: the failure is reported later,
    // from `service`.
    ASSERT_TRUE(transport.open());
    ASSERT_TRUE(serviceUntil(transport, [&] { return counting.disconnects > 0; }));
    // Further passes after the failure give a second notification the chance to show up.
    for (int i = 0; i < 5; ++i) transport.service();
    EXPECT_EQ(counting.disconnects, 1);
    EXPECT_EQ(counting.connects, 0);
    EXPECT_FALSE(transport.isConnected());
}

TEST_F(TelemetrySocketTransportTest, ALocalCloseIsNotReported) {
    TelemetrySocketTransport transport(registry, &player, "127.0.0.1", listener.localPort());
    CountingListener counting;
    transport.setListener(&counting);
    ASSERT_TRUE(transport.open());
    peer = acceptWithin();
    ASSERT_TRUE(serviceUntil(transport, [&] { return transport.isConnected(); }));
    EXPECT_EQ(counting.connects, 1);
    transport.close();
    for (int i = 0; i < 5; ++i) transport.service();
    EXPECT_EQ(counting.disconnects, 0);
    EXPECT_EQ(transport.memoryUsed(), std::string("127.0.0.1").size() + sizeof(TelemetrySocketTransport));
    const uint8_t bytes[] = {1};
    transport.send(bytes, 1);  // dropped without a socket
    EXPECT_EQ(transport.takeTransmitTime(), 0u);
    registry.removeFinished(&player);
}

}  // namespace
