#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"
#include "net/sockets/SocketWaitSet.h"
#include "net/sockets/TcpSocket.h"
#include "net/sockets/UdpSocket.h"
#include "net/url/IPAddress.h"

namespace {

using namespace std::chrono_literals;

// A listening socket on an ephemeral port of a loopback address.
struct Listener {
    explicit Listener(const char* loopback) {
        const addrinfo* entry =
            addresses.resolve(loopback, "0", AI_NUMERICHOST, AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_NE(entry, nullptr) << loopback;
        EXPECT_TRUE(entry && socket.bind(*entry)) << loopback;
        EXPECT_TRUE(socket.listen(0));
    }
    net::AddrInfoList addresses;
    net::ListenSocket socket;
};

net::SocketAddress loopbackAddress(int family, uint16_t port) {
    net::SocketAddress address;
    if (family == AF_INET) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.set(reinterpret_cast<sockaddr*>(&in), sizeof(in));
    } else {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        in6.sin6_addr = in6addr_loopback;
        address.set(reinterpret_cast<sockaddr*>(&in6), sizeof(in6));
    }
    return address;
}

TEST(SocketLayer, TcpSocketsConnectToLoopbackListenersOfBothFamilies) {
    for (auto [listenOn, connectTo, text] : {std::tuple{"127.0.0.1", "127.0.0.1", "127.0.0.1"},
                                             {"::1", "[::1]", "::1"},
                                             {"::1", "::1", "::1"}}) {
        Listener listener(listenOn);
        const uint16_t port = listener.socket.localPort();
        ASSERT_NE(port, 0) << listenOn;
        EXPECT_EQ(listener.socket.localAddressString(), text);
        auto accepted = std::async(std::launch::async, [&] { return listener.socket.accept(); });

        net::TcpSocket client;
        ASSERT_TRUE(client.connect(connectTo, port, false)) << connectTo;
        net::TcpSocket server;
        server.attach(accepted.get());
        EXPECT_EQ(client.peerPort(), port);
        EXPECT_EQ(client.peerAddressString(), text);
        EXPECT_EQ(server.peerPort(), client.localPort());
        EXPECT_TRUE(server.peerAddress().equals(client.localAddress()));

        EXPECT_EQ(client.send("ping", 4), 4);
        char received[8] = {};
        EXPECT_EQ(server.receive(received, sizeof(received)), 4);
        EXPECT_STREQ(received, "ping");
        EXPECT_EQ(server.isReadable(), 0);
        EXPECT_EQ(client.pendingError(), 0);

        // The peer's close reads as -1 while blocking and as 0 once the socket does not block.
        ASSERT_TRUE(server.close());
        EXPECT_EQ(client.receive(received, sizeof(received)), -1);
        ASSERT_TRUE(client.setNonBlocking());
        EXPECT_EQ(client.receive(received, sizeof(received)), 0);
        EXPECT_TRUE(client.close());
        EXPECT_TRUE(client.close()) << "closing a closed socket succeeds";
        EXPECT_EQ(client.isReadable(), 0);
    }
}

TEST(SocketLayer, AHostNameConnectsThroughTheAddressesItResolvesTo) {
    // Where "localhost" also names ::1, only the IPv4 address listens and the loop goes on to it.
    Listener listener("127.0.0.1");
    auto accepted = std::async(std::launch::async, [&] { return listener.socket.accept(); });
    net::TcpSocket client;
    ASSERT_TRUE(client.connect("localhost", listener.socket.localPort(), true));
    EXPECT_EQ(client.peerAddressString(), "127.0.0.1");
    ::close(accepted.get());
}

TEST(SocketLayer, AWriteToAVanishedPeerFailsWithoutEndingTheProcess) {
    Listener listener("127.0.0.1");
    auto accepted = std::async(std::launch::async, [&] { return listener.socket.accept(); });
    net::TcpSocket client;
    ASSERT_TRUE(client.connectToAddress(loopbackAddress(AF_INET, listener.socket.localPort())));
    ::close(accepted.get());
    const std::string block(65536, 'x');
    int32_t sent = 0;
    for (int i = 0; i < 100 && sent >= 0; ++i) sent = client.send(block.data(), block.size());
    EXPECT_EQ(sent, -1);
    EXPECT_FALSE(client.connectToAddress(net::SocketAddress())) << "an invalid address connects nowhere";
}

TEST(SocketLayer, HostsInBracketsResolveAndAnUnclosedBracketIsRefused) {
    addrinfo* list = nullptr;
    ASSERT_EQ(net::resolveHostPort("[::1]", 80, 0, &list, true), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ai_family, AF_INET6);
    EXPECT_EQ(list->ai_socktype, SOCK_STREAM);
    freeaddrinfo(list);
    EXPECT_EQ(net::resolveHostPort("[::1", 80, 0, &list, true), EAI_FAIL);
    EXPECT_EQ(net::resolveHostPort("::1", 80, 0, nullptr, true), EAI_FAIL);
    net::TcpSocket socket;
    EXPECT_FALSE(socket.connect("[::1", 80, false));
}

TEST(SocketLayer, ClosingAListenerReleasesABlockedAccept) {
    Listener listener("127.0.0.1");
    auto accepted = std::async(std::launch::async, [&] { return listener.socket.accept(); });
    std::this_thread::sleep_for(50ms);
    listener.socket.close();
    ASSERT_EQ(accepted.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(accepted.get(), -1);
    EXPECT_EQ(listener.socket.accept(), -1);
}

TEST(SocketLayer, SocketAddressesCompareByFamilyAddressAndPort) {
    net::SocketAddress v4 = loopbackAddress(AF_INET, 80), v6 = loopbackAddress(AF_INET6, 80);
    EXPECT_TRUE(v4.equals(loopbackAddress(AF_INET, 80)));
    EXPECT_FALSE(v4.equals(v4.withPort(81)));
    EXPECT_TRUE(v4.equalsIgnoringPort(v4.withPort(81)));
    EXPECT_FALSE(v4.equalsIgnoringPort(v6));
    EXPECT_TRUE(net::SocketAddress().equals(net::SocketAddress()));
    EXPECT_FALSE(net::SocketAddress().equals(v4));
    net::SocketAddress any;
    any.setAny(AF_INET6);
    EXPECT_TRUE(any.isValid());
    EXPECT_EQ(any.length(), socklen_t(sizeof(sockaddr_in6)));
    any.setAny(AF_UNIX);
    EXPECT_FALSE(any.isValid());

    net::IPAddress address;
    ASSERT_TRUE(address.fromSocketAddress(v6));
    EXPECT_EQ(address.toString(), "[::1]");
    ASSERT_TRUE(address.fromSocketAddress(v4));
    EXPECT_TRUE(address.isLoopback());
    EXPECT_FALSE(address.fromSocketAddress(net::SocketAddress()));
}

TEST(SocketLayer, AWaitEndsOnADatagramAWakeOrItsTimeout) {
    net::SocketWaitSet set;
    bool error = true;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(set.wait(50, error), 0u);
    EXPECT_FALSE(error);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 45ms)
        << "an empty set sleeps for the whole timeout";

    net::UdpSocket receiver;
    ASSERT_TRUE(receiver.open(AF_INET));
    net::SocketAddress bound = loopbackAddress(AF_INET, 0);
    ASSERT_TRUE(receiver.bind(bound));
    const uint16_t port = receiver.localPort();
    ASSERT_NE(port, 0);
    net::SocketWaitItem item;
    item.setSocket(&receiver);
    net::SocketWakeupPipe pipe;
    set.add(item);
    set.add(pipe);  // the pipe is first: number 1, the socket 2

    std::thread waker([&pipe] {
        std::this_thread::sleep_for(20ms);
        pipe.wake();
    });
    EXPECT_EQ(set.wait(60000, error), 1u);
    EXPECT_FALSE(error);
    waker.join();

    net::UdpSocket sender;
    ASSERT_TRUE(sender.open(AF_INET));
    EXPECT_EQ(sender.sendTo("hello", 5, loopbackAddress(AF_INET, port)), 5);
    EXPECT_EQ(set.wait(60000, error), 2u);
    char received[16] = {};
    net::SocketAddress from;
    EXPECT_EQ(receiver.receiveFrom(received, sizeof(received), from), 5);
    EXPECT_STREQ(received, "hello");
    EXPECT_EQ(from.port(), sender.localPort());
    EXPECT_EQ(receiver.receiveFrom(received, sizeof(received), from), -1) << "nothing more is waiting";

    EXPECT_TRUE(receiver.setReuse(true));
    EXPECT_FALSE(receiver.joinSourceGroup(0, loopbackAddress(AF_INET, 0), loopbackAddress(AF_INET6, 0)));
    EXPECT_FALSE(receiver.setMulticastMembership(true, loopbackAddress(AF_INET6, 0)));
    EXPECT_EQ(receiver.broadcast("x", 1, port, AF_INET), 0) << "only a socket not yet open broadcasts";
    net::UdpSocket closed;
    EXPECT_FALSE(closed.setReuse(true));
}

}  // namespace
