// Reads across domains through the player's own access decisions and policy files: content
// of http://127.0.0.1 reads a movie from http://[::1] (another domain) with the policy
// check of a data read. The policy file of [::1] decides, loaded over the platform's
// stream by the player's fetcher and pumped by the player's network step. Every wait has
// a deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "display/swf/ScriptPlayer.h"
#include "host/foundation/RunLoop.h"
#include "ios/shell/player/CTPlayer.h"
#include "net/security/ConsoleMessage.h"
#include "net/security/PolicyFileManager.h"
#include "net/url/URLStreamLoader.h"
#include "player/core/PlayerEntry.h"
#include "tests/ios/CTPlayerWorld.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tools/swf/MovieWriter.h"

namespace ios::testing {
namespace {

using net::ConsoleId;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;

constexpr const char* kPolicyType = "Content-Type: text/x-cross-domain-policy\r\n";

std::string movieBytes() {
    swfwriter::MovieDescription description;
    description.frameSize = {0, 100 * 20, 0, 100 * 20};
    description.frames.push_back({});
    const std::vector<uint8_t> movie = swfwriter::writeMovie(description);
    return std::string(movie.begin(), movie.end());
}

// What the servers' threads and the test share.
template <typename T>
class Shared {
public:
    void set(T value) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_value = std::move(value);
    }
    T get() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_value;
    }
    template <typename Change>
    void change(Change change) {
        std::lock_guard<std::mutex> hold(m_lock);
        change(m_value);
    }

private:
    mutable std::mutex m_lock;
    T m_value{};
};

std::string policyFor(const std::string& domain) {
    return "<?xml version=\"1.0\"?><cross-domain-policy><allow-access-from domain=\"" + domain +
           "\"/></cross-domain-policy>";
}

// How the other domain answers for its policy file, and what the read then comes to.
struct PolicyCase {
    const char* name;
    // The answer to "/crossdomain.xml"; empty gives a 404.
    std::string policyAnswer;
    bool allowed;
    // A console message the outcome is reported with.
    ConsoleId message;
};

class CrossDomainLoadTest : public CTPlayerWorld {
protected:
    void SetUp() override {
        CTPlayerWorld::SetUp();
        installBundle({});
    }
    // A fresh player (policy files are kept for a player's life) whose console messages
    // the test hears.
    void freshPlayer() {
        player = makePlayer();
        messages.clear();
        net::PolicyFileManager* manager = player->policyFileManager();
        ASSERT_NE(manager, nullptr);
        manager->setReporter([this](const net::ConsoleMessage& message) { messages.push_back(message); });
    }
    // Loads `url` into level 0 as remote content of `requesterUrl` reading data would.
    net::URLStreamLoader* read(const std::string& requesterUrl, const std::string& url) {
        auto origin = std::make_unique<coreplayer::RequestOrigin>();
        requester.sandboxType = coreplayer::SecurityContext::kRemote;
        requester.url = requesterUrl;
        origin->context = &requester;
        origin->kind = 1;
        net::URLStreamLoader* loader = nullptr;
        coreplayer::enterPlayer(*player, [&] { loader = player->loadMovie(url, origin); });
        return loader;
    }
    // Turns the main run loop, with the player's network step between turns, until `done`
    // or ten seconds have gone by.
    bool runUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            coreplayer::enterPlayer(*player, [&] { player->doNetworkStep(); });
            host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.005);
        }
        return done();
    }
    bool reported(ConsoleId id) const {
        return std::any_of(messages.begin(), messages.end(),
                           [id](const net::ConsoleMessage& message) { return message.id == id; });
    }
    // Reads the movie of `dataServer` for content of `requesterUrl`, through `path`; true
    // when the data reached the movie, false when the load failed without it.
    bool readsTheMovie(const LoopbackServer& dataServer, const std::string& requesterUrl,
                       const std::string& url) {
        net::URLStreamLoader* loader = read(requesterUrl, url);
        EXPECT_NE(loader, nullptr);
        if (!loader) return false;
        coreplayer::ScriptPlayer* root = player->rootMovie;
        EXPECT_TRUE(runUntil([&] { return loader->finished(); })) << dataServer.url("/");
        EXPECT_TRUE(root->loadDone);
        EXPECT_EQ(root->isFileComplete(), loader->dataLength() > 0);
        return root->isFileComplete();
    }

    CTPlayer* player = nullptr;
    coreplayer::SecurityContext requester;
    std::vector<net::ConsoleMessage> messages;
};

TEST_F(CrossDomainLoadTest, TheOtherDomainsPolicyFileDecidesARead) {
    const std::string movie = movieBytes();
    LoopbackServer own(
        false, [](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(404, "", "")); });
    ASSERT_TRUE(own.listening());
    const std::string requesterUrl = own.url("/movie.swf");
    const std::vector<PolicyCase> cases = {
        {"no policy file", "", false, ConsoleId::RequestDeniedNoPolicy},
        {"a file naming the reader's host", answer(200, kPolicyType, policyFor("127.0.0.1")), true,
         ConsoleId::RequestAllowedByPolicy},
        {"a file naming every domain", answer(200, kPolicyType, policyFor("*")), true,
         ConsoleId::RequestAllowedByPolicy},
        {"a file naming another domain", answer(200, kPolicyType, policyFor("www.example.test")), false,
         ConsoleId::RequestDeniedNoPolicy},
        {"a file of a binary type", answer(200, "Content-Type: application/octet-stream\r\n", policyFor("*")),
         false, ConsoleId::BadPolicyFileType},
        {"a file without a type", answer(200, "", policyFor("*")), false, ConsoleId::NoPolicyFileType},
        {"a meta-policy of none for this response",
         answer(200, std::string(kPolicyType) + "X-Permitted-Cross-Domain-Policies: none-this-response\r\n",
                policyFor("*")),
         false, ConsoleId::PolicyFileNoneThisResponse},
        {"a master-only meta-policy",
         answer(200, std::string(kPolicyType) + "X-Permitted-Cross-Domain-Policies: master-only\r\n",
                policyFor("127.0.0.1")),
         true, ConsoleId::RequestAllowedByPolicy},
        {"a file that is no policy", answer(200, kPolicyType, "<html>not a policy</html>"), false,
         ConsoleId::BadPolicyFile},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Shared<std::vector<std::string>> asked;
        LoopbackServer other(true, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
            asked.change([&](std::vector<std::string>& paths) { paths.push_back(request.path); });
            if (request.path == "/crossdomain.xml")
                write(c.policyAnswer.empty() ? answer(404, "", "") : c.policyAnswer);
            else
                write(answer(200, "", movie));
        });
        if (!other.listening()) GTEST_SKIP() << "no IPv6 loopback here";
        freshPlayer();
        EXPECT_EQ(readsTheMovie(other, requesterUrl, other.url("/data.swf")), c.allowed);
        EXPECT_TRUE(reported(c.message));
        EXPECT_TRUE(reported(ConsoleId::PolicyReasonData));
        const std::vector<std::string> paths = asked.get();
        ASSERT_GE(paths.size(), 2u);
        EXPECT_EQ(paths[0], "/data.swf");
        EXPECT_EQ(paths[1], "/crossdomain.xml");
    }
}

// The same domain needs no policy file: nothing but the data is asked for.
TEST_F(CrossDomainLoadTest, AReadOfTheReadersOwnDomainAsksForNoPolicyFile) {
    const std::string movie = movieBytes();
    Shared<std::vector<std::string>> asked;
    LoopbackServer own(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        asked.change([&](std::vector<std::string>& paths) { paths.push_back(request.path); });
        write(answer(200, "", movie));
    });
    ASSERT_TRUE(own.listening());
    freshPlayer();
    EXPECT_TRUE(readsTheMovie(own, own.url("/movie.swf"), own.url("/data.swf")));
    EXPECT_EQ(asked.get(), std::vector<std::string>{"/data.swf"});
    EXPECT_TRUE(messages.empty());
}

// A redirect from the reader's own host to the other: the final URL is the one the policy
// files judge. A policy file redirected to another domain is refused.
TEST_F(CrossDomainLoadTest, RedirectsToTheOtherDomainAreJudgedWhereTheyEnd) {
    const std::string movie = movieBytes();
    Shared<std::string> otherPolicy, otherOrigin;
    LoopbackServer own(false, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        if (request.path == "/go")
            write(answer(302, "Location: " + otherOrigin.get() + "/data.swf\r\n", ""));
        else if (request.path == "/crossdomain.xml")
            write(answer(200, kPolicyType, policyFor("*")));
        else
            write(answer(404, "", ""));
    });
    ASSERT_TRUE(own.listening());
    LoopbackServer other(true, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        const std::string policy = otherPolicy.get();
        if (request.path == "/crossdomain.xml")
            write(policy.empty() ? answer(404, "", "") : policy);
        else
            write(answer(200, "", movie));
    });
    if (!other.listening()) GTEST_SKIP() << "no IPv6 loopback here";
    otherOrigin.set(other.url(""));
    const std::vector<PolicyCase> cases = {
        {"no policy file where it ends", "", false, ConsoleId::RequestDeniedNoPolicy},
        {"a policy file where it ends", answer(200, kPolicyType, policyFor("127.0.0.1")), true,
         ConsoleId::RequestAllowedByPolicy},
        {"a policy file redirected to the reader's domain",
         answer(302, "Location: " + own.url("/crossdomain.xml") + "\r\n", ""), false,
         ConsoleId::PolicyFileCrossDomain},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        otherPolicy.set(c.policyAnswer);
        freshPlayer();
        EXPECT_EQ(readsTheMovie(other, own.url("/movie.swf"), own.url("/go")), c.allowed);
        EXPECT_TRUE(reported(c.message));
        if (c.allowed) {
            EXPECT_EQ(player->rootMovie->url, other.url("/data.swf"));
        }
    }
}

// The policy files load once a player: a second read of the other domain is decided by
// the file already there.
TEST_F(CrossDomainLoadTest, ASecondReadIsDecidedByTheFileAlreadyLoaded) {
    const std::string movie = movieBytes();
    std::atomic<int> policyRequests{0};
    LoopbackServer other(true, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
        if (request.path == "/crossdomain.xml") {
            ++policyRequests;
            write(answer(200, kPolicyType, policyFor("127.0.0.1")));
        } else {
            write(answer(200, "", movie));
        }
    });
    if (!other.listening()) GTEST_SKIP() << "no IPv6 loopback here";
    freshPlayer();
    for (int read = 0; read < 2; ++read) {
        SCOPED_TRACE(read);
        EXPECT_TRUE(readsTheMovie(other, "http://127.0.0.1/movie.swf", other.url("/data.swf")));
    }
    EXPECT_EQ(policyRequests, 1);
    EXPECT_EQ(player->policyFileManager()->fileState(other.url("/crossdomain.xml")),
              net::PolicyFileManager::FileState::Good);
}

// A request whose answer nobody reads: it goes out (a POST with its body and headers) and
// its answer is dropped. Headers to another domain go only where its policy file lets
// them; otherwise nothing but the policy file is asked for.
TEST_F(CrossDomainLoadTest, ARequestWhoseAnswerIsDroppedSendsHeadersOnlyWhereAPolicyLetsThem) {
    struct Case {
        const char* name;
        std::string policyAnswer;
        bool sent;
    };
    const std::string headersFromOwn =
        "<cross-domain-policy><allow-http-request-headers-from domain=\"127.0.0.1\" "
        "headers=\"Accept,Content-Type\"/>"
        "</cross-domain-policy>";
    const Case cases[] = {
        {"no policy file", "", false},
        {"a policy for data only", answer(200, kPolicyType, policyFor("127.0.0.1")), false},
        {"a policy for the headers", answer(200, kPolicyType, headersFromOwn), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shared<std::vector<HTTPRequest>> asked;
        LoopbackServer other(true, [&](const HTTPRequest& request, const LoopbackServer::Write& write) {
            asked.change([&](std::vector<HTTPRequest>& requests) { requests.push_back(request); });
            if (request.path == "/crossdomain.xml")
                write(c.policyAnswer.empty() ? answer(404, "", "") : c.policyAnswer);
            else
                write(answer(200, "", "dropped"));
        });
        if (!other.listening()) GTEST_SKIP() << "no IPv6 loopback here";
        freshPlayer();
        requester.sandboxType = coreplayer::SecurityContext::kRemote;
        requester.url = "http://127.0.0.1/movie.swf";
        coreplayer::CorePlayer::DroppedAnswerRequest request;
        request.url = other.url("/report");
        request.body = "score=12";
        request.headers = "Accept: text/plain\r\nContent-Type: text/plain";
        request.requester = &requester;
        bool made = false;
        coreplayer::enterPlayer(*player, [&] { made = player->sendAndDropAnswer(request); });
        ASSERT_TRUE(made);
        const auto delivered = [&] {
            const std::vector<HTTPRequest> requests = asked.get();
            return std::any_of(requests.begin(), requests.end(),
                               [](const HTTPRequest& r) { return r.path == "/report"; });
        };
        runUntil([&] { return delivered() || reported(ConsoleId::RequestDeniedNoPolicy); });
        runUntil([&] { return false; }, 0.2);
        EXPECT_EQ(delivered(), c.sent);
        const std::vector<HTTPRequest> requests = asked.get();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].path, "/crossdomain.xml");
        if (c.sent) {
            const HTTPRequest& sent = requests.back();
            EXPECT_EQ(sent.method, "POST");
            EXPECT_EQ(sent.body, "score=12");
            EXPECT_EQ(sent.headers.count("Accept") ? sent.headers.at("Accept") : "(none)", "text/plain");
            EXPECT_EQ(sent.headers.count("Content-Type") ? sent.headers.at("Content-Type") : "(none)",
                      "text/plain");
        }
    }
}

}  // namespace
}  // namespace ios::testing
