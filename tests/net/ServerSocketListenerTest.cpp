#include "net/sockets/ServerSocketListener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/QueueingPlayer.h"

namespace {

using namespace std::chrono_literals;

struct RecordingOwner final : net::ServerSocketListener::Owner {
    ~RecordingOwner() override {
        for (int fd : accepted) ::close(fd);
    }
    void onAccepted(int fd) override { accepted.push_back(fd); }
    void onListenerEnded() override { ++ended; }
    std::vector<int> accepted;
    int ended = 0;
};

// An accept that always fails as a process out of descriptors sees it.
class DescriptorStarvedListener final : public net::ServerSocketListener {
public:
    using ServerSocketListener::ServerSocketListener;
    ~DescriptorStarvedListener() override { stopAcceptThread(); }
    std::atomic<int> attempts{0};

protected:
    int acceptOne() override {
        ++attempts;
        errno = EMFILE;
        return -1;
    }
};

int connectTo(const std::string& address, uint16_t port) {
    net::AddrInfoList resolved;
    const addrinfo* entry = resolved.resolve(address.c_str(), std::to_string(port).c_str(), AI_NUMERICHOST,
                                             AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP);
    if (!entry) return -1;
    int fd = ::socket(entry->ai_family, SOCK_STREAM, 0);
    if (fd >= 0 && ::connect(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// The accept thread is an engine thread, which runs only where the engine's heap stands.
struct ServerSocketListenerTest : Zunder::HeapTest {
    void SetUp() override { initHeap(); }
    void TearDown() override { registry.cancelAll(); }

    template <typename Done>
    bool deliverUntil(Done done) {
        for (auto limit = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < limit;) {
            player.deliver(registry);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    bool bindTo(net::ServerSocketListener& listener, const char* address) {
        const addrinfo* entry =
            addresses.resolve(address, "0", AI_NUMERICHOST, AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP);
        return entry && listener.bind(*entry);
    }

    nettest::QueueingPlayer player;
    Zunder::ASyncManager registry;
    net::AddrInfoList addresses;
};

TEST_F(ServerSocketListenerTest, EachAcceptedConnectionReachesTheOwnerOnTheMainThread) {
    for (const char* address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        RecordingOwner owner;
        auto* listener = new net::ServerSocketListener(registry, &player, &owner);
        ASSERT_TRUE(bindTo(*listener, address));
        const uint16_t port = listener->localPort();
        EXPECT_NE(port, 0) << "port 0 binds to one the system chose";
        EXPECT_EQ(listener->localAddressString(), address);
        ASSERT_TRUE(listener->startListening(0));

        const int first = connectTo(address, port), second = connectTo(address, port);
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        ASSERT_TRUE(deliverUntil([&] { return owner.accepted.size() == 2; }));
        ASSERT_EQ(::send(first, "ping", 4, 0), 4);
        char got[4] = {};
        EXPECT_EQ(::recv(owner.accepted[0], got, 4, MSG_WAITALL), 4);
        EXPECT_EQ(std::string(got, 4), "ping");

        listener->release();
        EXPECT_TRUE(deliverUntil([&] { return listener->idle(); }))
            << "the accept thread ends with the release";
        EXPECT_EQ(owner.ended, 0) << "a release is not the listener's own end";
        EXPECT_LT(connectTo(address, port), 0) << "nothing listens any more";
        ::close(first);
        ::close(second);
        registry.removeFinished(nullptr);
    }
}

// A socket that cannot listen reports it, and no accept thread is left retrying.
TEST_F(ServerSocketListenerTest, ASocketThatCannotListenReportsFailureAndStartsNoThread) {
    net::ListenSocket taken;
    const addrinfo* any =
        addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_TRUE(any && taken.bind(*any) && taken.listen(1));
    const std::string takenPort = std::to_string(taken.localPort());
    struct Case {
        const char* name;
        const char* port;
        int type, protocol;
        bool binds;
    };
    const Case cases[] = {
        {"a port already taken", takenPort.c_str(), SOCK_STREAM, IPPROTO_TCP, false},
        {"a datagram socket", "0", SOCK_DGRAM, IPPROTO_UDP, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        RecordingOwner owner;
        auto* listener = new DescriptorStarvedListener(registry, &player, &owner);
        net::AddrInfoList resolved;
        const addrinfo* entry =
            resolved.resolve("127.0.0.1", each.port, AI_NUMERICHOST, AF_INET, each.type, each.protocol);
        ASSERT_TRUE(entry);
        EXPECT_EQ(listener->bind(*entry), each.binds);
        EXPECT_FALSE(listener->startListening(0));
        EXPECT_TRUE(listener->idle());
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * net::ServerSocketListener::kRetryDelayMs));
        EXPECT_EQ(listener->attempts.load(), 0) << "no accept was tried";
        listener->release();
        registry.removeFinished(nullptr);
    }
}

TEST_F(ServerSocketListenerTest, AListenerThatGoesWhileOwnedTellsItsOwner) {
    RecordingOwner owner;
    auto* listener = new net::ServerSocketListener(registry, &player, &owner);
    ASSERT_TRUE(bindTo(*listener, "127.0.0.1"));
    listener->startListening(4);
    delete listener;
    EXPECT_EQ(owner.ended, 1);
}

TEST_F(ServerSocketListenerTest, ADescriptorThatArrivesAfterTheOwnerLetGoIsClosed) {
    RecordingOwner owner;
    auto* listener = new net::ServerSocketListener(registry, &player, &owner);
    ASSERT_TRUE(bindTo(*listener, "127.0.0.1"));
    listener->release();
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    listener->handleAccepted(pair[0]);
    EXPECT_TRUE(owner.accepted.empty());
    EXPECT_EQ(::fcntl(pair[0], F_GETFD), -1) << "the late descriptor was closed";
    ::close(pair[1]);
}

TEST_F(ServerSocketListenerTest, AFailingAcceptIsRetriedAtThePollIntervalNotAtOnce) {
    RecordingOwner owner;
    auto* listener = new DescriptorStarvedListener(registry, &player, &owner);
    ASSERT_TRUE(bindTo(*listener, "127.0.0.1"));
    const auto started = std::chrono::steady_clock::now();
    listener->startListening(0);
    std::this_thread::sleep_for(200ms);
    const int attempts = listener->attempts.load();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_GE(attempts, 2);
    EXPECT_LE(attempts, int(elapsed.count() / net::ServerSocketListener::kRetryDelayMs) + 2);
    listener->release();
    EXPECT_TRUE(deliverUntil([&] { return listener->idle(); }));
}

}  // namespace
