#include "net/sockets/PlatformDatagramSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include <memory>
#include <string>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/net/ASyncManager.h"

namespace net {
namespace {

using Zunder::VantorString;

// An address list as the controller makes it: numeric host, decimal port, UDP.
struct Entries {
    addrinfo* list = nullptr;
    Entries(const char* host, uint32_t port) {
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        EXPECT_EQ(getaddrinfo(host, std::to_string(port).c_str(), &hints, &list), 0) << host;
    }
    ~Entries() {
        if (list) freeaddrinfo(list);
    }
};

std::string text(const VantorString& string) {
    return string.buffer() ? std::string(string.buffer()) : std::string();
}

struct Received {
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::string source, local;
    uint32_t sourcePort = 7, localPort = 7;
};

Received receiveFrom(PlatformDatagramSocket& socket, uint32_t timeoutMs = 500, int32_t capacity = 65536) {
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
    int32_t length = capacity;
    VantorString source("x"), local("y");
    Received result;
    result.ok = socket.receive(buffer.data(), &length, &source, &result.sourcePort, &local, &result.localPort,
                               timeoutMs);
    result.bytes.assign(buffer.begin(), buffer.begin() + length);
    result.source = text(source);
    result.local = text(local);
    return result;
}

class PlatformDatagramSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    }

    using SocketPointer = std::unique_ptr<PlatformDatagramSocket, void (*)(PlatformDatagramSocket*)>;
    SocketPointer makeSocket() {
        return SocketPointer(PlatformDatagramSocket::create(registry, nullptr),
                             [](PlatformDatagramSocket* socket) { socket->release(); });
    }
    SocketPointer boundSocket(const char* host, uint32_t port = 0) {
        SocketPointer socket = makeSocket();
        Entries entries(host, port);
        EXPECT_TRUE(socket->bind(entries.list)) << host;
        return socket;
    }

    Zunder::ASyncManager registry;
};

TEST_F(PlatformDatagramSocketTest, BindRefusesAHeldDescriptorAndListsWithoutAnIPEntry) {
    SocketPointer socket = makeSocket();
    EXPECT_EQ(socket->descriptor(), -1);
    EXPECT_FALSE(socket->bind(nullptr));

    sockaddr unixAddress{};
    unixAddress.sa_family = AF_UNIX;
    addrinfo notIP{};
    notIP.ai_family = AF_UNIX;
    notIP.ai_socktype = SOCK_DGRAM;
    notIP.ai_addr = &unixAddress;
    notIP.ai_addrlen = sizeof unixAddress;
    EXPECT_FALSE(socket->bind(&notIP));
    EXPECT_EQ(socket->descriptor(), -1);

    Entries entries("127.0.0.1", 0);
    ASSERT_TRUE(socket->bind(entries.list));
    const int32_t held = socket->descriptor();
    EXPECT_TRUE(fcntl(held, F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(socket->bind(entries.list));
    EXPECT_EQ(socket->descriptor(), held);
}

TEST_F(PlatformDatagramSocketTest, WildcardBindReportsItsAddressFamilyAndChosenPort) {
    SocketPointer socket = boundSocket("0.0.0.0");
    VantorString address;
    uint32_t family = 99;
    ASSERT_TRUE(socket->getLocalAddress(&address, &family));
    EXPECT_EQ(text(address), "0.0.0.0");
    EXPECT_EQ(family, uint32_t(AF_INET));
    EXPECT_NE(socket->getLocalPort(), 0u);

    family = 99;
    address = "stale";
    EXPECT_FALSE(socket->getRemoteAddress(&address, &family));
    EXPECT_EQ(text(address), "");
    EXPECT_EQ(family, 99u);
    EXPECT_EQ(socket->getRemotePort(), 0u);
}

// Sent to a listed destination and, once connected, without one; the receiver names
// the sender and itself.
TEST_F(PlatformDatagramSocketTest, DatagramsTravelOnLoopbackOfBothFamilies) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        SocketPointer sender = boundSocket(host);
        SocketPointer receiver = boundSocket(host);
        const uint32_t senderPort = sender->getLocalPort(), receiverPort = receiver->getLocalPort();
        Entries destination(host, receiverPort);

        const uint8_t first[] = {1, 2, 3, 0, 255};
        EXPECT_EQ(sender->send(first, sizeof first, destination.list), DatagramSocketImpl::kSent);
        Received got = receiveFrom(*receiver);
        ASSERT_TRUE(got.ok) << host;
        EXPECT_EQ(got.bytes, std::vector<uint8_t>(first, first + sizeof first));
        EXPECT_EQ(got.source, host);
        EXPECT_EQ(got.sourcePort, senderPort);
        EXPECT_EQ(got.local, host);
        EXPECT_EQ(got.localPort, receiverPort);

        ASSERT_TRUE(sender->connect(destination.list));
        VantorString remote;
        ASSERT_TRUE(sender->getRemoteAddress(&remote, nullptr));
        EXPECT_EQ(text(remote), host);
        EXPECT_EQ(sender->getRemotePort(), receiverPort);
        const uint8_t second[] = {42};
        EXPECT_EQ(sender->send(second, sizeof second, nullptr), DatagramSocketImpl::kSent);
        got = receiveFrom(*receiver);
        ASSERT_TRUE(got.ok) << host;
        EXPECT_EQ(got.bytes, std::vector<uint8_t>{42});
    }
}

TEST_F(PlatformDatagramSocketTest, EmptyDatagramIsAReceiptOfNoBytesAndALongOneIsCut) {
    SocketPointer sender = boundSocket("127.0.0.1");
    SocketPointer receiver = boundSocket("127.0.0.1");
    Entries destination("127.0.0.1", receiver->getLocalPort());
    const uint8_t bytes[] = {9, 8, 7, 6};
    EXPECT_EQ(sender->send(bytes, 0, destination.list), DatagramSocketImpl::kSent);
    Received empty = receiveFrom(*receiver);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.bytes.empty());
    EXPECT_EQ(empty.source, "127.0.0.1");

    EXPECT_EQ(sender->send(bytes, sizeof bytes, destination.list), DatagramSocketImpl::kSent);
    Received cut = receiveFrom(*receiver, 500, 2);
    EXPECT_TRUE(cut.ok);
    EXPECT_EQ(cut.bytes, (std::vector<uint8_t>{9, 8}));
    EXPECT_FALSE(receiveFrom(*receiver, 50).ok);  // the rest was dropped
}

TEST_F(PlatformDatagramSocketTest, FailedReceivesClearEveryOutput) {
    SocketPointer unbound = makeSocket();
    SocketPointer idle = boundSocket("127.0.0.1");
    for (PlatformDatagramSocket* socket : {unbound.get(), idle.get()}) {
        Received got = receiveFrom(*socket, 20);
        EXPECT_FALSE(got.ok);
        EXPECT_TRUE(got.bytes.empty());
        EXPECT_EQ(got.source, "");
        EXPECT_EQ(got.local, "");
        EXPECT_EQ(got.sourcePort, 0u);
        EXPECT_EQ(got.localPort, 0u);
    }
}

TEST_F(PlatformDatagramSocketTest, IPv6SocketNeverReceivesIPv4Datagrams) {
    SocketPointer receiver = boundSocket("::");
    SocketPointer sender = boundSocket("127.0.0.1");
    Entries destination("127.0.0.1", receiver->getLocalPort());
    const uint8_t bytes[] = {1};
    sender->send(bytes, sizeof bytes, destination.list);
    EXPECT_FALSE(receiveFrom(*receiver, 100).ok);
}

TEST_F(PlatformDatagramSocketTest, SendResultsTellTooLongFromFailed) {
    SocketPointer unbound = makeSocket();
    const std::vector<uint8_t> huge(70000, 1);
    EXPECT_EQ(unbound->send(huge.data(), 1, nullptr), DatagramSocketImpl::kSendFailed);
    SocketPointer sender = boundSocket("127.0.0.1");
    Entries destination("127.0.0.1", 9);
    EXPECT_EQ(sender->send(huge.data(), uint32_t(huge.size()), destination.list),
              DatagramSocketImpl::kTooLongForTransport);
    EXPECT_EQ(sender->send(huge.data(), 1, nullptr), DatagramSocketImpl::kSendFailed);  // not connected
}

TEST_F(PlatformDatagramSocketTest, ConnectUsesTheHeldDescriptorAndTriesEveryEntry) {
    SocketPointer unbound = makeSocket();
    Entries peer("127.0.0.1", 9);
    EXPECT_FALSE(unbound->connect(peer.list));
    EXPECT_EQ(unbound->descriptor(), -1);

    SocketPointer socket = boundSocket("127.0.0.1");
    const int32_t held = socket->descriptor();
    Entries wrongFamily("::1", 9);
    wrongFamily.list->ai_next = peer.list;  // the IPv6 entry fails on an IPv4 socket
    EXPECT_TRUE(socket->connect(wrongFamily.list));
    wrongFamily.list->ai_next = nullptr;
    EXPECT_EQ(socket->descriptor(), held);
    EXPECT_EQ(socket->getRemotePort(), 9u);
}

TEST_F(PlatformDatagramSocketTest, SecondCloseFailsAndDestructionClosesAHeldDescriptor) {
    SocketPointer socket = boundSocket("127.0.0.1");
    EXPECT_TRUE(socket->close());
    EXPECT_EQ(socket->descriptor(), -1);
    EXPECT_FALSE(socket->close());
    EXPECT_EQ(socket->descriptor(), -1);

    PlatformDatagramSocket* held = boundSocket("127.0.0.1").release();
    const int32_t descriptor = held->descriptor();
    ASSERT_NE(fcntl(descriptor, F_GETFD), -1);
    held->release();
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

// With every lower number taken, the socket's descriptor lies above 1023, where a
// fixed-size read set cannot hold it.
TEST_F(PlatformDatagramSocketTest, DescriptorsAbove1023SendAndReceive) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1200)
        GTEST_SKIP() << "hard descriptor limit too low";
    limit.rlim_cur = 1200;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> fillers;
    const int null = open("/dev/null", O_RDONLY);
    ASSERT_NE(null, -1);
    for (int next = dup(null); next != -1 && next < 1100; next = dup(null)) fillers.push_back(next);

    for (const char* host : {"127.0.0.1", "::1"}) {
        SocketPointer receiver = boundSocket(host);
        SocketPointer sender = boundSocket(host);
        EXPECT_GT(receiver->descriptor(), 1023);
        EXPECT_GT(sender->descriptor(), 1023);
        Entries destination(host, receiver->getLocalPort());
        const uint8_t bytes[] = {5, 6};
        EXPECT_EQ(sender->send(bytes, sizeof bytes, destination.list), DatagramSocketImpl::kSent);
        Received got = receiveFrom(*receiver);
        EXPECT_TRUE(got.ok) << host;
        EXPECT_EQ(got.bytes, (std::vector<uint8_t>{5, 6}));
        EXPECT_EQ(got.source, host);
    }
    for (int descriptor : fillers) ::close(descriptor);
    ::close(null);
    setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace net
