// The relay client against coturn, Debian's TURN server, which the fixture starts on
// free loopback ports with a configuration of its own in a temporary folder: UDP only,
// relayed addresses on loopback, and either no authentication or long-term credentials
// for one user whose password is drawn for the run (the configuration holds only the key
// derived from it, and nothing prints it). A reaches B only through its allocation: the
// session opens, a flow carries a few hundred kilobytes and an answer comes back, and
// both close. The tests skip when turnserver is not installed; the fixture ends the
// server it started whatever the outcome.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/TurnClient.h"
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerInstanceFixture.h"
#include "tests/net/RelayedPeerHost.h"

extern char** environ;

namespace net::p2p {
namespace {

std::optional<std::string> findTurnserver() {
    const char* path = std::getenv("PATH");
    std::string directories = std::string(path ? path : "") + ":/usr/bin:/usr/sbin";
    for (size_t at = 0; at <= directories.size();) {
        size_t end = directories.find(':', at);
        if (end == std::string::npos) end = directories.size();
        const std::string candidate = directories.substr(at, end - at) + "/turnserver";
        if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return std::nullopt;
}

std::string coturnHex(const uint8_t* bytes, size_t length) {
    DataBuffer text;
    text.appendHexOf(bytes, uint32_t(length));
    return std::string(reinterpret_cast<const char*>(text.bytes()), text.length());
}

// The first of `span` UDP ports in a row on 127.0.0.1 that nothing is bound to now; 0
// when none were found.
uint16_t freeLoopbackPorts(uint16_t span) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        uint16_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random) return 0;
        const uint16_t first = uint16_t(20000 + random % 40000);
        std::vector<int> held;
        bool free = true;
        for (uint16_t port = first; free && port < first + span; ++port) {
            const sockaddr_in address = loopback4(port);
            const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
            if (probe >= 0) held.push_back(probe);
            free =
                probe >= 0 && ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        }
        for (int fd : held) ::close(fd);
        if (free) return first;
    }
    return 0;
}

// One turnserver process on loopback; the destructor ends it and removes its folder.
class Coturn {
public:
    static constexpr const char* kRealm = "relay.test";
    static constexpr const char* kUser = "glimmerhop";

    ~Coturn() {
        stop();
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    // Starts the server, with long-term credentials when `authenticated`; false (with
    // `why`) when it could not be started or did not answer within five seconds.
    bool start(const std::string& program, bool authenticated, std::string& why) {
        uint8_t secret[16];
        if (::getrandom(secret, sizeof secret, 0) != sizeof secret) return fail(why, "no random password");
        m_password = coturnHex(secret, sizeof secret);
        char folder[] = "/tmp/coturn-test-XXXXXX";
        if (!::mkdtemp(folder)) return fail(why, "no temporary folder");
        m_folder = folder;
        m_port = freeLoopbackPorts(1);
        const uint16_t relayPorts = freeLoopbackPorts(32);
        if (!m_port || !relayPorts) return fail(why, "no free loopback ports");
        const std::string configuration = m_folder + "/turnserver.conf";
        {
            std::ofstream out(configuration);
            out << "listening-ip=127.0.0.1\nrelay-ip=127.0.0.1\n"
                << "listening-port=" << m_port << "\nmin-port=" << relayPorts
                << "\nmax-port=" << relayPorts + 31 << "\n"
                << "realm=" << kRealm << "\n"
                << "no-tcp\nno-tls\nno-dtls\nno-tcp-relay\nno-cli\nfingerprint\n"
                << "allow-loopback-peers\nno-multicast-peers\n"
                << "pidfile=" << m_folder << "/turnserver.pid\n"
                << "userdb=" << m_folder << "/turndb\n"
                << "log-file=" << m_folder << "/turn.log\nno-stdout-log\nsimple-log\n";
            if (authenticated)
                out << "lt-cred-mech\nuser=" << kUser << ":0x" << longTermKey(m_password) << "\n";
            else
                out << "no-auth\n";
            if (!out) return fail(why, "the configuration could not be written");
        }
        ::chmod(configuration.c_str(), 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> arguments = {const_cast<char*>("turnserver"), const_cast<char*>("-c"),
                                        const_cast<char*>(configuration.c_str()), nullptr};
        const int spawned =
            posix_spawn(&m_pid, program.c_str(), &actions, nullptr, arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_pid = -1;
            return fail(why, "turnserver could not be started");
        }
        return waitUntilAnswering(why);
    }

    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        for (int waited = 0; waited < 200; ++waited) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    uint16_t port() const { return m_port; }
    const std::string& password() const { return m_password; }
    // The last lines of the server's log (which never holds the password: the server is
    // given only its key), for a failure's message.
    std::string logTail() const {
        std::ifstream in(m_folder + "/turn.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::string tail;
        for (size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i)
            tail += lines[i] + "\n";
        return tail;
    }

private:
    // MD5 of "user:realm:password", as the server keeps a long-term credential.
    static std::string longTermKey(const std::string& password) {
        const std::string text = std::string(kUser) + ":" + kRealm + ":" + password;
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
        return coturnHex(digest, length);
    }

    static bool fail(std::string& why, const char* text) {
        why = text;
        return false;
    }

    // A STUN Binding request to the server until it answers.
    bool waitUntilAnswering(std::string& why) {
        LoopbackSocket probe(AF_INET);
        const sockaddr_in server = loopback4(m_port);
        const uint8_t binding[20] = {0, 1, 0, 0, 0x21, 0x12, 0xa4, 0x42, 1,  2,
                                     3, 4, 5, 6, 7,    8,    9,    10,   11, 12};
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return fail(why, "turnserver ended at once");
            }
            ::sendto(probe.fd, binding, sizeof binding, 0, reinterpret_cast<const sockaddr*>(&server),
                     sizeof server);
            pollfd ready{probe.fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) == 1) return true;
        }
        return fail(why, "turnserver did not answer within 5 s");
    }

    pid_t m_pid = -1;
    std::string m_folder;
    std::string m_password;
    uint16_t m_port = 0;
};

struct PeerCoturnRelay : PeerHeap {
    void SetUp() override {
        PeerHeap::SetUp();
        program = findTurnserver();
        if (!program) {
            GTEST_SKIP()
                << "turnserver (Debian's coturn) is not installed; scripts/install-deps.sh installs it";
        }
    }
    // Starts the server; a failure to start fails the test with the server's log.
    bool startServer(bool authenticated) {
        std::string why;
        if (server.start(*program, authenticated, why)) return true;
        ADD_FAILURE() << why << "\n" << server.logTail();
        return false;
    }
    std::optional<std::string> program;
    Coturn server;
};

// A relayed through the server towards B, which listens on its own loopback socket.
struct CoturnWorld : RelayedPair {
    explicit CoturnWorld(uint16_t serverPort) : RelayedPair(loopback4(serverPort)) { quietWaitMs = 10; }
    ~CoturnWorld() {
        // The allocation is given back before the client goes.
        a.client->close();
        settle();
    }
    bool withCredentials(const std::string& password) {
        const std::string user = Coturn::kUser;
        return a.client->setCredentials(reinterpret_cast<const uint8_t*>(user.data()), uint32_t(user.size()),
                                        reinterpret_cast<const uint8_t*>(password.data()),
                                        uint32_t(password.size()));
    }
};

TEST_F(PeerCoturnRelay, TheAllocationFollowsTheServersDemandForCredentials) {
    enum class Given { kNone, kRight, kWrong };
    struct Case {
        bool authenticated;
        Given given;
        bool allocates;
        bool authenticates;
    };
    for (auto [authenticated, given, allocates, authenticates] :
         {Case{false, Given::kNone, true, false}, Case{false, Given::kRight, true, false},
          Case{true, Given::kRight, true, true}, Case{true, Given::kNone, false, false},
          Case{true, Given::kWrong, false, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "authenticated " << authenticated << ", credentials " << int(given));
        Coturn relay;
        std::string why;
        ASSERT_TRUE(relay.start(*program, authenticated, why)) << why << "\n" << relay.logTail();
        CoturnWorld world(relay.port());
        if (given != Given::kNone) {
            ASSERT_TRUE(
                world.withCredentials(given == Given::kRight ? relay.password() : "not the password"));
        }
        ASSERT_TRUE(world.start());
        world.advanceUntil([&] { return world.a.client->isAllocated(); }, 2000);
        EXPECT_EQ(world.a.client->isAllocated(), allocates);
        EXPECT_EQ(world.a.client->isAuthenticating(), authenticates);
        if (allocates) {
            ASSERT_NE(world.a.client->relayedAddress(), nullptr);
            EXPECT_EQ(world.a.allocated, 1);
            continue;
        }
        // Refused: the allocation times out once and is reported failed.
        world.advance(TurnClient::kAllocationTimeout, 1000);
        EXPECT_FALSE(world.a.client->isAllocated());
        EXPECT_EQ(world.a.failed, 1);
        EXPECT_EQ(world.a.allocated, 0);
    }
}

TEST_F(PeerCoturnRelay, TwoInstancesOpenASessionCarryAFlowAndCloseThroughTheRelay) {
    ASSERT_TRUE(startServer(true));
    CoturnWorld world(server.port());
    ASSERT_TRUE(world.withCredentials(server.password()));
    ASSERT_TRUE(world.start());
    ASSERT_TRUE(world.advanceUntil([&] { return world.a.client->isAllocated(); }, 2000)) << server.logTail();
    // A's flow to B by B's peer ID at B's own address: every datagram goes through the
    // server, which passes them only under the permission the client installs for B.
    Adopted<SendFlow> flow(world.flowToB());
    ASSERT_NE(flow.get(), nullptr);
    ASSERT_TRUE(world.advanceUntil(
        [&] { return flow->session() && flow->session()->state() == RtmfpSession::kOpen; }, 10000));
    EXPECT_EQ(world.a.client->permissionCount(), 1u);

    const Bytes message = pattern(300000, 5);
    ASSERT_TRUE(flow->writeMessage(message.data(), uint32_t(message.size())));
    ASSERT_TRUE(world.advanceUntil([&] { return !world.receiver.messages.empty(); }, 60000));
    EXPECT_EQ(world.receiver.messages[0].bytes, message);

    // B saw A at the relayed address, and its answer goes back there through the server.
    RtmfpInstance& instanceOfB = *world.b.world.instance;
    Adopted<RtmfpSession> atB(
        retain(static_cast<RtmfpSession*>(instanceOfB.session(instanceOfB.nextSession(0)))));
    ASSERT_NE(atB.get(), nullptr);
    EXPECT_TRUE(PeerAddress::equal(&atB->peerAddress(), world.a.client->relayedAddress()));
    ASSERT_EQ(world.receiver.flows.size(), 1u);
    Adopted<SendFlow> reply(world.replyFromB(*atB.get(), *world.receiver.flows[0]));
    ASSERT_NE(reply.get(), nullptr);
    const Bytes answer = pattern(5000, 9);
    ASSERT_TRUE(reply->writeMessage(answer.data(), uint32_t(answer.size())));
    ASSERT_TRUE(world.advanceUntil([&] { return !world.sender.messages.empty(); }, 10000));
    EXPECT_EQ(world.sender.messages[0].bytes, answer);

    // Both flows close, then A closes its session: B hears the close through the server.
    reply->close();
    flow->close();
    world.advance(2000);
    EXPECT_EQ(world.receiver.closed.size(), 1u);
    flow->session()->close(RtmfpSession::kCloseLocal);
    EXPECT_TRUE(world.advanceUntil(
        [&] { return atB->state() == RtmfpSession::kRemoteClosed || atB->state() == RtmfpSession::kClosed; },
        30000));
}

}  // namespace
}  // namespace net::p2p
