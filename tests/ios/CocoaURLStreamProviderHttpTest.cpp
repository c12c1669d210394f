// The platform stream over the URL connection: what it sends, the order in which the
// client hears a response, and the delegate's decisions on redirects and challenges,
// against loopback servers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "host/foundation/NSURLConnection.h"
#include "host/foundation/RunLoop.h"
#include "ios/shell/net/CocoaURLStreamProvider.h"
#include "net/url/UrlStreamAccess.h"
#include "tests/ios/URLStreamTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace ios::testing {
namespace {

using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;
using Events = std::vector<std::string>;

// Every redirect target may replace the requested URL; no policy check is made.
class AllowingAccess final : public net::UrlStreamAccess {
public:
    RedirectAnswer mayRedirect(const net::URLStream&, const std::string&) override {
        return RedirectAnswer::Allowed;
    }
    // The verdict is given before this call returns, so the stream must cope with an answer that
    // comes at once.
    void startPolicyCheck(const net::StreamPolicyRequest&, Verdict verdict) override { verdict(true); }
};

// "/ok" answers "hello"; "/missing" a 404 with a body; "/start?status=N&to=PATH" a
// redirect of status N to PATH (default "/end"); "/end" tells the method and body it
// got; "/again" redirects to itself; "/members" asks for ann's credentials.
void serveRoutes(const HTTPRequest& request, const LoopbackServer::Write& write) {
    // The path still carries its query, which is why "/start" is matched by its beginning and the
    // other routes by the whole string.
    const std::string& path = request.path;
    if (path == "/ok") {
        write(answer(200, "X-Kind: greeting\r\n", "hello"));
    } else if (path == "/missing") {
        write(answer(404, "", "not here"));
    } else if (path.rfind("/start", 0) == 0) {
        // The 7 skips "status=". In "/start?status=302&to=/ok" the digits start at index 14, and
        // exactly three are read, so a caller must always give a three-digit status.
        const size_t statusAt = path.find("status=") + 7;
        const size_t toAt = path.find("to=");
        // Everything after "to=" is the target, so it must come last in the query. That also lets
        // it be a full URL with its own colons and slashes.
        const std::string to = toAt == std::string::npos ? "/end" : path.substr(toAt + 3);
        write(answer(std::stoi(path.substr(statusAt, 3)), "Location: " + to + "\r\n", "moved"));
    } else if (path == "/end") {
        // Echoing the request shows what a redirect did to it: "GET:" means the method became GET
        // and the body was dropped.
        write(answer(200, "", request.method + ":" + request.body));
    } else if (path == "/again") {
        write(answer(302, "Location: /again\r\n", ""));
    } else if (path == "/members") {
        // Missing and wrong credentials get the same 401 with a challenge, so a client that kept
        // offering the wrong ones would be challenged again and again.
        auto authorization = request.headers.find("Authorization");
        // "ann:secret" in base 64.
        if (authorization != request.headers.end() && authorization->second == "Basic YW5uOnNlY3JldA==")
            write(answer(200, "", "welcome"));
        else
            write(answer(401, "WWW-Authenticate: Basic realm=\"club\"\r\n", "denied"));
    } else {
        write(answer(500, "", ""));
    }
}

class CocoaURLStreamProviderHttpTest : public ::testing::Test {
protected:
    // Transfers left over by a failed test are cancelled and then removed while the fixture's
    // members still exist.
    void TearDown() override {
        m_registry.cancelAll();
        m_registry.removeFinished(nullptr);
    }

    // The case tables fill this with designated initializers, which must follow the order of
    // declaration, so moving a field here breaks them. Fields a case leaves out keep the defaults
    // below.
    struct Load {
        std::string method{};
        std::string body{};
        bool binaryBody = false;
        std::optional<std::string> headers{};
        // The tables use 10 and 9 to stand on either side of a change in behaviour: content of
        // version 9 does not hear the body of an error status.
        int32_t contentVersion = 10;
        bool followRedirects = true;
        std::string username{}, password{};
        // The requester's sandbox; none without a security record.
        std::optional<int32_t> sandbox{};
        std::string requesterUrl{};
    };

    // Runs a transfer of `url` to its end (or the deadline) and answers the client.
    std::unique_ptr<RecordingClient> load(const std::string& url, const Load& load) {
        auto client = std::make_unique<RecordingClient>(true);
        // The stream is given up through release() further down, never by delete.
        auto* stream = new CocoaURLStreamProvider(m_registry, &m_player, client.get(), url, nullptr);
        net::URLStream::Request request;
        request.method = load.method;
        request.body = load.body;
        request.binaryBody = load.binaryBody;
        request.headerText = load.headers;
        request.followRedirects = load.followRedirects;
        request.username = load.username;
        request.password = load.password;
        request.playerSwfVersion = 10;
        // Only a case that names a sandbox gets a security record. The record points to m_context,
        // a member of the fixture, which therefore outlives the request.
        if (load.sandbox) {
            m_context.sandboxType = *load.sandbox;
            m_context.url = load.requesterUrl;
            request.security = std::make_unique<net::UrlStreamSecurity>();
            request.security->context = &m_context;
            request.security->checkKind = 1;
        }
        stream->setRequest(std::move(request));
        stream->contentVersion = load.contentVersion;
        stream->setAccess(&m_access);
        // If open fails, the loop below is skipped and the client must already have heard its end.
        const bool started = stream->open();
        host::RunLoop* loop = host::RunLoop::current();
        // The transfer's callbacks need this thread's run loop, so the wait runs it in slices of 5
        // ms and looks at the client between them. The 10 s limit turns a hanging transfer into a
        // failed check instead of a stuck test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started && !client->ended && std::chrono::steady_clock::now() < deadline)
            loop->runUntil(host::RunLoop::now() + 0.005);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(client->ended) << url << ": the transfer did not end before the deadline";
        EXPECT_FALSE(client->offThread) << url;
        // Both results are copied out before release(), after which the stream must not be
        // touched.
        status = stream->httpStatus;
        errorCode = stream->errorCode();
        stream->release();
        m_registry.removeFinished(nullptr);
        return client;
    }

    // These two hold the results of the latest load only; the next call overwrites them.
    int32_t status = 0;
    int32_t errorCode = 0;

private:
    // Declared before m_player, which is built from it; members are destroyed in reverse order, so
    // the registry also outlives the player.
    Zunder::ASyncManager m_registry;
    MainLoopPlayer m_player{m_registry};
    AllowingAccess m_access;
    coreplayer::SecurityContext m_context;
};

TEST_F(CocoaURLStreamProviderHttpTest, AResponseReachesTheClientInItsOrderAndDataOnlyForItsStatus) {
    LoopbackServer server(false, serveRoutes);
    ASSERT_TRUE(server.listening());
    const std::string ok = server.url("/ok"), missing = server.url("/missing");
    struct Case {
        std::string url;
        int32_t contentVersion;
        Events events;
        std::string data;
        int32_t status;
    };
    // The lengths are those of the bodies: "hello" has 5 bytes and "not here" has 8. Both 404 rows
    // end in "error" and report the status; version 10 also hears length and data on the way.
    const Case cases[] = {
        {ok, 10, {"open", "length 5", "headers", "url " + ok, "data", "complete"}, "hello", 200},
        // Old content hears neither the length nor the data of an error status.
        {missing, 9, {"open", "headers", "url " + missing, "error"}, "", 404},
        {missing, 10, {"open", "length 8", "headers", "url " + missing, "data", "error"}, "not here", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " v" + std::to_string(c.contentVersion));
        Load request;
        request.contentVersion = c.contentVersion;
        auto client = load(c.url, request);
        EXPECT_EQ(client->events, c.events);
        EXPECT_EQ(client->text(), c.data);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(CocoaURLStreamProviderHttpTest, TheRequestCarriesItsMethodHeadersBodyAndTheEnginesOwnHeaders) {
    LoopbackServer server(false, serveRoutes);
    ASSERT_TRUE(server.listening());
    struct Case {
        Load load;
        const char* method;
        const char* contentType;  // null: none sent
        const char* referer;      // null: none sent
    };
    // The first line of a header text is the content type and the rest are headers. A body without
    // header text is sent as a form; a GET does not send the content type it was given; a Referer
    // written by the caller is dropped. The engine adds its own Referer from the requester's URL,
    // but not when an https requester loads from this plain http server.
    const Case cases[] = {
        {{.method = "POST", .body = "a=1"}, "POST", "application/x-www-form-urlencoded", nullptr},
        {{.method = "POST",
          .body = "a=1",
          .headers = "text/plain\r\nX-One: 1\r\nReferer: http://forged.test/\r\n"},
         "POST",
         "text/plain",
         nullptr},
        {{.method = "GET", .headers = "text/plain\r\nX-One: 1\r\n"}, "GET", nullptr, nullptr},
        {{.method = "GET",
          .sandbox = coreplayer::SecurityContext::kRemote,
          .requesterUrl = "http://127.0.0.1/movie.swf"},
         "GET",
         nullptr,
         "http://127.0.0.1/movie.swf"},
        {{.method = "GET",
          .sandbox = coreplayer::SecurityContext::kRemote,
          .requesterUrl = "https://x.test/m.swf"},
         "GET",
         nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.load.headers.value_or("(no headers)"));
        // The server keeps the requests of all cases, so each one counts from where the last
        // stopped. Exactly one more must arrive, and the last entry is then this case's request.
        const size_t before = server.requests().size();
        load(server.url("/end"), c.load);
        const std::vector<HTTPRequest> seen = server.requests();
        ASSERT_EQ(seen.size(), before + 1);
        const HTTPRequest& sent = seen.back();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.body, c.load.body);
        // A missing header is read as "(none)", so absence is compared as text and a failure shows
        // both sides.
        EXPECT_EQ(sent.headers.count("Content-Type") ? sent.headers.at("Content-Type") : "(none)",
                  c.contentType ? c.contentType : "(none)");
        EXPECT_EQ(sent.headers.count("Referer") ? sent.headers.at("Referer") : "(none)",
                  c.referer ? c.referer : "(none)");
        EXPECT_EQ(sent.headers.at("x-vantor-version"), "28,0,0,126");
        EXPECT_EQ(sent.headers.at("User-Agent"),
                  "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) QuarnHesk/28.0");
        // Both header texts in the table contain X-One, which shows that the lines after the
        // content type are passed on.
        if (c.load.headers) {
            EXPECT_EQ(sent.headers.at("X-One"), "1");
        }
    }
}

TEST_F(CocoaURLStreamProviderHttpTest, TheDelegateDecidesRedirectsAndChallenges) {
    LoopbackServer server(false, serveRoutes);
    ASSERT_TRUE(server.listening());
    // A followed redirect reports this URL to the client rather than the one first requested.
    const std::string end = server.url("/end");
    struct Case {
        const char* name;
        std::string path;
        Load load;
        Events events;
        std::string data;
        int32_t status;
    };
    // The lengths tell which answer was heard: 4 is "GET:" from the end page, 5 is "moved" from
    // the redirect itself, 7 is "welcome". A redirect that is not followed ends in "error" without
    // data, even for version 10 as in the 301 row. When credentials are accepted, the 401 before
    // them stays hidden: the client hears only the final answer.
    const Case cases[] = {
        {"a 302 after a POST is followed as a GET without body",
         "/start?status=302",
         {.method = "POST", .body = "a=1"},
         {"open", "length 4", "headers", "url " + end, "data", "complete"},
         "GET:",
         200},
        {"a 307 after a POST is not followed: its answer ends the transfer",
         "/start?status=307",
         {.method = "POST", .body = "a=1", .contentVersion = 9},
         {"open", "length 5", "headers", "url " + server.url("/start?status=307"), "error"},
         "",
         307},
        {"a 303 after a GET is followed",
         "/start?status=303",
         {.method = "GET"},
         {"open", "length 4", "headers", "url " + end, "data", "complete"},
         "GET:",
         200},
        {"with redirects off a 301 ends the transfer",
         "/start?status=301",
         {.method = "GET", .followRedirects = false},
         {"open", "length 5", "headers", "url " + server.url("/start?status=301"), "error"},
         "",
         301},
        {"a challenge without credentials ends as its 401",
         "/members",
         {.contentVersion = 9},
         {"open", "headers", "url " + server.url("/members"), "error"},
         "",
         401},
        {"a challenge is answered with the request's credentials",
         "/members",
         {.username = "ann", .password = "secret"},
         {"open", "length 7", "headers", "url " + server.url("/members"), "data", "complete"},
         "welcome",
         200},
        {"refused credentials are not offered twice",
         "/members",
         {.contentVersion = 9, .username = "ann", .password = "wrong"},
         {"open", "headers", "url " + server.url("/members"), "error"},
         "",
         401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The status checked below is set by this call, so it must come first.
        auto client = load(server.url(c.path), c.load);
        EXPECT_EQ(client->events, c.events);
        EXPECT_EQ(client->text(), c.data);
        EXPECT_EQ(status, c.status);
    }
}

// Each hop of a checked redirect (custom headers, a requester of no privilege) issues a
// new request; the hops still count over the whole transfer.
TEST_F(CocoaURLStreamProviderHttpTest, AnEndlessRedirectChainEndsAfterTheMaximumOfHops) {
    LoopbackServer server(false, serveRoutes);
    ASSERT_TRUE(server.listening());
    // Without custom headers the hops are simply followed; with them each hop is checked. The
    // header text begins with an empty line, meaning no content type, so X-A is its only content.
    for (std::optional<std::string> headers :
         {std::optional<std::string>(), std::optional<std::string>("\r\nX-A: 1")}) {
        SCOPED_TRACE(headers ? "checked hops" : "followed hops");
        const size_t before = server.requests().size();
        auto client =
            load(server.url("/again"), {.headers = headers, .sandbox = coreplayer::SecurityContext::kRemote});
        // None of the intermediate 302 answers reaches the client: it hears no headers and no URL
        // before the error.
        EXPECT_EQ(client->events, (Events{"open", "error"}));
        EXPECT_EQ(errorCode, host::NSURLErrorHTTPTooManyRedirects);
        // The first request is not a hop, so the server sees one request more than the maximum
        // number of redirects.
        EXPECT_EQ(server.requests().size() - before, size_t(net::URLStream::kMaximumRedirects) + 1);
    }
}

// The credentials belong to the requested origin: after a redirect to another host they
// are not offered to that host's challenge.
TEST_F(CocoaURLStreamProviderHttpTest, ARedirectToAnotherHostGetsNoCredentials) {
    // This server listens on the IPv6 loopback, which gives it a host other than the first
    // server's although both run on the same machine. Where IPv6 is not available the test is
    // skipped.
    LoopbackServer other(true, serveRoutes);
    if (!other.listening()) GTEST_SKIP() << "no IPv6 loopback here";
    LoopbackServer server(false, serveRoutes);
    ASSERT_TRUE(server.listening());
    const std::string elsewhere = other.url("/members");
    auto client = load(server.url("/start?status=302&to=" + elsewhere),
                       {.contentVersion = 9, .username = "ann", .password = "secret"});
    EXPECT_EQ(client->events, (Events{"open", "headers", "url " + elsewhere, "error"}));
    EXPECT_EQ(status, 401);
    // A single request without Authorization shows that the credentials were neither sent along
    // with the redirect nor offered after the challenge. The ASSERT also protects the index below.
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].headers.count("Authorization"), 0u);
}

TEST_F(CocoaURLStreamProviderHttpTest, HttpsIsTrustedOnlyThroughAnInstalledRoot) {
    // The server is given a pointer to the authority, which is declared first so that it is
    // destroyed last.
    testsupport::TestCertificateAuthority authority;
    LoopbackServer server(false, serveRoutes, &authority);
    ASSERT_TRUE(server.listening());
    struct Case {
        bool installed;
        Events events;
        int32_t errorCode;
    };
    const std::string ok = server.url("/ok");
    // Both cases load the same URL from the same server, and only the installed roots differ.
    // Without the root the transfer fails before any response, so nothing but "open" and "error"
    // is heard.
    for (const Case& c : {Case{false, {"open", "error"}, host::NSURLErrorServerCertificateUntrusted},
                          Case{true, {"open", "length 5", "headers", "url " + ok, "data", "complete"}, 0}}) {
        SCOPED_TRACE(c.installed ? "installed" : "not installed");
        host::NSURLConnection::setInstalledRootCertificates(c.installed ? authority.rootPem()
                                                                        : std::string());
        auto client = load(ok, {});
        EXPECT_EQ(client->events, c.events);
        EXPECT_EQ(errorCode, c.errorCode);
    }
    // The installed roots belong to the connection class and not to one transfer, so they are
    // cleared for the tests that follow.
    host::NSURLConnection::setInstalledRootCertificates({});
}

TEST_F(CocoaURLStreamProviderHttpTest, AnUnsupportedSchemeFailsWithTheConnectionsCode) {
    // No server is started, because the scheme alone decides. The client still hears "open" before
    // the error.
    auto client = load("ftp://127.0.0.1:1/movie.swf", {});
    EXPECT_EQ(client->events, (Events{"open", "error"}));
    EXPECT_EQ(errorCode, host::NSURLErrorUnsupportedURL);
}

}  // namespace
}  // namespace ios::testing
