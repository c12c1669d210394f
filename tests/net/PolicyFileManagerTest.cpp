// The policy file manager against a socket policy server on the loopback interface (IPv4 and
// IPv6, an ephemeral port given as the player's socket policy port) and an HTTP fetcher the
// test answers by hand. Every wait has a deadline; the manager's own time-outs run on the
// player's virtual clock.

#include "net/security/PolicyFileManager.h"
#include "net/security/VantorSecurity.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketConnection.h"
#include "net/sockets/SocketResolve.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/net/VirtualClockPlayer.h"

namespace {
namespace policy_manager_test {

using namespace std::chrono_literals;
using net::PolicyFileManager;
using net::UrlPolicyCheck;

using nettest::VirtualClockPlayer;

// The fetcher notes each URL and returns at once without an answer. A test plays the server by
// calling onHttpPolicyLoaded itself, so it decides when a file arrives, with what data, and
// whether its final URL differs from the one asked for.
class RecordingFetcher final : public net::HttpPolicyFetcher {
public:
    void fetch(const std::string& url) override { fetched.push_back(url); }
    std::vector<std::string> fetched;
};

constexpr const char* kRemoteMovie = "http://www.example.test/a/m.swf";

// Builds a policy with one grant. The arguments go in as they are, without XML escaping, so they
// must be plain text. The ports may be a single number such as 5000, a range such as 4000-6000, or
// * for every port.
std::string socketPolicy(const char* domain, const char* ports) {
    return std::string("<cross-domain-policy><allow-access-from domain=\"") + domain + "\" to-ports=\"" +
           ports + "\"/></cross-domain-policy>";
}

// A loopback port nothing listens on: one the system gave out and took back.
int closedPort() {
    net::AddrInfoList addresses;
    net::ListenSocket socket;
    const addrinfo* entry =
        addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Service "0" lets the system choose the port at bind. If that fails, the function gives port
    // 1 instead of an error, so callers get a number in either case.
    if (!entry || !socket.bind(*entry) || !socket.listen(1)) return 1;
    const int port = socket.localPort();
    socket.close();
    return port;
}

// The state shared by the tests: the socket registry, the player with its clock, the policy
// listener and the collected messages. Managers are locals of the test bodies, so they are
// destroyed before the members they refer to. GoogleTest makes a new fixture for each test but not
// for each row of a table, so the loops close the listener and clear the messages themselves.
struct PolicyFileManagerTest : Zunder::HeapTest {
    void SetUp() override {
        initHeap();
        // The movie has the same sandbox and URL as the requester in check(), so a file asked for
        // with loadPolicyFile and a check made later come from the same content.
        movie.sandboxType = coreplayer::SecurityContext::kRemote;
        movie.url = kRemoteMovie;
    }

    // A listener on `address`, or false where the machine has no such interface.
    bool listenOn(const char* address, int family) {
        // Service "0" asks for a port of the system's choice, so test runs side by side do not
        // fight over a fixed one. Tests read the number with listener.localPort() and hand it to
        // the manager as its policy port.
        const addrinfo* entry =
            addresses.resolve(address, "0", AI_NUMERICHOST, family, SOCK_STREAM, IPPROTO_TCP);
        return entry && listener.bind(*entry) && listener.listen(4);
    }

    // A second listener on 127.0.0.1, for a port other than the policy port.
    bool listenOnLoopback(net::ListenSocket& socket) {
        const addrinfo* entry =
            addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
        return entry && socket.bind(*entry) && socket.listen(4);
    }

    // Makes a check of remote content whose callback writes to the caller's variable by reference,
    // so that variable has to outlive any call of the callback. The optional has three states:
    // empty is undecided, true granted, false refused. EXPECT_FALSE(verdict) therefore asserts
    // that there is no decision yet; a refusal inside it would make that assertion fail. Refusals
    // are compared with std::optional<bool>(false).
    std::unique_ptr<UrlPolicyCheck> check(const std::string& target, std::optional<bool>& verdict) {
        auto made = std::make_unique<UrlPolicyCheck>();
        made->requesterUrl = kRemoteMovie;
        made->requesterSandbox = coreplayer::SecurityContext::kRemote;
        made->targetUrl = target;
        made->callback = [&verdict](bool allowed) { verdict = allowed; };
        return made;
    }

    // Pumps and polls until `done` holds; the bound only guards against a hang.
    template <typename Done>
    bool runUntil(PolicyFileManager& manager, Done done) {
        // The limit is real time and the loop leaves player.clockMs alone, so waiting here does
        // not bring a manager's time-out nearer. A test that wants one moves the clock itself.
        for (auto limit = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < limit;) {
            manager.pump();
            net::pollAllSockets(registry, &player, false);
            // The condition is asked after a pump and a poll, so it runs at least once, and again
            // each turn until it holds. Conditions may therefore do work of their own, as the
            // accept and receive steps of serveOn do.
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        // Running out of time gives false and not a failure, so callers have to assert the result.
        return false;
    }

    // Accepts the manager's connection, reads its request, answers with `answer` unless
    // none is given. Returns the peer (to close), or -1.
    int serve(PolicyFileManager& manager, std::optional<std::string> answer, std::string& request) {
        return serveOn(listener, manager, std::move(answer), request);
    }
    // Plays the policy server on the same thread that drives the manager. It must not block: the
    // manager makes progress only inside runUntil, so a plain accept or recv would wait for a
    // connection or bytes that nobody is left to send. Both steps therefore look with a zero poll
    // time-out and let runUntil turn in between.
    int serveOn(net::ListenSocket& on, PolicyFileManager& manager, std::optional<std::string> answer,
                std::string& request) {
        int peer = -1;
        if (!runUntil(manager, [&] {
                pollfd waiting{on.fd(), POLLIN, 0};
                // accept is called only when a connection is waiting. If it fails, peer stays
                // negative and the next turn tries again.
                if (::poll(&waiting, 1, 0) == 1) peer = on.accept();
                return peer >= 0;
            }))
            return -1;
        char buffer[64];
        // The request may arrive in pieces, so bytes are collected until its zero byte is there.
        // They are appended to request, which means a test that serves twice must clear the string
        // first or the second comparison sees both requests.
        const bool got = runUntil(manager, [&] {
            pollfd readable{peer, POLLIN, 0};
            if (::poll(&readable, 1, 0) != 1) return false;
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n > 0) request.append(buffer, size_t(n));
            // A closed connection or a receive error also ends the wait. The request then holds
            // whatever came before, and the peer is still returned, so a test has to compare the
            // request and not just look at the descriptor.
            return n <= 0 || request.find('\0') != std::string::npos;
        });
        // The extra byte is the terminator of c_str(): a policy of 80 characters goes out as 81
        // bytes. Without an answer nothing is sent and the connection stays open, which is how the
        // tests play a server that never answers.
        if (got && answer) ::send(peer, answer->c_str(), answer->size() + 1, 0);  // with its zero byte
        return peer;
    }

    // Every manager of these tests gets this registry and the player. pollAllSockets works through
    // the same pair, so a connection opened in pump() moves on at the next poll.
    Zunder::ASyncManager registry;
    // Tests move time by adding to clockMs, so a time-out of any length costs no real waiting and
    // its exact millisecond can be checked.
    VirtualClockPlayer player;
    net::AddrInfoList addresses;
    net::ListenSocket listener;
    // Filled by the reporter a test installs, in the order of the reports, so back() is the latest
    // one. Without setReporter it stays empty.
    std::vector<net::ConsoleMessage> messages;
    coreplayer::SecurityContext movie;  // the content that asks for policy files

    // Looks for the message at any position, for cases where other reports may follow it.
    bool reported(net::ConsoleId id) const {
        return std::any_of(messages.begin(), messages.end(),
                           [id](const net::ConsoleMessage& m) { return m.id == id; });
    }
};

// One round per kind of server answer. The manager connects to the policy port given to its
// constructor, while port 5000 of the target is what the to-ports list is matched against.
TEST_F(PolicyFileManagerTest, ASocketPolicyServerGrantsRefusesOrNeverAnswers) {
    struct Case {
        const char* name;
        const char* address;
        int family;
        std::optional<std::string> answer;
        bool allowed;
        net::ConsoleId lastMessage;
    };
    const Case cases[] = {
        {"granted over IPv4", "127.0.0.1", AF_INET, socketPolicy("*", "5000"), true,
         net::ConsoleId::RequestAllowedByPolicy},
        {"granted to the requester's host over IPv6", "::1", AF_INET6,
         socketPolicy("www.example.test", "4000-6000"), true, net::ConsoleId::RequestAllowedByPolicy},
        {"another port", "127.0.0.1", AF_INET, socketPolicy("*", "5001"), false,
         net::ConsoleId::RequestDeniedNoPolicy},
        {"another domain over IPv6", "::1", AF_INET6, socketPolicy("other.test", "*"), false,
         net::ConsoleId::RequestDeniedNoPolicy},
        {"not a policy file", "127.0.0.1", AF_INET, std::string("HTTP/1.0 400 Bad Request"), false,
         net::ConsoleId::RequestDeniedNoPolicy},
        {"never answers", "127.0.0.1", AF_INET, std::nullopt, false, net::ConsoleId::RequestDeniedNoPolicy},
    };
    for (const Case& c : cases) {
        // The listener is used for each row, on IPv4 or IPv6, so it has to be closed before it is
        // bound again.
        listener.close();
        if (!listenOn(c.address, c.family)) {
            // An address that cannot be listened on counts as a failure and not as a skip, but the
            // remaining rows still run.
            ADD_FAILURE() << c.name << ": no listener on " << c.address;
            continue;
        }
        messages.clear();
        PolicyFileManager manager(registry, &player, listener.localPort(), nullptr);
        manager.setReporter([this](const net::ConsoleMessage& message) { messages.push_back(message); });
        // An IPv6 address needs brackets in a URL so that its colons are told apart from the one
        // before the port: [::1]:5000.
        const std::string host = c.family == AF_INET6 ? std::string("[") + c.address + "]" : c.address;
        std::optional<bool> verdict;
        manager.evaluate(check("xmlsocket://" + host + ":5000", verdict));
        EXPECT_FALSE(verdict) << c.name << ": nothing is decided before the file came";

        std::string request;
        const int peer = serve(manager, c.answer, request);
        ASSERT_GE(peer, 0) << c.name;
        // The length is given because a string made from the literal alone would stop before the
        // zero byte. The request is 22 characters plus that byte, 23 in all.
        EXPECT_EQ(request, std::string("<policy-file-request/>", 23)) << c.name;
        if (!c.answer) {
            // Twenty turns with the clock standing still: a silent server alone must not lead to a
            // decision, however often the manager is pumped.
            for (int i = 0; i < 20; ++i) manager.pump(), net::pollAllSockets(registry, &player, false);
            EXPECT_FALSE(verdict) << c.name << ": still waiting before the time-out";
            // The clock stops one millisecond short of the limit, where the check must still wait.
            // The single millisecond added below makes the elapsed time equal to the limit, and
            // that has to be enough for the time-out.
            player.clockMs += PolicyFileManager::kSocketTimeoutMs - 1;
            manager.pump();
            EXPECT_FALSE(verdict) << c.name;
            player.clockMs += 1;
        }
        // A refusal can take more turns than a grant: when the policy port grants nothing, the
        // target port is asked for a file too before the check is decided.
        EXPECT_TRUE(runUntil(manager, [&] { return verdict.has_value(); })) << c.name;
        EXPECT_EQ(verdict, std::optional<bool>(c.allowed)) << c.name;
        ASSERT_FALSE(messages.empty()) << c.name;
        EXPECT_EQ(messages.back().id, c.lastMessage) << c.name;
        // The last message is the refusal, so the time-out is reported before it and is searched
        // for in the whole list.
        if (!c.answer) {
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const net::ConsoleMessage& m) {
                return m.id == net::ConsoleId::PolicyFileSocketTimeout;
            })) << c.name;
        }
        ::close(peer);
        // With the peer closed the manager must let go of its connection as well. It takes some
        // pumps and polls until it has noticed, hence the wait.
        EXPECT_TRUE(runUntil(manager, [&] { return manager.activeSockets() == 0; })) << c.name;
    }
}

// A requested socket file whose connection is still being made when the manager gives up
// on it, or shuts down: the time-out is reported as one (never as a missing file), and
// shutting down reports nothing.
TEST_F(PolicyFileManagerTest, AConnectionGivenUpOnWhileConnectingIsNotReportedAsAMissingFile) {
    // Both rounds reach the same point, a connection begun but not finished, and leave it in
    // different ways. The loop variable is also the expected value for the time-out message below.
    for (const bool timesOut : {true, false}) {
        SCOPED_TRACE(timesOut ? "timed out" : "shut down");
        listener.close();
        ASSERT_TRUE(listenOn("127.0.0.1", AF_INET));
        messages.clear();
        PolicyFileManager manager(registry, &player, listener.localPort(), nullptr);
        manager.setReporter([this](const net::ConsoleMessage& message) { messages.push_back(message); });
        // The requested URL names the manager's own policy port, so the request and the check
        // after it share one connection, which the count of active sockets confirms.
        manager.loadPolicyFile("xmlsocket://127.0.0.1:" + std::to_string(listener.localPort()), &movie, {});
        std::optional<bool> verdict;
        // The target port is closed on purpose. After the time-out the manager turns to it, and a
        // refused connection settles the check without the clock having to move again.
        manager.evaluate(check("xmlsocket://127.0.0.1:" + std::to_string(closedPort()), verdict));
        manager.pump();  // starts the connection; no poll lets it finish
        ASSERT_EQ(manager.activeSockets(), 1);
        if (timesOut) {
            // The whole time-out passes in one step and only pump() follows. A poll here could
            // complete the connection, and the case of giving up while still connecting would be
            // lost.
            player.clockMs += PolicyFileManager::kSocketTimeoutMs;
            manager.pump();
            EXPECT_FALSE(verdict) << "the target port itself is asked next";
            EXPECT_TRUE(runUntil(manager, [&] { return verdict.has_value(); }));
            EXPECT_EQ(verdict, std::optional<bool>(false));
        } else {
            // Shutting down leaves the check undecided: its callback is not called, not even with
            // a refusal.
            manager.shutdown();
            EXPECT_FALSE(verdict);
        }
        EXPECT_EQ(reported(net::ConsoleId::PolicyFileSocketTimeout), timesOut);
        EXPECT_FALSE(reported(net::ConsoleId::NoPolicyFile));
        registry.shutdownPlayer(&player);  // the given-up connection goes with the player
    }
}

// A second check of a host whose file is good is answered at once, without a new fetch.
TEST_F(PolicyFileManagerTest, AGoodSocketFileAnswersLaterChecksAtOnce) {
    ASSERT_TRUE(listenOn("127.0.0.1", AF_INET));
    PolicyFileManager manager(registry, &player, listener.localPort(), nullptr);
    std::optional<bool> first, second, third;
    manager.evaluate(check("xmlsocket://127.0.0.1:5000", first));
    // The second check asks for another port of the same host, so it waits for the same file. One
    // served connection answers both: the policy lists port 5000, which grants the first and not
    // the second.
    manager.evaluate(check("xmlsocket://127.0.0.1:5001", second));
    std::string request;
    const int peer = serve(manager, socketPolicy("*", "5000"), request);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(runUntil(manager, [&] { return first && second; }));
    EXPECT_EQ(first, std::optional<bool>(true));
    EXPECT_EQ(second, std::optional<bool>(false));
    // Nothing is pumped between this call and the comparison, so the callback must have run inside
    // evaluate().
    manager.evaluate(check("xmlsocket://127.0.0.1:5000", third));
    EXPECT_EQ(third, std::optional<bool>(true));
    ::close(peer);
}

// The refusal has to come from the size alone, so the file is one that would otherwise grant the
// request.
TEST_F(PolicyFileManagerTest, AnOversizedSocketFileIsRefused) {
    ASSERT_TRUE(listenOn("127.0.0.1", AF_INET));
    PolicyFileManager manager(registry, &player, listener.localPort(), nullptr);
    manager.setReporter([this](const net::ConsoleMessage& message) { messages.push_back(message); });
    std::optional<bool> verdict;
    manager.evaluate(check("xmlsocket://127.0.0.1:5000", verdict));
    std::string policy = socketPolicy("*", "5000");
    // As many blanks as the whole limit go in before the closing tag. The text stays well formed
    // and still grants port 5000, but together with the tags it is longer than the limit.
    policy.insert(policy.size() - std::strlen("</cross-domain-policy>"),
                  std::string(PolicyFileManager::kSocketFileLimit, ' '));
    std::string request;
    const int peer = serve(manager, policy, request);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(runUntil(manager, [&] { return verdict.has_value(); }));
    EXPECT_EQ(verdict, std::optional<bool>(false));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const net::ConsoleMessage& m) {
        return m.id == net::ConsoleId::PolicyFileTooBig;
    }));
    ::close(peer);
}

// A TLS socket target needs a file that came over TLS; none comes over plain TCP.
TEST_F(PolicyFileManagerTest, ATlsSocketTargetIsNeverGrantedByAPlainFetch) {
    ASSERT_TRUE(listenOn("127.0.0.1", AF_INET));
    PolicyFileManager manager(registry, &player, listener.localPort(), nullptr);
    std::optional<bool> verdict;
    // No server step follows. The check must come to its refusal without a connection to the
    // policy port being served.
    manager.evaluate(check("tlssocket://127.0.0.1:5000", verdict));
    ASSERT_TRUE(runUntil(manager, [&] { return verdict.has_value(); }));
    EXPECT_EQ(verdict, std::optional<bool>(false));
    // A connection that was made but not accepted would wait in the listener's queue and show up
    // as readable, so a poll result of 0 proves that none was tried.
    pollfd waiting{listener.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "nothing connected to the policy port";
}

// HTTP targets: the host's master file, fetched through the fetcher, answers later.
TEST_F(PolicyFileManagerTest, HttpMasterFilesAnswerThroughTheFetcher) {
    const std::string grantAll =
        "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>";
    struct Case {
        const char* name;
        bool success;
        std::string data;
        const char* headers;
        bool allowed;
    };
    // A missing Content-Type does not stand in the way of a grant, but image/png does. The last
    // row holds a granting policy filled with blanks beyond the HTTP limit, so only its size can
    // refuse it.
    const Case cases[] = {
        {"granted", true, grantAll, "Content-Type: text/x-cross-domain-policy\r\n", true},
        {"granted, no headers", true, grantAll, "", true},
        {"failed load", false, "", "", false},
        {"wrong content type", true, grantAll, "Content-Type: image/png\r\n", false},
        {"granting another domain", true,
         "<cross-domain-policy><allow-access-from domain=\"other.test\"/></cross-domain-policy>",
         "Content-Type: text/xml\r\n", false},
        {"over the size limit", true,
         "<cross-domain-policy><allow-access-from domain=\"*\"/>" +
             std::string(PolicyFileManager::kHttpFileLimit, ' ') + "</cross-domain-policy>",
         "Content-Type: text/xml\r\n", false},
    };
    for (const Case& c : cases) {
        RecordingFetcher fetcher;
        // The port is the socket policy port, which plays no part for HTTP targets; their files go
        // through the fetcher.
        PolicyFileManager manager(registry, &player, 843, &fetcher);
        std::optional<bool> verdict;
        manager.evaluate(check("http://data.example.test/feed/x.xml", verdict));
        EXPECT_FALSE(verdict) << c.name;
        // evaluate() only puts the check in the queue and pump() starts the fetch. The file asked
        // for is crossdomain.xml at the root of the host, although the target lies under /feed/.
        // The assertion below also makes the use of the first entry valid.
        manager.pump();
        ASSERT_EQ(fetcher.fetched, std::vector<std::string>{"http://data.example.test/crossdomain.xml"})
            << c.name;
        EXPECT_FALSE(verdict) << c.name << ": the fetch answers later, never inside the check";
        // The first argument is the URL that was asked for and the second the one the load ended
        // at; equal values mean no redirect. The waiting check is decided inside this call,
        // without another pump.
        manager.onHttpPolicyLoaded(fetcher.fetched[0], fetcher.fetched[0], c.success, c.data, c.headers);
        EXPECT_EQ(verdict, std::optional<bool>(c.allowed)) << c.name;
    }
}

// The requester's host is its server's, not the user information of its URL.
TEST_F(PolicyFileManagerTest, TheRequesterIsJudgedByItsServerHost) {
    RecordingFetcher fetcher;
    PolicyFileManager manager(registry, &player, 843, &fetcher);
    std::optional<bool> verdict;
    auto made = check("http://data.example.test/x.xml", verdict);
    made->requesterUrl = "http://www.example.test:x@evil.test/m.swf";
    manager.evaluate(std::move(made));
    manager.pump();
    ASSERT_EQ(fetcher.fetched.size(), 1u);
    manager.onHttpPolicyLoaded(
        fetcher.fetched[0], fetcher.fetched[0], true,
        "<cross-domain-policy><allow-access-from domain=\"www.example.test\"/></cross-domain-policy>",
        "Content-Type: text/xml\r\n");
    EXPECT_EQ(verdict, std::optional<bool>(false));
}

// The request check decides at once what needs no policy file and leaves the rest waiting.
TEST_F(PolicyFileManagerTest, RequestChecksDecideAtOnceOrWaitForTheMasterFile) {
    using coreplayer::SecurityContext;
    // The expected verdict right after the check is true for allowed, false for refused, and empty
    // when it has to wait. An empty one goes together with a URL in fetch.
    struct Case {
        int32_t sandbox;
        const char* requester;
        const char* target;
        std::optional<bool> now;  // none: waits for the fetch below
        const char* fetch;        // the master file fetched, or null
    };
    // The first row names its type so that the type of the list can be deduced; the others can
    // then be bare braces. A relative URL and a host that differs just in case count as the
    // requester's own, while https asked from http does not and needs a policy file. Remote
    // content is refused a file URL at once.
    for (const Case& c : {
             Case{SecurityContext::kApplication, "app:/m.swf", "http://data.test/x", true, nullptr},
             {SecurityContext::kLocalTrusted, "file:///m.swf", "http://data.test/x", true, nullptr},
             {SecurityContext::kRemote, "http://www.example.test/m.swf", "x.xml", true, nullptr},
             {SecurityContext::kRemote, "http://www.example.test/m.swf", "http://WWW.example.test/y", true,
              nullptr},
             // Judged by the server host of the URL, not its user information.
             {SecurityContext::kRemote, "http://127.0.0.1/m.swf", "http://[::1]:x@127.0.0.1/y", true,
              nullptr},
             // (The master file is asked of the authority as written.)
             {SecurityContext::kRemote, "http://[::1]/m.swf", "http://[::1]:x@127.0.0.1/y", std::nullopt,
              "http://[::1]:x@127.0.0.1/crossdomain.xml"},
             {SecurityContext::kRemote, "http://www.example.test/m.swf", "http://data.test/x", std::nullopt,
              "http://data.test/crossdomain.xml"},
             {SecurityContext::kRemote, "http://www.example.test/m.swf", "https://www.example.test/x",
              std::nullopt, "https://www.example.test/crossdomain.xml"},
             {SecurityContext::kRemote, "http://www.example.test/m.swf", "file:///etc/passwd", false,
              nullptr},
             {SecurityContext::kLocalWithNetwork, "file:///m.swf", "file:///etc/x", true, nullptr},
             {SecurityContext::kLocalWithNetwork, "file:///m.swf", "http://data.test/x", std::nullopt,
              "http://data.test/crossdomain.xml"},
         }) {
        RecordingFetcher fetcher;
        PolicyFileManager manager(registry, &player, 843, &fetcher);
        std::optional<bool> verdict;
        auto made = check(c.target, verdict);
        made->requesterUrl = c.requester;
        made->requesterSandbox = c.sandbox;
        // The check goes through VantorSecurity, which settles what it can and passes the rest to
        // the manager. Calling evaluate() directly would leave out that first part.
        net::VantorSecurity::checkRequest(std::move(made), manager);
        EXPECT_EQ(verdict, c.now) << c.requester << " -> " << c.target;
        // Pumped for the decided rows too: they must not have left a fetch behind in the queue.
        manager.pump();
        if (c.fetch)
            EXPECT_EQ(fetcher.fetched, std::vector<std::string>{c.fetch}) << c.target;
        else
            EXPECT_TRUE(fetcher.fetched.empty()) << c.target;
    }
}

// A socket file content asked for is fetched from its own port once the host's master file
// has come, and only when the master lets other files count.
TEST_F(PolicyFileManagerTest, ARequestedSocketFileComesAfterTheMasterFileAllowsIt) {
    // The master grants everyone, but only for port 1, and the check is for port 5000. So in
    // neither round can the master itself grant the check, and the verdict depends on whether the
    // requested file may count.
    const std::string masterOnly =
        "<cross-domain-policy><site-control permitted-cross-domain-policies=\"master-only\"/>"
        "<allow-access-from domain=\"*\" to-ports=\"1\"/></cross-domain-policy>";
    struct Case {
        const char* name;
        std::string master;
        bool allowed;
    };
    for (const Case& c : {Case{"the master grants another port", socketPolicy("*", "1"), true},
                          Case{"the master lets only itself count", masterOnly, false}}) {
        SCOPED_TRACE(c.name);
        listener.close();
        ASSERT_TRUE(listenOn("127.0.0.1", AF_INET));
        // The requested file has its own listener, so a connection to it can be told apart from
        // one to the policy port.
        net::ListenSocket requested;
        ASSERT_TRUE(listenOnLoopback(requested));
        messages.clear();
        PolicyFileManager manager(registry, &player, listener.localPort(), nullptr);
        manager.setReporter([this](const net::ConsoleMessage& message) { messages.push_back(message); });
        const std::string requestedUrl = "xmlsocket://127.0.0.1:" + std::to_string(requested.localPort());
        manager.loadPolicyFile(requestedUrl, &movie, {});
        manager.loadPolicyFile("xmlsocket://127.0.0.1:1", &movie,
                               {});  // a second request of the host is not kept
        std::optional<bool> verdict;
        manager.evaluate(check("xmlsocket://127.0.0.1:5000", verdict));
        std::string request;
        // The master is served first. The requested port is not asked until the master has said
        // whether other files count.
        const int masterPeer = serve(manager, c.master, request);
        ASSERT_GE(masterPeer, 0);
        // Served just in the round that allows it. In the other no connection comes, and serveOn
        // would wait until its time limit ran out.
        if (c.allowed) {
            request.clear();
            const int peer = serveOn(requested, manager, socketPolicy("*", "5000"), request);
            ASSERT_GE(peer, 0);
            EXPECT_EQ(request, std::string("<policy-file-request/>", 23));
            ::close(peer);
        }
        ASSERT_TRUE(runUntil(manager, [&] { return verdict.has_value(); }));
        EXPECT_EQ(verdict, std::optional<bool>(c.allowed));
        // Rejected means that the master did not let the file count. The same check of the other
        // requested URL gives no state at all, since that request was not kept.
        EXPECT_EQ(manager.fileState(requestedUrl),
                  c.allowed ? PolicyFileManager::FileState::Good : PolicyFileManager::FileState::Rejected);
        EXPECT_FALSE(manager.fileState("xmlsocket://127.0.0.1:1"));
        if (!c.allowed) {
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const net::ConsoleMessage& m) {
                return m.id == net::ConsoleId::MetaPolicyReject;
            }));
            pollfd waiting{requested.fd(), POLLIN, 0};
            EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "nothing connected to the requested port";
        }
        ::close(masterPeer);
    }
}

// A good file other than the master, while the host's meta-policy is unknown, waits for
// the master file and counts by what it says.
TEST_F(PolicyFileManagerTest, AFileOtherThanTheMasterCountsByWhatTheMasterSays) {
    const std::string grantAll =
        "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>";
    // This master carries only a rule about other files and grants no domain, so a grant in the
    // rows below has to come from the requested file.
    auto siteControl = [](const char* permitted) {
        return std::string("<cross-domain-policy><site-control permitted-cross-domain-policies=\"") +
               permitted + "\"/></cross-domain-policy>";
    };
    struct Case {
        const char* name;
        bool masterLoads;
        std::string master;
        const char* fileType;
        bool allowed;
    };
    // When the master loads, its word decides: master-only refuses even a file of the policy type.
    // When it fails to load, the file's own Content-Type decides, and text/xml is then not enough.
    const Case cases[] = {
        {"the master lets all count", true, siteControl("all"), "text/xml", true},
        {"the master lets only itself count", true, siteControl("master-only"), "text/x-cross-domain-policy",
         false},
        {"no master; a policy file's type", false, "", "text/x-cross-domain-policy", true},
        {"no master; another type", false, "", "text/xml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFetcher fetcher;
        PolicyFileManager manager(registry, &player, 843, &fetcher);
        const std::string fileUrl = "http://data.example.test/feed/policy.xml";
        const std::string master = "http://data.example.test/crossdomain.xml";
        manager.loadPolicyFile(fileUrl, &movie, {});
        // The same URL again must not lead to a second fetch. The list compared after the pump
        // holds it once.
        manager.loadPolicyFile(fileUrl, &movie, {});  // once is enough
        std::optional<bool> verdict;
        manager.evaluate(check("http://data.example.test/feed/x.xml", verdict));
        manager.pump();
        // The requested file is fetched first and on its own. The master is asked for once this
        // file has come and turned out good, because only then does its rule matter.
        ASSERT_EQ(fetcher.fetched, std::vector<std::string>{fileUrl});
        manager.onHttpPolicyLoaded(fileUrl, fileUrl, true, grantAll,
                                   std::string("Content-Type: ") + c.fileType);
        EXPECT_FALSE(verdict) << "the file waits for the master";
        // The data is already there, yet the state stays Fetching until the master is known.
        // Reading Fetching as "no bytes yet" would be wrong.
        EXPECT_EQ(manager.fileState(fileUrl), PolicyFileManager::FileState::Fetching);
        manager.pump();
        ASSERT_EQ(fetcher.fetched, (std::vector<std::string>{fileUrl, master}));
        // This one call settles two things: the state of the requested file and the check that
        // waited for it. No pump is needed in between.
        manager.onHttpPolicyLoaded(master, master, c.masterLoads, c.master,
                                   "Content-Type: text/x-cross-domain-policy\r\n");
        EXPECT_EQ(verdict, std::optional<bool>(c.allowed));
        EXPECT_EQ(manager.fileState(fileUrl),
                  c.allowed ? PolicyFileManager::FileState::Good : PolicyFileManager::FileState::Rejected);
    }
}

// A file that ends where another file already is grants nothing of its own.
TEST_F(PolicyFileManagerTest, AFileRedirectedToAnotherFilesUrlIsADuplicate) {
    RecordingFetcher fetcher;
    PolicyFileManager manager(registry, &player, 843, &fetcher);
    const std::string master = "http://data.example.test/crossdomain.xml";
    std::optional<bool> first, second;
    manager.evaluate(check("http://data.example.test/x.xml", first));
    manager.pump();
    // The master arrives and grants just other.test, so the first check is refused. From here on
    // the manager holds a file under the master's URL.
    manager.onHttpPolicyLoaded(
        master, master, true,
        "<cross-domain-policy><allow-access-from domain=\"other.test\"/></cross-domain-policy>",
        "Content-Type: text/x-cross-domain-policy\r\n");
    ASSERT_EQ(first, std::optional<bool>(false));
    const std::string alias = "http://data.example.test/alias.xml";
    manager.loadPolicyFile(alias, &movie, {});
    manager.evaluate(check("http://data.example.test/y.xml", second));
    // Of the two possible files only the alias is fetched. The master is already there and is not
    // loaded again.
    manager.pump();
    ASSERT_EQ(fetcher.fetched, (std::vector<std::string>{master, alias}));
    // The alias was asked for but the load ended at the master's URL. Its data would grant
    // everyone, and it must be ignored in favour of the master that came earlier, which refuses.
    manager.onHttpPolicyLoaded(alias, master, true,
                               "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>",
                               "Content-Type: text/x-cross-domain-policy\r\n");
    EXPECT_EQ(manager.fileState(alias), PolicyFileManager::FileState::Duplicate);
    EXPECT_EQ(second, std::optional<bool>(false)) << "the file already there decides";
}

// A check answered now never waits: undecided while the file that would decide is not
// there, then by the file.
TEST_F(PolicyFileManagerTest, ASynchronousCheckIsUndecidedUntilTheFileHasCome) {
    using net::VantorSecurity;
    RecordingFetcher fetcher;
    PolicyFileManager manager(registry, &player, 843, &fetcher);
    manager.setReporter([this](const net::ConsoleMessage& message) { messages.push_back(message); });
    // The synchronous checks below get a callback bound to this variable like any other check. It
    // has to be still empty at the end, since their result comes back as the return value.
    std::optional<bool> unused;
    const std::string target = "http://media.example.test/clips/a.flv";
    // The answer is a code and not a yes or no. It separates a file that is still needed, which
    // may lead to a grant later, from a file that is there and does not grant.
    EXPECT_EQ(VantorSecurity::checkRequestNow(check(target, unused), manager),
              net::kAccessPolicyFileRequired);
    manager.pump();
    EXPECT_TRUE(fetcher.fetched.empty()) << "a synchronous check fetches nothing";

    std::optional<bool> loadCheck;
    // Only this asynchronous check brings the file in. The synchronous ones use what it has
    // loaded.
    manager.evaluate(check(target, loadCheck));
    EXPECT_EQ(VantorSecurity::checkRequestNow(check(target, unused), manager), net::kAccessPolicyFileRequired)
        << "the master file is still loading";
    manager.pump();
    ASSERT_EQ(fetcher.fetched.size(), 1u);
    manager.onHttpPolicyLoaded(
        fetcher.fetched[0], fetcher.fetched[0], true,
        "<cross-domain-policy><allow-access-from domain=\"www.example.test\"/></cross-domain-policy>",
        "Content-Type: text/x-cross-domain-policy\r\n");
    EXPECT_EQ(loadCheck, std::optional<bool>(true));
    EXPECT_EQ(VantorSecurity::checkRequestNow(check(target, unused), manager), net::kAccessAllowed);
    auto other = check(target, unused);
    other->requesterUrl = "http://elsewhere.test/m.swf";
    // Cleared so that the last message is sure to belong to the check that follows.
    messages.clear();
    EXPECT_EQ(VantorSecurity::checkRequestNow(std::move(other), manager), net::kAccessNoPolicyFileGranted);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().id, net::ConsoleId::RequestDeniedNoPolicy);
    EXPECT_FALSE(unused) << "a synchronous check's own callback is never called";
}

TEST_F(PolicyFileManagerTest, ShutdownDropsWaitingChecksWithoutTheirCallbacks) {
    RecordingFetcher fetcher;
    PolicyFileManager manager(registry, &player, 843, &fetcher);
    std::optional<bool> verdict;
    manager.evaluate(check("http://data.example.test/x.xml", verdict));
    manager.pump();
    manager.shutdown();
    // The fetcher can deliver after the shutdown, because a fetch already begun still ends
    // somewhere. The manager must accept the late call and leave the dropped check alone.
    manager.onHttpPolicyLoaded(fetcher.fetched[0], fetcher.fetched[0], true, "", "");
    EXPECT_FALSE(verdict);
}

// Security.loadPolicyFile makes a file only of a URL the calling content may read.
TEST_F(PolicyFileManagerTest, LoadPolicyFilePassesTheCallersUrlCheck) {
    using coreplayer::SecurityContext;
    // Each row says whether the manager keeps an entry for the URL. Whether the file could be
    // loaded does not matter here, as nothing is pumped or answered.
    struct Case {
        const char* name;
        int32_t sandbox;
        const char* caller;
        int32_t networking;
        const char* url;
        bool made;
    };
    // The first two rows differ in the port alone, and the third has networking switched off for
    // the same caller. Of the local sandboxes, the one with network access may ask for the file
    // and the one with file access may not.
    const Case cases[] = {
        {"remote content, another host", SecurityContext::kRemote, kRemoteMovie,
         net::UrlAccessEnvironment::kNetworkingAll, "http://data.example.test/p.xml", true},
        {"a restricted port", SecurityContext::kRemote, kRemoteMovie,
         net::UrlAccessEnvironment::kNetworkingAll, "http://data.example.test:25/p.xml", false},
        {"networking off", SecurityContext::kRemote, kRemoteMovie, net::UrlAccessEnvironment::kNetworkingNone,
         "http://data.example.test/p.xml", false},
        {"local content without network", SecurityContext::kLocalWithFile, "file:///m.swf",
         net::UrlAccessEnvironment::kNetworkingAll, "http://data.example.test/p.xml", false},
        {"local content with network", SecurityContext::kLocalWithNetwork, "file:///m.swf",
         net::UrlAccessEnvironment::kNetworkingAll, "http://data.example.test/p.xml", true},
    };
    for (const Case& c : cases) {
        RecordingFetcher fetcher;
        PolicyFileManager manager(registry, &player, 843, &fetcher);
        SecurityContext caller;
        caller.sandboxType = c.sandbox;
        caller.url = c.caller;
        net::UrlAccessEnvironment environment;
        environment.networkingMode = c.networking;
        manager.loadPolicyFile(c.url, &caller, environment);
        // fileState() gives no value for a URL the manager made no file of. That is different from
        // a file that failed or was rejected, which has a state.
        EXPECT_EQ(manager.fileState(c.url).has_value(), c.made) << c.name;
    }
    PolicyFileManager manager(registry, &player, 843, nullptr);
    // Without a calling content there is nobody to judge the URL by, so the request is dropped
    // even though the URL itself is acceptable.
    manager.loadPolicyFile("http://data.example.test/p.xml", nullptr, {});
    EXPECT_FALSE(manager.fileState("http://data.example.test/p.xml")) << "no caller, no file";
}

// When the host's master grants nothing, the target port itself is asked for a file; a
// server there that never answers is given up on after the same time-out as the master.
TEST_F(PolicyFileManagerTest, TheTargetPortItselfIsAskedWhenTheMasterGrantsNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> answer;  // none: never answers
        bool allowed;
    };
    // The grant uses * for the ports because the target port is chosen by the system later and is
    // not known when the table is written.
    for (const Case& c : {Case{"grants", socketPolicy("*", "*"), true},
                          Case{"grants another domain", socketPolicy("other.test", "*"), false},
                          Case{"never answers", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        listener.close();
        ASSERT_TRUE(listenOn("127.0.0.1", AF_INET));
        net::ListenSocket targetPort;
        ASSERT_TRUE(listenOnLoopback(targetPort));
        messages.clear();
        PolicyFileManager manager(registry, &player, listener.localPort(), nullptr);
        manager.setReporter([this](const net::ConsoleMessage& message) { messages.push_back(message); });
        const std::string target = "xmlsocket://127.0.0.1:" + std::to_string(targetPort.localPort());
        std::optional<bool> verdict;
        manager.evaluate(check(target, verdict));
        std::string request;
        // The master answers properly but grants port 1 only, which is not the target's port. It
        // therefore neither grants the check nor runs into a time-out of its own.
        const int masterPeer = serve(manager, socketPolicy("*", "1"), request);
        ASSERT_GE(masterPeer, 0);
        request.clear();
        // That a connection arrives on this listener shows that the manager went on to the target
        // port, with the same request as for the master.
        const int peer = serveOn(targetPort, manager, c.answer, request);
        ASSERT_GE(peer, 0);
        EXPECT_EQ(request, std::string("<policy-file-request/>", 23));
        if (!c.answer) {
            for (int i = 0; i < 20; ++i) manager.pump(), net::pollAllSockets(registry, &player, false);
            EXPECT_FALSE(verdict) << "still waiting before the time-out";
            // The clock has not moved before this, so the full time-out is added at once. It hits
            // the connection to the target port, since the master was served already.
            player.clockMs += PolicyFileManager::kSocketTimeoutMs;
        }
        ASSERT_TRUE(runUntil(manager, [&] { return verdict.has_value(); }));
        EXPECT_EQ(verdict, std::optional<bool>(c.allowed));
        // The message is expected in the silent round alone. A policy that came and does not grant
        // must not be reported as a time-out.
        EXPECT_EQ(reported(net::ConsoleId::PolicyFileSocketTimeout), !c.answer);
        ::close(peer);
        ::close(masterPeer);
        // Both peers are closed by now, so neither the master's connection nor the target's may
        // stay in the manager's count.
        EXPECT_TRUE(runUntil(manager, [&] { return manager.activeSockets() == 0; }));
    }
}

// A file content asked for on a port whose server never answers is bounded as well.
TEST_F(PolicyFileManagerTest, ARequestedSocketFileThatNeverComesTimesOut) {
    ASSERT_TRUE(listenOn("127.0.0.1", AF_INET));
    net::ListenSocket requested;
    const addrinfo* entry =
        addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_TRUE(entry && requested.bind(*entry) && requested.listen(4));
    PolicyFileManager manager(registry, &player, listener.localPort(), nullptr);
    manager.setReporter([this](const net::ConsoleMessage& message) { messages.push_back(message); });
    const std::string requestedUrl = "xmlsocket://127.0.0.1:" + std::to_string(requested.localPort());
    manager.loadPolicyFile(requestedUrl, &movie, {});
    std::optional<bool> verdict;
    // A closed target port keeps the last step short: once the requested file has timed out, the
    // target is asked and refuses the connection, and no further time-out is needed.
    manager.evaluate(check("xmlsocket://127.0.0.1:" + std::to_string(closedPort()), verdict));
    std::string request;
    // This master names no rule for other files and grants port 1 alone, so the manager goes on to
    // the requested file and the check remains open.
    const int masterPeer = serve(manager, socketPolicy("*", "1"), request);
    ASSERT_GE(masterPeer, 0);
    request.clear();
    const int peer = serveOn(requested, manager, std::nullopt, request);
    ASSERT_GE(peer, 0);
    for (int i = 0; i < 20; ++i) manager.pump(), net::pollAllSockets(registry, &player, false);
    EXPECT_FALSE(verdict);
    player.clockMs += PolicyFileManager::kSocketTimeoutMs;
    ASSERT_TRUE(runUntil(manager, [&] { return verdict.has_value(); }));
    EXPECT_EQ(verdict, std::optional<bool>(false));
    // Failed stands for a file that did not come, in contrast to Rejected, which is the state of a
    // file the master does not let count.
    EXPECT_EQ(manager.fileState(requestedUrl), PolicyFileManager::FileState::Failed);
    EXPECT_TRUE(reported(net::ConsoleId::PolicyFileSocketTimeout));
    ::close(peer);
    ::close(masterPeer);
}

// A host no policy socket ever reached has no address: its socket checks are refused as
// unavailable. Once reached, checks of another address are not governed by its files.
TEST_F(PolicyFileManagerTest, SocketChecksGoByTheAddressTheirHostWasReachedAt) {
    {
        // The policy port and the target port are both closed, so no connection to localhost
        // succeeds and the manager does not learn an address for the name. The block ends this
        // manager before the second part begins with a new one.
        PolicyFileManager manager(registry, &player, uint32_t(closedPort()), nullptr);
        manager.setReporter([this](const net::ConsoleMessage& message) { messages.push_back(message); });
        std::optional<bool> verdict;
        manager.evaluate(check("xmlsocket://localhost:" + std::to_string(closedPort()), verdict));
        ASSERT_TRUE(runUntil(manager, [&] { return verdict.has_value(); }));
        EXPECT_EQ(verdict, std::optional<bool>(false));
        ASSERT_FALSE(messages.empty());
        // The refusal has its own message here. A host that was reached but granted nothing is
        // reported as RequestDeniedNoPolicy.
        EXPECT_EQ(messages.back().id, net::ConsoleId::SocketUnavailable);
    }
    ASSERT_TRUE(listenOn("127.0.0.1", AF_INET));
    PolicyFileManager manager(registry, &player, listener.localPort(), nullptr);
    std::optional<bool> first, other;
    manager.evaluate(check("xmlsocket://127.0.0.1:5000", first));
    std::string request;
    const int peer = serve(manager, socketPolicy("*", "5000"), request);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(runUntil(manager, [&] { return first.has_value(); }));
    EXPECT_EQ(first, std::optional<bool>(true));
    // A check whose caller found its host at another address: the file of 127.0.0.1 does
    // not answer it; a master file is asked of that address instead.
    auto elsewhere = check("xmlsocket://127.0.0.1:5000", other);
    net::IPAddress address;
    ASSERT_TRUE(address.parse("127.0.0.2", net::IPAddress::Brackets::Required));
    // Same URL as the first check, which now has a good file, but with an address of its own.
    // Without this line the check would be answered at once by the file of 127.0.0.1.
    elsewhere->address = address;
    manager.evaluate(std::move(elsewhere));
    EXPECT_FALSE(other) << "not answered by the file of 127.0.0.1";
    ::close(peer);
}

// Where a socket check's address came from: the first check of a host gets the address its
// policy socket reached; a later one the host's known address; a check of a connect tried
// again takes no known address and waits for a policy socket of its own, whose address it
// then has.
TEST_F(PolicyFileManagerTest, ASocketCheckSettlesOnAnAddressAndSaysWhereItCameFrom) {
    ASSERT_TRUE(listenOn("127.0.0.1", AF_INET));
    PolicyFileManager manager(registry, &player, listener.localPort(), nullptr);
    net::IPAddress loopback;
    ASSERT_TRUE(loopback.parse("127.0.0.1", net::IPAddress::Brackets::NotAllowed));
    // Starts a check for localhost and returns the record in which the manager notes the address
    // it settled on. The check itself is moved into the manager and cannot be read afterwards, so
    // the shared pointer is copied before that.
    auto settled = [&](std::optional<bool>& verdict, uint32_t state = UrlPolicyCheck::kNoAddress) {
        auto made = check("xmlsocket://localhost:5000", verdict);
        made->addressState = state;
        made->settledAddress = std::make_shared<UrlPolicyCheck::SettledAddress>();
        auto record = made->settledAddress;
        manager.evaluate(std::move(made));
        return record;
    };
    std::optional<bool> first, second, retried;
    // The target is a name and no address is known for it yet. The address can therefore come only
    // from the connection to the policy listener, which is bound to 127.0.0.1.
    const auto firstAddress = settled(first);
    std::string request;
    int peer = serve(manager, socketPolicy("*", "5000"), request);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(runUntil(manager, [&] { return first.has_value(); }));
    EXPECT_EQ(first, std::optional<bool>(true));
    EXPECT_EQ(firstAddress->address, std::optional<net::IPAddress>(loopback));
    EXPECT_EQ(firstAddress->addressState, UrlPolicyCheck::kFromPolicySocket);

    // No server step follows: the good file answers at once. The address is the same as before,
    // but its state now says that it was known for the host already.
    const auto secondAddress = settled(second);
    EXPECT_EQ(second, std::optional<bool>(true)) << "answered at once";
    EXPECT_EQ(secondAddress->address, std::optional<net::IPAddress>(loopback));
    EXPECT_EQ(secondAddress->addressState, UrlPolicyCheck::kFromTargetDomain);
    ::close(peer);

    // The file for localhost is good and its address known, yet this state makes the check use
    // neither. The second call of serve() below succeeds only if the manager really opens a new
    // connection.
    const auto retriedAddress = settled(retried, UrlPolicyCheck::kResolving);
    EXPECT_FALSE(retried) << "waits for a policy socket of its own";
    request.clear();
    peer = serve(manager, socketPolicy("*", "5000"), request);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(runUntil(manager, [&] { return retried.has_value(); }));
    EXPECT_EQ(retried, std::optional<bool>(true));
    // The origin is the policy socket again, as for the first check, although the address itself
    // has not changed. Comparing addresses alone would not show that a new connection was made.
    EXPECT_EQ(retriedAddress->addressState, UrlPolicyCheck::kFromPolicySocket);
    EXPECT_EQ(retriedAddress->address, std::optional<net::IPAddress>(loopback));
    ::close(peer);
}

}  // namespace policy_manager_test
}  // namespace
