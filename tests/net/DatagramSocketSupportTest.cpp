/*
 * Exercises datagram sockets on the loopback addresses: binding, receiving, sending, connecting
 * and closing, with the error that each misuse returns. Calls answer at once with a failure value,
 * while received datagrams and closes reach a listener. Data arrives from a receive thread and is
 * handed over only when the test lets the queueing player deliver for the registry, hence the
 * polling helper. The player and the registry belong to the fixture and outlive the sockets, which
 * are local to the tests.
 */
#include "net/sockets/DatagramSocketSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/net/ASyncManager.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/QueueingPlayer.h"

namespace {

using namespace std::chrono_literals;
using net::DatagramSocketSupport;
using Failure = DatagramSocketSupport::Failure;

// Keeps whatever it is told, so that a test can count closes as well as look at the datagrams.
struct DatagramListener final : DatagramSocketSupport::Listener {
    void onData(const DatagramSocketSupport::Datagram& datagram) override { received.push_back(datagram); }
    void onIOError(int32_t errorId) override { errors.push_back(errorId); }
    void onClose() override { ++closes; }
    std::vector<DatagramSocketSupport::Datagram> received;
    std::vector<int32_t> errors;
    int closes = 0;
};

std::vector<uint8_t> datagramBytes(const std::string& text) {
    return {text.begin(), text.end()};
}
std::string datagramText(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// One above the highest version without support, which the last test pins down as 30.
constexpr int32_t kDatagramRootVersion = 31;

// The receive thread is an engine thread, which runs only where the engine's heap stands.
struct DatagramSocketSupportTest : Zunder::HeapTest {
    void SetUp() override { initHeap(); }

    // Delivers queued work before it looks at the condition, sleeps briefly and tries again. It
    // gives up with false after ten seconds, so a lost datagram fails the test instead of hanging
    // it.
    template <typename Done>
    bool deliverUntil(Done done) {
        for (auto limit = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < limit;) {
            player.deliver(registry);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Declared before the registry, so it is destroyed after it.
    nettest::QueueingPlayer player;
    Zunder::ASyncManager registry;
};

TEST_F(DatagramSocketSupportTest, APairExchangesDatagramsOnEitherLoopback) {
    for (const std::string loopback : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(loopback);
        DatagramListener heardByA, heardByB;
        DatagramSocketSupport a(registry, &player, &heardByA, kDatagramRootVersion);
        DatagramSocketSupport b(registry, &player, &heardByB, kDatagramRootVersion);
        // Port 0 leaves the choice to the system, which avoids clashes; the port actually given is
        // read back below. An empty failure value means success.
        ASSERT_EQ(a.bind(0, &loopback), Failure{});
        EXPECT_TRUE(a.bound());
        EXPECT_EQ(a.localAddress(), loopback);
        ASSERT_NE(a.localPort(), 0u);
        ASSERT_EQ(a.receive(), Failure{});
        ASSERT_EQ(b.receive(), Failure{}) << "receiving binds a socket of its own";

        // B is bound to the any-address of IPv4 by its receive: to reach ::1 it needs IPv6.
        DatagramSocketSupport sender(registry, &player, &heardByB, kDatagramRootVersion);
        // For IPv4 the already bound b sends; for ::1 a socket that has no family yet does. The
        // latter reports to the same listener as b, so the wait for the answer below works for
        // both.
        DatagramSocketSupport& from = loopback == "::1" ? sender : b;
        const std::vector<uint8_t> message = datagramBytes("__hello__");
        // Offset 2 and length 5 take the bytes 2 to 6 of "__hello__", which leaves out the
        // underscores on both sides.
        ASSERT_EQ(from.send(message, 2, 5, &loopback, int32_t(a.localPort())), Failure{});
        ASSERT_TRUE(deliverUntil([&] { return !heardByA.received.empty(); }));
        const auto& got = heardByA.received[0];
        EXPECT_EQ(datagramText(got.bytes), "hello") << "offset and length pick the part";
        EXPECT_EQ(got.sourcePort, from.localPort());
        EXPECT_EQ(got.localPort, a.localPort());
        EXPECT_EQ(got.localAddress, loopback);
        EXPECT_EQ(got.sourceAddress, loopback);

        // Connected, A sends without naming the target.
        ASSERT_EQ(a.connect(&got.sourceAddress, int32_t(got.sourcePort)), Failure{});
        EXPECT_TRUE(a.connected());
        EXPECT_EQ(a.remotePort(), got.sourcePort);
        const std::string elsewhere = loopback;
        // Naming a target is refused once the socket is connected, even though this address is the
        // one it is connected to.
        EXPECT_EQ(a.send(message, 0, 0, &elsewhere, 9), DatagramSocketSupport::kSendWhileConnected);
        // The answer needs a receiver. In the IPv6 round this socket has only sent so far; in the
        // IPv4 round b is receiving already, so a second call must succeed too.
        ASSERT_EQ(from.receive(), Failure{});
        ASSERT_EQ(a.send(message, 0, 0, nullptr, 0), Failure{});
        ASSERT_TRUE(deliverUntil([&] { return !heardByB.received.empty(); }));
        EXPECT_EQ(datagramText(heardByB.received[0].bytes), "__hello__") << "length 0 sends the rest";

        EXPECT_EQ(a.close(), Failure{});
        EXPECT_EQ(heardByA.closes, 0) << "an explicit close reports nothing";
        EXPECT_TRUE(a.closed());
        EXPECT_FALSE(a.bound());
        EXPECT_EQ(a.localAddress(), std::nullopt);
        EXPECT_EQ(a.localPort(), 0u);
    }
    // Comes after the loop, when the sockets of both rounds are gone.
    registry.removeFinished(nullptr);
}

TEST_F(DatagramSocketSupportTest, BadArgumentsAndStatesAreRefusedWithTheirErrors) {
    DatagramListener listener;
    const std::string any = "0.0.0.0", unspecified6 = "::", zero = "0", name = "localhost", empty,
                      loopback = "127.0.0.1";
    DatagramSocketSupport socket(registry, &player, &listener, kDatagramRootVersion);
    const std::vector<uint8_t> bytes = datagramBytes("abc");
    struct Case {
        const char* name;
        std::function<Failure()> call;
        Failure expected;
    };
    // All cases run in order on the same unbound socket, so a refused call must leave no trace for
    // the next. Offset 1 with length 3 needs four bytes where there are three and is out of
    // bounds. Offset 9 with length 0 has nothing to send and succeeds, although its port 0 would
    // be refused in a real send.
    const Case fresh[] = {
        {"bind to port 65536", [&] { return socket.bind(65536, &loopback); },
         DatagramSocketSupport::kBadPort},
        {"bind to a negative port", [&] { return socket.bind(-1, &loopback); },
         DatagramSocketSupport::kBadPort},
        {"bind to a host name", [&] { return socket.bind(0, &name); }, DatagramSocketSupport::kBadParameter},
        {"connect to 0.0.0.0", [&] { return socket.connect(&any, 5000); },
         DatagramSocketSupport::kBadParameter},
        {"connect to ::", [&] { return socket.connect(&unspecified6, 5000); },
         DatagramSocketSupport::kBadParameter},
        {"connect to 0", [&] { return socket.connect(&zero, 5000); }, DatagramSocketSupport::kBadParameter},
        {"connect to a host name", [&] { return socket.connect(&name, 5000); },
         DatagramSocketSupport::kBadParameter},
        {"connect to no address", [&] { return socket.connect(&empty, 5000); },
         DatagramSocketSupport::kBadParameter},
        {"connect to port 0", [&] { return socket.connect(&loopback, 0); }, DatagramSocketSupport::kBadPort},
        {"send more than there is", [&] { return socket.send(bytes, 1, 3, &loopback, 5000); },
         DatagramSocketSupport::kOutOfBounds},
        {"send to no address", [&] { return socket.send(bytes, 0, 0, nullptr, 5000); },
         DatagramSocketSupport::kBadParameter},
        {"send to a host name", [&] { return socket.send(bytes, 0, 0, &name, 5000); },
         DatagramSocketSupport::kBadParameter},
        {"send to port 0", [&] { return socket.send(bytes, 0, 0, &loopback, 0); },
         DatagramSocketSupport::kBadPort},
        {"an offset past the end sends nothing", [&] { return socket.send(bytes, 9, 0, &loopback, 0); },
         Failure{}},
        {"close before any socket", [&] { return socket.close(); }, DatagramSocketSupport::kInvalidSocket},
    };
    for (const Case& each : fresh) EXPECT_EQ(each.call(), each.expected) << each.name;
    EXPECT_FALSE(socket.bound()) << "no refused call made a socket";

    ASSERT_EQ(socket.bind(0, nullptr), Failure{});
    EXPECT_EQ(socket.localAddress(), "0.0.0.0") << "no address binds to the any-address";
    EXPECT_EQ(socket.bind(0, nullptr), DatagramSocketSupport::kInvalidSocket) << "bound already";
    const std::string ipv6 = "::1";
    EXPECT_EQ(socket.connect(&ipv6, 5000), DatagramSocketSupport::kInvalidSocket) << "another family";
    ASSERT_EQ(socket.close(), Failure{});
    EXPECT_EQ(socket.close(), DatagramSocketSupport::kInvalidSocket);
    EXPECT_EQ(socket.bind(0, nullptr), DatagramSocketSupport::kInvalidSocket) << "closed for good";
    EXPECT_EQ(socket.receive(), DatagramSocketSupport::kInvalidSocket);
    // Refused calls and the explicit close have told the listener nothing.
    EXPECT_EQ(listener.closes, 0);
}

TEST_F(DatagramSocketSupportTest, AnOperationEndedByTheRegistryReportsCloseOnce) {
    DatagramListener listener;
    DatagramSocketSupport socket(registry, &player, &listener, kDatagramRootVersion);
    const std::string loopback = "127.0.0.1";
    ASSERT_EQ(socket.bind(0, &loopback), Failure{});
    ASSERT_EQ(socket.receive(), Failure{});
    // The listener hears of the close before this call returns, which is why the checks below need
    // no delivery.
    registry.cancelAll();  // as the player's shutdown does
    EXPECT_FALSE(socket.bound());
    EXPECT_EQ(listener.closes, 1);
    EXPECT_TRUE(socket.closed());
    // The socket is closed already, so this close is refused and must not add a second report.
    EXPECT_EQ(socket.close(), DatagramSocketSupport::kInvalidSocket);
    EXPECT_EQ(listener.closes, 1);
    // The receive thread sees the cancel within one wait; then the registry may delete it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * DatagramSocketSupport::kReceiveWaitMs));
    registry.removeFinished(nullptr);
}

TEST(DatagramSocketSupportVersionTest, OnlyApplicationsAboveVersion30AreSupported) {
    Zunder::ASyncManager registry;
    // Without a player or a listener the object serves only to ask about the version; 30 is the
    // last one refused.
    EXPECT_FALSE(DatagramSocketSupport(registry, nullptr, nullptr, 30).isSupported());
    EXPECT_TRUE(DatagramSocketSupport(registry, nullptr, nullptr, 31).isSupported());
}

}  // namespace
