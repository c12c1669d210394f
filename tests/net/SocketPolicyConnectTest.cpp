// A content socket's connect behind its access check, decided by the security rules and a
// socket policy server on the loopback interface (an ephemeral port given as the policy
// port). Every wait has a deadline.

#include "net/sockets/SocketPolicyConnect.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "net/security/PolicyFileManager.h"
#include "net/security/VantorSecurity.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketConnection.h"
#include "net/sockets/SocketResolve.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/VirtualClockPlayer.h"

namespace {
namespace socket_policy_connect_test {

using namespace std::chrono_literals;
using coreplayer::SecurityContext;

TEST(SocketPolicyTargetTest, TheCheckedUrlHasTheCanonicalHostAndTheTextTheGivenOne) {
    struct Case {
        const char* host;
        bool secure;
        const char* policyUrl;
        const char* targetText;
    };
    const Case cases[] = {
        {"www.example.test", false, "xmlsocket://www.example.test:5000", "www.example.test:5000"},
        {"127.0.0.1", false, "xmlsocket://127.0.0.1:5000", "127.0.0.1:5000"},
        {"::1", false, "xmlsocket://[::1]:5000", "::1:5000"},
        {"[0:0:0:0:0:0:0:1]", false, "xmlsocket://[::1]:5000", "[0:0:0:0:0:0:0:1]:5000"},
        {"www.example.test", true, "tlssocket://www.example.test:5000", "www.example.test:5000"},
    };
    for (const Case& each : cases) {
        const net::SocketPolicyTarget target = net::socketPolicyTarget(each.host, 5000, each.secure);
        EXPECT_EQ(target.policyUrl, each.policyUrl) << each.host;
        EXPECT_EQ(target.targetText, each.targetText) << each.host;
    }
}

class CheckedConnection final : public net::SocketConnection {
public:
    using SocketConnection::SocketConnection;
    void onConnect(bool failed) override { (failed ? failures : successes)++; }
    void onData(bool, const uint8_t*, uint32_t) override {}
    int successes = 0, failures = 0;
};

// Answers each policy request on its listener with `policy` and a zero byte.
class PolicyServer {
public:
    explicit PolicyServer(net::ListenSocket& listener, std::string policy)
        : m_thread([this, &listener, policy] {
              for (auto end = std::chrono::steady_clock::now() + 20s;
                   !m_stop && std::chrono::steady_clock::now() < end;) {
                  pollfd waiting{listener.fd(), POLLIN, 0};
                  if (::poll(&waiting, 1, 20) != 1) continue;
                  const int peer = listener.accept();
                  if (peer < 0) continue;
                  ++requests;
                  std::string request;
                  char buffer[64];
                  pollfd readable{peer, POLLIN, 0};
                  while (request.find('\0') == std::string::npos && ::poll(&readable, 1, 5000) == 1) {
                      const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
                      if (got <= 0) break;
                      request.append(buffer, size_t(got));
                  }
                  ::send(peer, policy.c_str(), policy.size() + 1, MSG_NOSIGNAL);
                  ::close(peer);
              }
          }) {}
    ~PolicyServer() {
        m_stop = true;
        m_thread.join();
    }
    std::atomic<int> requests{0};

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string socketPolicy(int port) {
    return "<cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"" + std::to_string(port) +
           "\"/></cross-domain-policy>";
}

// The connect thread is an engine thread, which runs only where the engine's heap stands.
struct SocketPolicyConnectTest : Zunder::HeapTest {
    void SetUp() override {
        initHeap();
        ASSERT_TRUE(listenOn(policyListener) && listenOn(targetListener));
    }
    void TearDown() override { registry.cancelAll(); }

    bool listenOn(net::ListenSocket& listener) {
        const addrinfo* entry =
            addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
        return entry && listener.bind(*entry) && listener.listen(4);
    }

    template <typename Done>
    bool runUntil(net::PolicyFileManager& manager, Done done) {
        for (auto limit = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < limit;) {
            manager.pump();
            net::pollAllSockets(registry, &player, false);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    net::SocketConnectRequest request(int32_t sandbox) {
        return {"http://www.example.test/m.swf",
                sandbox,
                "127.0.0.1",
                targetListener.localPort(),
                false,
                false,
                {}};
    }

    nettest::VirtualClockPlayer player;
    Zunder::ASyncManager registry;
    net::AddrInfoList addresses;
    net::ListenSocket policyListener, targetListener;
};

TEST_F(SocketPolicyConnectTest, TheConnectWaitsForTheVerdictOfTheRulesAndThePolicyFile) {
    struct Case {
        const char* name;
        int32_t sandbox;
        int grantedPortOffset;  // from the target's port
        bool allowed;
        int policyRequests;
    };
    const Case cases[] = {
        {"remote content granted its port", SecurityContext::kRemote, 0, true, 1},
        {"remote content granted another port", SecurityContext::kRemote, 1, false, 1},
        {"application content needs no file", SecurityContext::kApplication, 1, true, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        PolicyServer server(policyListener,
                            socketPolicy(targetListener.localPort() + each.grantedPortOffset));
        net::PolicyFileManager manager(registry, &player, policyListener.localPort(), nullptr);
        auto* connection = new CheckedConnection(registry, &player, 40);
        int refusals = 0;
        net::connectAfterPolicyCheck(
            *connection, registry, request(each.sandbox),
            [&](std::unique_ptr<net::UrlPolicyCheck> check) {
                net::VantorSecurity::checkRequest(std::move(check), manager);
            },
            [&] { ++refusals; });
        if (each.policyRequests > 0) {
            EXPECT_EQ(connection->state(), net::SocketConnection::Closed)
                << "nothing connects before the file came";
        }
        if (each.allowed) {
            EXPECT_TRUE(runUntil(manager, [&] { return connection->successes == 1; }));
            pollfd waiting{targetListener.fd(), POLLIN, 0};
            ASSERT_EQ(::poll(&waiting, 1, 5000), 1);
            ::close(targetListener.accept());
            connection->setState(net::SocketConnection::Closed, true);
        } else {
            // The target port itself is asked for a file next; it closes without one.
            std::string asked;
            EXPECT_TRUE(runUntil(manager, [&] {
                pollfd pending{targetListener.fd(), POLLIN, 0};
                if (::poll(&pending, 1, 0) == 1) {
                    const int peer = targetListener.accept();
                    char buffer[64];
                    pollfd readable{peer, POLLIN, 0};
                    if (::poll(&readable, 1, 5000) == 1) {
                        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
                        if (n > 0) asked.append(buffer, size_t(n));
                    }
                    ::close(peer);
                }
                return refusals == 1;
            }));
            EXPECT_EQ(asked, std::string("<policy-file-request/>", 23));
            EXPECT_EQ(connection->state(), net::SocketConnection::Closed);
            pollfd waiting{targetListener.fd(), POLLIN, 0};
            EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "a refused socket never reaches the target";
            connection->cancel();
        }
        EXPECT_EQ(server.requests.load(), each.policyRequests);
        EXPECT_EQ(connection->failures, 0);
    }
}

TEST_F(SocketPolicyConnectTest, AVerdictForAConnectionClosedMeanwhileDoesNothing) {
    std::function<void(bool)> verdict;
    auto* connection = new CheckedConnection(registry, &player, 40);
    int refusals = 0;
    net::connectAfterPolicyCheck(
        *connection, registry, request(SecurityContext::kRemote),
        [&](std::unique_ptr<net::UrlPolicyCheck> check) {
            EXPECT_EQ(check->targetUrl,
                      "xmlsocket://127.0.0.1:" + std::to_string(targetListener.localPort()));
            EXPECT_TRUE(check->wantsData);
            EXPECT_FALSE(check->requiresTls);
            verdict = std::move(check->callback);
        },
        [&] { ++refusals; });
    ASSERT_TRUE(verdict);
    connection->cancel();
    verdict(true);
    verdict(false);
    EXPECT_EQ(connection->state(), net::SocketConnection::Closed);
    EXPECT_EQ(refusals, 0);
    pollfd waiting{targetListener.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 50), 0);
}

}  // namespace socket_policy_connect_test
}  // namespace
