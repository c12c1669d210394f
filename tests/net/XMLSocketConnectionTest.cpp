/*
 * These tests cover how a connection cuts a byte stream into messages at zero bytes, how the bytes
 * become text, and how reading stops when no zero byte arrives. The first two pass bytes in
 * directly and need no network. The last connects over loopback to a listener in the same process,
 * where a second thread writes while the test's thread drives the connection through poll.
 */
#include "net/sockets/XMLSocketConnection.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/net/ASyncManager.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/VirtualClockPlayer.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

class RecordingXMLConnection final : public net::XMLSocketConnection {
public:
    using XMLSocketConnection::XMLSocketConnection;
    void onMessage(const std::string& text) override { messages.push_back(text); }
    void onConnect(bool failed) override { connected = !failed; }
    std::vector<std::string> messages;
    bool connected = false;
};

// The connect thread is an engine thread, which runs only where the engine's heap stands.
struct XMLSocketConnectionTest : Zunder::HeapTest {
    void SetUp() override { initHeap(); }
    // Runs before the fixture's members are destroyed, so the registry cancels while the player
    // still exists.
    void TearDown() override { registry.cancelAll(); }

    nettest::VirtualClockPlayer player;
    Zunder::ASyncManager registry;
};

TEST_F(XMLSocketConnectionTest, MessagesEndAtZeroBytesWhereverTheBlocksAreCut) {
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        std::vector<std::string> messages;
        // Bytes held after the last zero byte. The zero itself is counted neither here nor in the
        // message: "<a/>\0<b/" leaves 3.
        size_t pending;
    };
    // The s suffix makes strings that keep their embedded zeros; a plain literal converted to
    // std::string would end at the first one.
    const Case cases[] = {
        {"one block, one message", {"<a/>\0"s}, {"<a/>"}, 0},
        {"a message across three blocks", {"<gre"s, "et"s, "/>\0"s}, {"<greet/>"}, 0},
        {"several in a block and an empty one", {"<a/>\0<b/>\0\0"s}, {"<a/>", "<b/>", ""}, 0},
        {"the zero starts the next block", {"<a/>"s, "\0<b"s}, {"<a/>"}, 2},
        {"an unterminated tail waits", {"<a/>\0<b/"s}, {"<a/>"}, 3},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        RecordingXMLConnection connection(registry, &player, 10, false);
        for (const std::string& block : each.blocks)
            connection.onData(false, reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()));
        EXPECT_EQ(connection.messages, each.messages);
        EXPECT_EQ(connection.pendingBytes(), each.pending);
    }
}

TEST(XMLSocketDecodeTest, TheContentVersionAndAByteOrderMarkChooseTheDecoding) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t version;
        std::string text;
    };
    // The mark sets the byte order and is dropped: 00 E9 after FE FF and E9 00 after FF FE both
    // give U+00E9, which is C3 A9 in UTF-8. Version 5 ignores the mark and returns it with the
    // rest.
    const Case cases[] = {
        {"old content keeps its bytes", "\xFE\xFF\x00h"s, 5, "\xFE\xFF\x00h"s},
        {"UTF-16 big-endian after its mark", "\xFE\xFF\x00h\x00\xE9"s, 6, "h\xC3\xA9"},
        {"UTF-16 little-endian after its mark", "\xFF\xFEh\x00\xE9\x00"s, 9, "h\xC3\xA9"},
        {"a mark alone is empty text", "\xFF\xFE"s, 9, ""},
        {"otherwise UTF-8", "caf\xC3\xA9"s, 9, "caf\xC3\xA9"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(net::XMLSocketConnection::decodeMessage(each.bytes, each.version, false), each.text)
            << each.name;
}

TEST_F(XMLSocketConnectionTest, AnEndlessMessageStopsTheReadingInsteadOfGrowing) {
    net::AddrInfoList addresses;
    net::ListenSocket listener;
    // Port 0 lets the system pick a free port, which localPort then supplies for the connect.
    const addrinfo* entry =
        addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_TRUE(entry && listener.bind(*entry) && listener.listen(1));
    auto* connection = new RecordingXMLConnection(registry, &player, 10, false);
    ASSERT_TRUE(connection->connect("127.0.0.1", listener.localPort()));
    // Waits up to ten seconds for the connection to arrive, so that accept finds one.
    pollfd waiting{listener.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);

    // The peer writes without a zero byte until the system stops taking more.
    std::thread sender([peer] {
        const std::string block(65536, 'x');
        pollfd writable{peer, POLLOUT, 0};
        // Ends when the socket stays unwritable for 500 ms, which is how a reader that has stopped
        // shows itself here. MSG_NOSIGNAL makes a closed connection an error return instead of a
        // signal that would end the process.
        while (::poll(&writable, 1, 500) == 1 && ::send(peer, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    const auto limit = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < limit) {
        connection->poll();
        // The buffer may pass the bound by up to one block of 65536 bytes, but must not go on
        // growing.
        ASSERT_LE(connection->pendingBytes(), net::XMLSocketConnection::kMessageBound + 65536);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(connection->connected);
    // Without this the test would also pass if hardly anything had been read.
    EXPECT_GE(connection->pendingBytes(), net::XMLSocketConnection::kMessageBound);
    EXPECT_TRUE(connection->messages.empty());
    ::shutdown(peer, SHUT_RDWR);
    // The shutdown lets a sender that is still waiting or writing come to its end, so the join
    // returns. The descriptor is closed only afterwards, because the thread uses it until then.
    sender.join();
    ::close(peer);
}

}  // namespace
