#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/NSURLConnection.h"
#include "host/foundation/RunLoop.h"
#include "tests/support/LoopbackHttpServer.h"

namespace host {
namespace {

using namespace std::chrono_literals;

using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::kDeadline;
using testsupport::LoopbackServer;

// Writes down every delegate call in order, and answers redirects and challenges as the
// test sets it to.
struct Recorder : NSURLConnectionDelegate {
    enum class Challenge { Continue, Cancel, Credential };
    bool followRedirects = true;
    Challenge onChallenge = Challenge::Continue;
    bool cancelAtFirstData = false;
    std::function<void()> onFirstData;

    std::vector<std::string> calls;
    std::vector<NSURLProtectionSpace> spaces;
    std::vector<int> failureCounts;
    std::vector<NSHTTPURLResponse> responses;
    std::string data;
    int blocks = 0;
    std::vector<int64_t> sentTotals;
    int64_t sentPieces = 0, expectedBody = 0;
    int errorCode = 0;
    bool ended = false;
    RunLoop* loop = RunLoop::current();
    bool offLoop = false;

    void note(std::string call) {
        if (RunLoop::current() != loop) offLoop = true;
        calls.push_back(std::move(call));
    }

    std::optional<NSURLRequest> connection_willSendRequest_redirectResponse(
        NSURLConnection&, const NSURLRequest& request, const NSHTTPURLResponse* redirect) override {
        if (!redirect) return request;
        note("redirect " + std::to_string(redirect->statusCode()) + " " + request.HTTPMethod());
        if (!followRedirects) return std::nullopt;
        return request;
    }
    void connection_didReceiveAuthenticationChallenge(
        NSURLConnection&, const NSURLAuthenticationChallenge& challenge) override {
        note("challenge");
        spaces.push_back(challenge.protectionSpace());
        failureCounts.push_back(challenge.previousFailureCount());
        switch (onChallenge) {
            case Challenge::Continue:
                challenge.sender()->continueWithoutCredentialForAuthenticationChallenge(challenge);
                break;
            case Challenge::Cancel:
                challenge.sender()->cancelAuthenticationChallenge(challenge);
                break;
            case Challenge::Credential:
                challenge.sender()->useCredential_forAuthenticationChallenge(
                    NSURLCredential("ann", "secret", NSURLCredentialPersistenceForSession), challenge);
                break;
        }
    }
    void connection_didReceiveResponse(NSURLConnection&, const NSHTTPURLResponse& response) override {
        note("response " + std::to_string(response.statusCode()));
        responses.push_back(response);
    }
    void connection_didReceiveData(NSURLConnection& connection, const std::string& block) override {
        if (calls.empty() || calls.back() != "data") note("data");
        data += block;
        if (++blocks == 1 && onFirstData) onFirstData();
        if (blocks == 1 && cancelAtFirstData) {
            connection.cancel();
            ended = true;
        }
    }
    void connection_didSendBodyData(NSURLConnection&, int64_t written, int64_t totalWritten,
                                    int64_t totalExpected) override {
        if (calls.empty() || calls.back() != "sent") note("sent");
        sentTotals.push_back(totalWritten);
        sentPieces += written;
        expectedBody = totalExpected;
    }
    void connectionDidFinishLoading(NSURLConnection&) override {
        note("finish");
        ended = true;
    }
    void connection_didFailWithError(NSURLConnection&, const NSError& error) override {
        note("error " + std::to_string(error.code));
        EXPECT_EQ(error.domain, NSError::Domain::URL);
        errorCode = error.code;
        ended = true;
    }

    // Runs the loop until the connection ended, or the deadline.
    void runToEnd() {
        double end = RunLoop::now() + kDeadline;
        while (!ended && RunLoop::now() < end) loop->runUntil(RunLoop::now() + 0.01);
        EXPECT_TRUE(ended) << "the connection did not end before the deadline";
    }
};

std::vector<std::string> run(const NSURLRequest& request, Recorder& recorder) {
    auto connection = NSURLConnection::connectionWithRequest_delegate_startImmediately(request, &recorder);
    connection.reset();  // a started connection keeps itself alive
    recorder.runToEnd();
    EXPECT_FALSE(recorder.offLoop) << "a delegate call came from another thread";
    return recorder.calls;
}

using Calls = std::vector<std::string>;

TEST(NSURLConnection, DeliversResponseHeadersAndEveryBlockOfTheBodyInOrder) {
    LoopbackServer server(false, [](const HTTPRequest&, const LoopbackServer::Write& write) {
        write("HTTP/1.1 200 OK\r\nContent-Length: 12\r\nX-Kind: blocks\r\nConnection: close\r\n\r\n");
        for (const char* block : {"abcd", "efgh", "ijkl"}) {
            std::this_thread::sleep_for(30ms);
            write(block);
        }
    });
    ASSERT_TRUE(server.listening());
    Recorder recorder;
    EXPECT_EQ(run(NSURLRequest(server.url("/file")), recorder), (Calls{"response 200", "data", "finish"}));
    EXPECT_EQ(recorder.data, "abcdefghijkl");
    EXPECT_GT(recorder.blocks, 1) << "blocks written apart reach the delegate as they come";
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].expectedContentLength(), 12);
    EXPECT_EQ(recorder.responses[0].allHeaderFields().at("x-kind"), "blocks");
    EXPECT_EQ(recorder.responses[0].URL(), server.url("/file"));
}

// A body stream far larger than one write goes out in pieces: the server gets every byte
// in order, and the delegate hears the growing count as the pieces go, before the answer.
TEST(NSURLConnection, StreamsALargeBodyInPiecesThatArriveWholeAndInOrder) {
    std::string body(8u << 20, '\0');
    for (size_t at = 0; at + 4 <= body.size(); at += 4) {
        const auto counter = uint32_t(at / 4);
        std::memcpy(body.data() + at, &counter, 4);  // any piece out of place shows
    }
    LoopbackServer server(false, [](const HTTPRequest& request, const LoopbackServer::Write& write) {
        write(answer(200, "", std::to_string(request.body.size())));
    });
    ASSERT_TRUE(server.listening());
    const auto shared = std::make_shared<const std::string>(body);
    for (const char* method : {"POST", "PUT"}) {
        SCOPED_TRACE(method);
        NSMutableURLRequest request(server.url("/up"));
        request.setHTTPMethod(method);
        request.setHTTPBodyStream(shared);
        Recorder recorder;
        EXPECT_EQ(run(request, recorder), (Calls{"sent", "response 200", "data", "finish"}));
        const HTTPRequest seen = server.requests().back();
        EXPECT_EQ(seen.method, method);
        EXPECT_EQ(seen.headers.at("Content-Length"), std::to_string(body.size()));
        EXPECT_TRUE(seen.body == body) << "received " << seen.body.size() << " bytes, not the body in order";
        EXPECT_EQ(recorder.data, std::to_string(body.size()));
        ASSERT_GT(recorder.sentTotals.size(), 1u) << "the body went in more than one piece";
        EXPECT_TRUE(std::is_sorted(recorder.sentTotals.begin(), recorder.sentTotals.end()));
        EXPECT_EQ(recorder.sentTotals.back(), int64_t(body.size()));
        EXPECT_EQ(recorder.sentPieces, int64_t(body.size()));
        EXPECT_EQ(recorder.expectedBody, int64_t(body.size()));
    }
    // A finished connection lets go of itself on its loop's next pass.
    const double end = RunLoop::now() + 2;
    while (shared.use_count() > 1 && RunLoop::now() < end)
        RunLoop::current()->runUntil(RunLoop::now() + 0.01);
    EXPECT_EQ(shared.use_count(), 1) << "the connections let go of the stream";
}

TEST(NSURLConnection, SendsMethodHeadersAndBody) {
    LoopbackServer server(false, [](const HTTPRequest& request, const LoopbackServer::Write& write) {
        write(answer(200, "", request.method == "HEAD" ? "" : "ok"));
    });
    ASSERT_TRUE(server.listening());
    struct Case {
        const char* method;
        std::string body;
    };
    for (const Case& c : {Case{"GET", ""}, Case{"POST", "a=1&b=2"}, Case{"HEAD", ""}}) {
        SCOPED_TRACE(c.method);
        NSMutableURLRequest request(server.url("/echo"));
        request.setHTTPMethod(c.method);
        request.setValue_forHTTPHeaderField("yes", "X-Custom");
        if (!c.body.empty()) {
            request.setHTTPBody(c.body);
            request.setValue_forHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
        }
        Recorder recorder;
        run(request, recorder);
        auto seen = server.requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().method, c.method);
        EXPECT_EQ(seen.back().path, "/echo");
        EXPECT_EQ(seen.back().headers["X-Custom"], "yes");
        EXPECT_EQ(seen.back().body, c.body);
        EXPECT_EQ(recorder.data, c.method == std::string("HEAD") ? "" : "ok");
    }
}

// /start answers the status given in the query with a Location of /end; /end tells the
// method and body it got.
LoopbackServer::Handler redirectingHandler() {
    return [](const HTTPRequest& request, const LoopbackServer::Write& write) {
        if (request.path.rfind("/start", 0) == 0) {
            std::string status = request.path.substr(request.path.find('=') + 1);
            write(answer(std::stoi(status), "Location: /end\r\n", "moved"));
        } else {
            write(answer(200, "", request.method + ":" + request.body));
        }
    };
}

TEST(NSURLConnection, RedirectsAreTheDelegatesDecisionAndKeepOrChangeTheMethod) {
    LoopbackServer server(false, redirectingHandler());
    ASSERT_TRUE(server.listening());
    struct Case {
        int status;
        const char* method;
        bool follow;
        Calls calls;
        std::string data;
    };
    const Case cases[] = {
        {302, "POST", true, {"redirect 302 GET", "response 200", "data", "finish"}, "GET:"},
        {303, "POST", true, {"redirect 303 GET", "response 200", "data", "finish"}, "GET:"},
        {307, "POST", true, {"redirect 307 POST", "response 200", "data", "finish"}, "POST:body"},
        {308, "POST", true, {"redirect 308 POST", "response 200", "data", "finish"}, "POST:body"},
        {301, "GET", true, {"redirect 301 GET", "response 200", "data", "finish"}, "GET:"},
        // Answered with none: the redirect response is the result.
        {302, "GET", false, {"redirect 302 GET", "response 302", "data", "finish"}, "moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.method + (c.follow ? " followed" : " stopped"));
        NSMutableURLRequest request(server.url("/start?status=" + std::to_string(c.status)));
        request.setHTTPMethod(c.method);
        if (c.method == std::string("POST")) request.setHTTPBody("body");
        Recorder recorder;
        recorder.followRedirects = c.follow;
        EXPECT_EQ(run(request, recorder), c.calls);
        EXPECT_EQ(recorder.data, c.data);
    }
}

TEST(NSURLConnection, AnEndlessRedirectChainFailsAfterTheMaximumOfHops) {
    LoopbackServer server(false, [](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(302, "Location: /again\r\n", ""));
    });
    ASSERT_TRUE(server.listening());
    Recorder recorder;
    Calls calls = run(NSURLRequest(server.url("/again")), recorder);
    EXPECT_EQ(recorder.errorCode, NSURLErrorHTTPTooManyRedirects);
    EXPECT_EQ(calls.size(), static_cast<size_t>(NSURLConnection::kMaximumRedirects) + 1)
        << "hops, then the error";
}

// Asks for credentials until it gets ann's.
LoopbackServer::Handler guardedHandler() {
    return [](const HTTPRequest& request, const LoopbackServer::Write& write) {
        auto authorization = request.headers.find("Authorization");
        // "ann:secret" in base 64.
        if (authorization != request.headers.end() && authorization->second == "Basic YW5uOnNlY3JldA==")
            write(answer(200, "", "welcome"));
        else
            write(answer(401, "WWW-Authenticate: Basic realm=\"club\"\r\n", "denied"));
    };
}

TEST(NSURLConnection, AChallengeIsAnsweredWithACredentialWithoutOneOrCancelled) {
    LoopbackServer server(false, guardedHandler());
    ASSERT_TRUE(server.listening());
    struct Case {
        Recorder::Challenge answer;
        Calls calls;
        std::string data;
    };
    const Case cases[] = {
        {Recorder::Challenge::Credential, {"challenge", "response 200", "data", "finish"}, "welcome"},
        {Recorder::Challenge::Continue, {"challenge", "response 401", "data", "finish"}, "denied"},
        {Recorder::Challenge::Cancel, {"challenge", "error -1012"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.back());
        Recorder recorder;
        recorder.onChallenge = c.answer;
        EXPECT_EQ(run(NSURLRequest(server.url("/members")), recorder), c.calls);
        EXPECT_EQ(recorder.data, c.data);
        ASSERT_EQ(recorder.spaces.size(), 1u);
        EXPECT_EQ(recorder.spaces[0].protocol(), "http");
        EXPECT_EQ(recorder.spaces[0].host(), "127.0.0.1");
        EXPECT_EQ(recorder.spaces[0].port(), std::stoi(server.url("").substr(server.url("").rfind(':') + 1)));
        EXPECT_EQ(recorder.spaces[0].realm(), "club");
        EXPECT_EQ(recorder.spaces[0].authenticationMethod(), NSURLAuthenticationMethodHTTPBasic);
        EXPECT_EQ(recorder.failureCounts[0], 0);
    }
}

TEST(NSURLConnection, ARejectedCredentialComesBackWithItsFailureCount) {
    LoopbackServer server(false, [](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(401, "WWW-Authenticate: Basic realm=\"club\"\r\n", "denied"));
    });
    ASSERT_TRUE(server.listening());
    Recorder recorder;
    recorder.onChallenge = Recorder::Challenge::Credential;
    auto connection = NSURLConnection::connectionWithRequest_delegate_startImmediately(
        NSURLRequest(server.url("/members")), &recorder);
    double end = RunLoop::now() + kDeadline;
    while (recorder.failureCounts.size() < 2 && RunLoop::now() < end)
        RunLoop::current()->runUntil(RunLoop::now() + 0.01);
    connection->cancel();
    ASSERT_GE(recorder.failureCounts.size(), 2u);
    EXPECT_EQ(recorder.failureCounts[0], 0);
    EXPECT_EQ(recorder.failureCounts[1], 1);
    auto seen = server.requests();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].headers.count("Authorization"), 0u) << "no credential before the challenge";
    EXPECT_EQ(seen[1].headers["Authorization"], "Basic YW5uOnNlY3JldA==");
}

TEST(NSURLConnection, ARedirectToAnotherOriginDropsTheCredential) {
    LoopbackServer other(true, guardedHandler());
    if (!other.listening()) GTEST_SKIP() << "no IPv6 loopback here";
    std::string target = other.url("/members");
    LoopbackServer server(false, [target](const HTTPRequest& request, const LoopbackServer::Write& write) {
        if (request.headers.count("Authorization"))
            write(answer(302, "Location: " + target + "\r\n", ""));
        else
            write(answer(401, "WWW-Authenticate: Basic realm=\"club\"\r\n", "denied"));
    });
    ASSERT_TRUE(server.listening());
    Recorder recorder;
    recorder.onChallenge = Recorder::Challenge::Credential;
    NSMutableURLRequest request(server.url("/members"));
    EXPECT_EQ(run(request, recorder),
              (Calls{"challenge", "redirect 302 GET", "challenge", "response 200", "data", "finish"}));
    ASSERT_EQ(other.requests().size(), 2u);
    EXPECT_EQ(other.requests()[0].headers.count("Authorization"), 0u)
        << "the credential chosen for 127.0.0.1 must not reach ::1";
    ASSERT_EQ(recorder.spaces.size(), 2u);
    EXPECT_EQ(recorder.spaces[1].host(), "::1");
    EXPECT_EQ(recorder.failureCounts[1], 0) << "a new origin starts with no failed credential";
}

TEST(NSURLConnection, AnAuthorizationHeaderIsNotCarriedToAnotherOrigin) {
    LoopbackServer other(
        true, [](const HTTPRequest&, const LoopbackServer::Write& write) { write(answer(200, "", "")); });
    if (!other.listening()) GTEST_SKIP() << "no IPv6 loopback here";
    std::string target = other.url("/elsewhere");
    LoopbackServer server(false, [target](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(307, "Location: " + target + "\r\n", ""));
    });
    ASSERT_TRUE(server.listening());
    NSMutableURLRequest request(server.url("/start"));
    request.setValue_forHTTPHeaderField("Basic YW5uOnNlY3JldA==", "Authorization");
    Recorder recorder;
    run(request, recorder);
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(other.requests()[0].headers.count("Authorization"), 0u);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers["Authorization"], "Basic YW5uOnNlY3JldA==");
}

TEST(NSURLConnection, TransportFailuresAnswerTheURLErrorCodes) {
    // A port that was just bound and closed refuses connections.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    struct Case {
        std::string url;
        int code;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", NSURLErrorCannotConnectToHost},
        {"http://no-such-host.invalid/", NSURLErrorCannotFindHost},
        {"ftp://127.0.0.1/", NSURLErrorUnsupportedURL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Recorder recorder;
        EXPECT_EQ(run(NSURLRequest(c.url), recorder), (Calls{"error " + std::to_string(c.code)}));
    }
}

TEST(NSURLConnection, ASilentServerTimesOut) {
    std::atomic<bool> release{false};
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write&) {
        auto end = std::chrono::steady_clock::now() + 5s;
        while (!release && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    });
    ASSERT_TRUE(server.listening());
    NSMutableURLRequest request(server.url("/slow"));
    request.setTimeoutInterval(0.3);
    Recorder recorder;
    EXPECT_EQ(run(request, recorder), (Calls{"error -1001"}));
    release = true;
}

TEST(NSURLConnection, NothingReachesTheDelegateAfterCancel) {
    std::atomic<bool> cancelled{false};
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nfirst");
        auto end = std::chrono::steady_clock::now() + 5s;
        while (!cancelled && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        write("end");
    });
    ASSERT_TRUE(server.listening());
    Recorder recorder;
    recorder.cancelAtFirstData = true;
    recorder.onFirstData = [&] { cancelled = true; };
    run(NSURLRequest(server.url("/long")), recorder);
    // Give a stray callback time to show.
    RunLoop::current()->runUntil(RunLoop::now() + 0.2);
    EXPECT_EQ(recorder.calls, (Calls{"response 200", "data"}));
    EXPECT_EQ(recorder.data, "first");
}

// While unscheduled the connection reads nothing: a sender that keeps sending is held
// back by the transport, and the body arrives whole and in order once it reads again.
TEST(NSURLConnection, AnUnscheduledConnectionReadsNothingUntilScheduledAgain) {
    constexpr size_t kBlock = 65536;
    constexpr size_t kBlocks = 512;  // 32 MiB: more than the sockets' buffers hold
    std::atomic<size_t> written{0};
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBlock * kBlocks) +
              "\r\nConnection: close\r\n\r\n");
        for (size_t i = 0; i < kBlocks; ++i) {
            if (!write(std::string(kBlock, char('a' + i % 26)))) return;
            written += kBlock;
        }
    });
    ASSERT_TRUE(server.listening());
    struct Holder : Recorder {
        size_t heldAt = 0;
        NSURLConnection* connection = nullptr;
        void connection_didReceiveData(NSURLConnection& connection, const std::string& block) override {
            Recorder::connection_didReceiveData(connection, block);
            if (heldAt == 0) {
                connection.unscheduleFromRunLoop();
                heldAt = data.size();
                this->connection = &connection;
            }
        }
    } recorder;
    auto connection = NSURLConnection::connectionWithRequest_delegate_startImmediately(
        NSURLRequest(server.url("/big")), &recorder);
    double end = RunLoop::now() + kDeadline;
    while (recorder.heldAt == 0 && RunLoop::now() < end) RunLoop::current()->runUntil(RunLoop::now() + 0.01);
    ASSERT_GT(recorder.heldAt, 0u);
    EXPECT_LE(recorder.heldAt, NSURLConnection::kMaximumPassBytes) << "one pass reads at most its share";
    // The sender stops once the transport's buffers are full.
    size_t settled = 0;
    for (int i = 0; i < 100; ++i) {
        RunLoop::current()->runUntil(RunLoop::now() + 0.02);
        if (written == settled && settled != 0) break;
        settled = written;
    }
    EXPECT_EQ(recorder.data.size(), recorder.heldAt) << "nothing is read while unscheduled";
    EXPECT_LT(written.load(), kBlock * kBlocks) << "the sender is held back";
    recorder.connection->scheduleInRunLoop();
    recorder.runToEnd();
    ASSERT_EQ(recorder.data.size(), kBlock * kBlocks);
    for (size_t i = 0; i < kBlocks; ++i)
        if (recorder.data[i * kBlock] != char('a' + i % 26) ||
            recorder.data[i * kBlock + kBlock - 1] != char('a' + i % 26)) {
            ADD_FAILURE() << "block " << i << " out of order";
            break;
        }
}

}  // namespace
}  // namespace host
