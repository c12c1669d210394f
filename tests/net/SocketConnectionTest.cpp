#include "net/sockets/SocketConnection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/VirtualClockPlayer.h"
#include "tests/support/LoopbackWait.h"

namespace {

using namespace std::chrono_literals;

using nettest::VirtualClockPlayer;

class RecordingConnection final : public net::SocketConnection {
public:
    using SocketConnection::SocketConnection;
    void onConnect(bool failed) override { (failed ? failures : successes)++; }
    void onClose() override { ++closes; }
    void onSendProgress(uint32_t pending, uint32_t sent) override { lastSent = sent, lastPending = pending; }
    void onData(bool isError, const uint8_t* data, uint32_t length) override {
        if (isError) ++errors;
        received.append(reinterpret_cast<const char*>(data), length);
    }

    int successes = 0, failures = 0, closes = 0, errors = 0;
    uint32_t lastSent = 0, lastPending = 0;
    std::string received;
};

// The connect thread is an engine thread, which runs only where the engine's heap stands.
struct SocketConnectionTest : Zunder::HeapTest {
    void SetUp() override { initHeap(); }

    SocketConnectionTest() {
        const addrinfo* entry =
            addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_TRUE(entry && listener.bind(*entry) && listener.listen(4));
    }

    // Polls until `done` holds.
    template <typename Done>
    bool pollUntil(net::SocketConnection& connection, Done done) {
        return testsupport::repeatUntil([&] { connection.poll(); }, done);
    }

    int acceptWithin() { return testsupport::acceptWithin(listener); }

    std::string readFromPeer(int fd, size_t count) {
        std::string text(count, '\0');
        size_t got = 0;
        while (got < count) {
            ssize_t n = ::recv(fd, text.data() + got, count - got, 0);
            if (n <= 0) break;
            got += size_t(n);
        }
        text.resize(got);
        return text;
    }

    Zunder::ASyncManager registry;
    VirtualClockPlayer player;
    net::AddrInfoList addresses;
    net::ListenSocket listener;
};

TEST_F(SocketConnectionTest, AConnectionConnectsSendsReceivesAndHearsThePeerClose) {
    auto* connection = new RecordingConnection(registry, &player, 10);
    connection->sendString("dropped while closed");
    EXPECT_TRUE(connection->sendBuffer().isEmpty());
    ASSERT_TRUE(connection->connect("127.0.0.1", listener.localPort()));
    EXPECT_EQ(connection->state(), net::SocketConnection::ConnectingByName);
    EXPECT_FALSE(connection->connect("127.0.0.1", listener.localPort()))
        << "only a closed connection connects";
    int peer = acceptWithin();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(
        pollUntil(*connection, [&] { return connection->state() == net::SocketConnection::Connected; }));
    EXPECT_EQ(connection->successes, 1);
    EXPECT_EQ(connection->peerPort(), listener.localPort());
    EXPECT_EQ(connection->address().port(), listener.localPort());
    EXPECT_FALSE(connection->connect("127.0.0.1", listener.localPort()));

    connection->sendString("hello ");
    connection->sendByte('w');
    connection->sendBytes("orld", 4);
    EXPECT_EQ(readFromPeer(peer, 0), "") << "nothing goes out before a flush";
    connection->poll();
    EXPECT_EQ(readFromPeer(peer, 11), "hello world");
    EXPECT_EQ(connection->bytesSent(), 11u);
    EXPECT_EQ(connection->lastSent, 11u);
    EXPECT_EQ(connection->lastPending, 0u);

    ASSERT_EQ(::send(peer, "answer", 6, 0), 6);
    ASSERT_TRUE(pollUntil(*connection, [&] { return connection->received.size() == 6; }));
    EXPECT_EQ(connection->received, "answer");

    ::close(peer);
    ASSERT_TRUE(pollUntil(*connection, [&] { return connection->state() == net::SocketConnection::Closed; }));
    EXPECT_EQ(connection->closes, 1);
    EXPECT_EQ(connection->failures, 0);
    EXPECT_TRUE(connection->cancelled());
    connection->sendString("late");
    EXPECT_TRUE(connection->sendBuffer().isEmpty());
    delete connection;
}

TEST_F(SocketConnectionTest, ALocalCloseIsNotReportedAsThePeers) {
    RecordingConnection connection(registry, &player, 10);
    ASSERT_TRUE(connection.connect("127.0.0.1", listener.localPort()));
    int peer = acceptWithin();
    ASSERT_TRUE(
        pollUntil(connection, [&] { return connection.state() == net::SocketConnection::Connected; }));
    connection.setState(net::SocketConnection::Closed, true);
    EXPECT_EQ(connection.closes, 0);
    EXPECT_EQ(connection.failures, 0);
    EXPECT_EQ(readFromPeer(peer, 1), "") << "the peer sees the close";
    ::close(peer);
}

TEST_F(SocketConnectionTest, ARefusedConnectFailsOnce) {
    const uint16_t port = listener.localPort();
    listener.close();
    RecordingConnection connection(registry, &player, 10);
    ASSERT_TRUE(connection.connect("127.0.0.1", port));
    ASSERT_TRUE(pollUntil(connection, [&] { return connection.state() == net::SocketConnection::Closed; }));
    EXPECT_EQ(connection.failures, 1);
    EXPECT_EQ(connection.successes, 0);
}

TEST_F(SocketConnectionTest, AConnectThatHangsIsGivenUpAfterFifteenSecondsOfThePlayersClock) {
    // A listener that never accepts and whose queue is full leaves further connects hanging.
    int full = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    socklen_t length = sizeof(address);
    getsockname(full, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers.push_back(filler);
    }
    std::this_thread::sleep_for(50ms);

    auto* connection = new RecordingConnection(registry, &player, 10);
    net::SocketAddress target;
    target.set(reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ASSERT_TRUE(connection->connectToAddress(target, "127.0.0.1", ntohs(address.sin_port)));
    connection->poll();
    player.clockMs += net::SocketConnection::kConnectLimitMs;
    connection->poll();
    EXPECT_EQ(connection->state(), net::SocketConnection::ConnectingByAddress) << "not yet past the limit";
    player.clockMs += 1;
    connection->poll();
    EXPECT_EQ(connection->state(), net::SocketConnection::Closed);
    EXPECT_EQ(connection->failures, 1);
    for (int fd : fillers) ::close(fd);
    ::close(full);
    connection->poll();
    EXPECT_EQ(connection->successes, 0);
    EXPECT_EQ(connection->failures, 1) << "reported once";
    auto started = std::chrono::steady_clock::now();
    delete connection;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the connect thread ends once it is aborted";
}

TEST_F(SocketConnectionTest, AnAcceptedDescriptorStartsConnected) {
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener.localPort());
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    RecordingConnection accepted(registry, &player, 8, acceptWithin());
    EXPECT_EQ(accepted.state(), net::SocketConnection::Connected);
    const std::string block(3000, 'b');
    ASSERT_EQ(::send(client, block.data(), block.size(), 0), ssize_t(block.size()));
    ASSERT_TRUE(pollUntil(accepted, [&] { return !accepted.received.empty(); }));
    EXPECT_EQ(accepted.received.size(), net::SocketConnection::kSmallReceiveBytes)
        << "content before version 9 reads 1024 bytes a poll";
    ::close(client);
}

// A receiver that holds at most a bound of unread bytes, as a script's receive buffer does.
class BoundedReceiver final : public net::SocketConnection {
public:
    static constexpr uint32_t kBound = 4u << 20;
    using SocketConnection::SocketConnection;
    bool acceptsInput() const override { return unread.available() < kBound; }
    void onData(bool isError, const uint8_t* data, uint32_t length) override {
        if (!isError) unread.append(data, length);
    }
    net::SocketByteBuffer unread;
};

uint8_t patternByte(uint64_t at) {
    return uint8_t(at * 31 % 251);
}

TEST_F(SocketConnectionTest, AReceiverThatReadsSlowlyHoldsTheSenderBackAndLosesNoByte) {
    constexpr uint64_t kTotal = 64ull << 20;
    auto* connection = new BoundedReceiver(registry, &player, 40);
    ASSERT_TRUE(connection->connect("127.0.0.1", listener.localPort()));
    const int peer = acceptWithin();
    ASSERT_GE(peer, 0);
    std::thread sender([peer] {
        std::vector<uint8_t> block(1 << 16);
        for (uint64_t sent = 0; sent < kTotal;) {
            for (size_t i = 0; i < block.size(); ++i) block[i] = patternByte(sent + i);
            size_t offset = 0;
            while (offset < block.size()) {
                pollfd writable{peer, POLLOUT, 0};
                if (::poll(&writable, 1, 30000) != 1) return;
                const ssize_t put = ::send(peer, block.data() + offset, block.size() - offset, MSG_NOSIGNAL);
                if (put <= 0) return;
                offset += size_t(put);
            }
            sent += block.size();
        }
    });
    uint64_t verified = 0;
    uint32_t mostUnread = 0;
    bool intact = true;
    // Each round the "script" reads half what one poll may bring.
    const bool done = pollUntil(*connection, [&] {
        mostUnread = std::max(mostUnread, connection->unread.available());
        uint8_t piece[32768];
        const uint32_t got = connection->unread.read(piece, sizeof piece, false);
        for (uint32_t i = 0; i < got && intact; ++i) intact = piece[i] == patternByte(verified + i);
        verified += got;
        return verified == kTotal || !intact;
    });
    sender.join();
    ::close(peer);
    EXPECT_TRUE(done);
    EXPECT_TRUE(intact) << "at byte " << verified;
    EXPECT_EQ(verified, kTotal);
    EXPECT_LE(mostUnread, BoundedReceiver::kBound + net::SocketConnection::kReceiveBytes);
    EXPECT_GE(mostUnread, BoundedReceiver::kBound) << "the slow reader did fall behind";
    delete connection;
}

TEST(SocketByteBuffer, ChunksAreReusedAsTheBufferIsRead) {
    const uint64_t before = net::SocketByteBuffer::allChunkBytes();
    {
        net::SocketByteBuffer buffer;
        ASSERT_TRUE(buffer.append("x", 1));
        ASSERT_EQ(buffer.chunkCount(), 1u);
        EXPECT_EQ(buffer.chunkSize(0), 65524u) << "one 64 KiB allocation less its header";
        EXPECT_EQ(net::SocketByteBuffer::allChunkBytes(), before + 65524);

        std::string data(70000, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
        ASSERT_TRUE(buffer.append(data.data(), uint32_t(data.size())));
        EXPECT_EQ(buffer.chunkCount(), 2u);
        const uint32_t capacity = buffer.capacity();
        const uint8_t* firstChunk = buffer.chunkData(0);

        std::string out(65600, '\0');
        ASSERT_EQ(buffer.read(out.data(), uint32_t(out.size()), true), 65600u);
        EXPECT_EQ(buffer.available(), 70001u) << "a peek leaves the bytes";
        ASSERT_EQ(buffer.read(out.data(), uint32_t(out.size()), false), 65600u);
        EXPECT_EQ(out.substr(1), data.substr(0, 65599));
        EXPECT_EQ(buffer.chunkData(1), firstChunk) << "the passed chunk moves to the end";
        EXPECT_EQ(buffer.capacity(), capacity);
        EXPECT_EQ(buffer.available(), 70001u - 65600u);

        ASSERT_TRUE(buffer.consume(buffer.available()));
        EXPECT_EQ(buffer.capacity(), 0u) << "emptied, a large buffer frees its chunks";
        EXPECT_EQ(net::SocketByteBuffer::allChunkBytes(), before);
        EXPECT_FALSE(buffer.consume(1));

        // Drained by reads and refilled, the buffer does not grow.
        for (int round = 0; round < 200; ++round) {
            ASSERT_TRUE(buffer.append(data.data(), 1000));
            char piece[1000];
            ASSERT_EQ(buffer.read(piece, sizeof(piece), false), 1000u);
        }
        EXPECT_LE(buffer.capacity(), 65524u);
    }
    EXPECT_EQ(net::SocketByteBuffer::allChunkBytes(), before);
}

}  // namespace
