// The tunnel's half of the platform HTTP client against a loopback server: the POST on
// the wire, what a read gives of each kind of answer (chunked ones too, and the ones that
// break off), the silence limit on a virtual clock, the system proxy, refused line
// breaks, and an abort that meets a waiting read.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/systemconfiguration/NetworkState.h"
#include "net/fileref/PlatformHttpClient.h"
#include "net/sockets/TcpSocket.h"
#include "tests/base/ThreadTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using net::HttpExchangeSettings;
using net::PlatformHttpClient;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;

const uint8_t kZero = 0;

// A server that answers `reply` to each request once the test opens its gate; it opens
// the gate itself when it goes (also after a failed assertion), so it never hangs.
struct HeldServer {
    explicit HeldServer(std::string reply)
        : server(false,
                 [this, reply = std::move(reply)](const HTTPRequest&, const LoopbackServer::Write& write) {
                     held.waitUntilOpen();
                     write(reply);
                 }) {}
    ~HeldServer() { held.open(); }
    int port() const { return server.port(); }

    Zunder::Gate held;
    LoopbackServer server;
};

// A server that writes `part` of an answer and then stays silent until the test opens
// its gate (or it goes).
struct SilentServer {
    explicit SilentServer(std::string part)
        : server(false,
                 [this, part = std::move(part)](const HTTPRequest&, const LoopbackServer::Write& write) {
                     write(part);
                     held.waitUntilOpen();
                 }) {}
    ~SilentServer() { held.open(); }
    int port() const { return server.port(); }

    Zunder::Gate held;
    LoopbackServer server;
};

// Everything the client reads of one answer, until its end.
std::string readAll(PlatformHttpClient& client, size_t blockSize = 3) {
    std::string body;
    uint8_t block[64];
    for (int32_t got; (got = client.readResponse(block, blockSize)) > 0;)
        body.append(reinterpret_cast<const char*>(block), size_t(got));
    return body;
}

HttpExchangeSettings settingsWithClock(std::function<uint32_t()> clock) {
    HttpExchangeSettings settings;
    settings.clock = std::move(clock);
    settings.connectLimitMs = 5000;
    return settings;
}

// What a client read of the answer `reply` to one POST, to its end.
struct Exchanged {
    std::string body;
    int status;
    bool failed;
};

Exchanged exchangeOnce(const std::string& reply) {
    LoopbackServer server(false,
                          [&](const HTTPRequest&, const LoopbackServer::Write& write) { write(reply); });
    PlatformHttpClient client(settingsWithClock([] { return 0u; }));
    EXPECT_TRUE(client.post("127.0.0.1", "/send/S/1", server.port(), &kZero, 1, false, nullptr));
    Exchanged exchanged{readAll(client), client.status(), client.answerFailed()};
    uint8_t byte;
    EXPECT_EQ(client.readResponse(&byte, 1), -1) << "the answer has ended";
    return exchanged;
}

TEST(PlatformHttpClientExchange, APostCarriesThePortItsBodyAndTheContentTypeOnlyWhenGiven) {
    LoopbackServer server(false, [](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "X-RTMPT-Max-Pipelined-Requests: 4\r\n", "ABC123\n"));
    });
    PlatformHttpClient client(settingsWithClock([] { return 0u; }));
    const std::string contentType = "application/x-fcs";
    const std::string body = "C0C1";
    ASSERT_TRUE(client.post("127.0.0.1", "/open/1", server.port(),
                            reinterpret_cast<const uint8_t*>(body.data()), body.size(), false, &contentType));
    EXPECT_EQ(readAll(client), "ABC123\n");
    EXPECT_EQ(client.status(), 200);
    EXPECT_NE(client.responseHeaders().find("X-RTMPT-Max-Pipelined-Requests: 4\r\n"), std::string::npos);
    uint8_t byte;
    EXPECT_EQ(client.readResponse(&byte, 1), -1) << "the answer has ended";

    ASSERT_TRUE(client.post("127.0.0.1", "/idle/ABC123/0", server.port(), &kZero, 1, false, nullptr));
    EXPECT_EQ(readAll(client), "ABC123\n");
    const std::vector<HTTPRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/open/1");
    EXPECT_EQ(requests[0].headers.at("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(requests[0].headers.at("Content-Type"), contentType);
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[1].path, "/idle/ABC123/0");
    EXPECT_EQ(requests[1].headers.count("Content-Type"), 0u);
    EXPECT_EQ(requests[1].body, std::string(1, '\0'));
}

TEST(PlatformHttpClientExchange, AReadGivesTheBodyOfATwoHundredAnswerOnly) {
    struct Case {
        const char* name;
        std::string reply;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"a body of its announced length", answer(200, "", "\x09hello"), "\x09hello", 200},
        {"a body that the close ends", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n\x01tail", "\x01tail",
         200},
        {"more bytes than announced", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n\x01xyz", "\x01x", 200},
        {"an empty answer", answer(204, "", ""), "", 204},
        {"a 404 with a body", answer(404, "", "\x01not found"), "", 404},
        {"a 500", answer(500, "", "\x01"), "", 500},
        {"no status line", "hello\r\n\r\n\x01", "", 0},
        {"a head beyond the bound",
         "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(PlatformHttpClient::kResponseHeadLimit, 'f') +
             "\r\n\r\n\x01",
         "", 0},
        {"a head that never ends", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchanged exchanged = exchangeOnce(c.reply);
        EXPECT_EQ(exchanged.body, c.body);
        EXPECT_EQ(exchanged.status, c.status);
    }
}

// A chunked body is decoded whatever length the head also names; one that breaks off,
// a malformed chunk and a coding other than chunked end the answer as a failure, as a
// body that stops short of its announced length does.
TEST(PlatformHttpClientExchange, AChunkedAnswerIsDecodedAndOneThatBreaksIsAFailure) {
    const std::string chunkedHead =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* name;
        std::string reply;
        std::string body;
        bool failed;
    };
    const Case cases[] = {
        {"chunks with extensions and trailers",
         chunkedHead + "4;x=1\r\n\x01"
                       "abc\r\n3;y\r\ndef\r\n0\r\nX-Sum: 1\r\n\r\n",
         "\x01"
         "abcdef",
         false},
        {"chunks over an announced length",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\n\x01xy\r\n0\r\n\r\n",
         "\x01xy", false},
        {"the coding in capitals between blanks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding:  CHUNKED \r\n\r\n2\r\n\x01z\r\n0\r\n\r\n", "\x01z", false},
        {"an empty chunked body", chunkedHead + "0\r\n\r\n", "", false},
        {"a large chunk read in small blocks",
         chunkedHead + "400\r\n" + std::string(1024, 'q') + "\r\n0\r\n\r\n", std::string(1024, 'q'), false},
        {"cut inside a chunk",
         chunkedHead + "5\r\n\x01"
                       "ab",
         "\x01"
         "ab",
         true},
        {"cut before the last chunk",
         chunkedHead + "3\r\n\x01"
                       "ab\r\n",
         "\x01"
         "ab",
         true},
        {"cut inside the trailers", chunkedHead + "1\r\n\x01\r\n0\r\nX-Sum: 1\r\n", "\x01", true},
        {"a malformed size", chunkedHead + "zz\r\n\x01\r\n0\r\n\r\n", "", true},
        {"a chunk longer than its size",
         chunkedHead + "1\r\n\x01"
                       "abc\r\n0\r\n\r\n",
         "\x01", true},
        {"a size beyond 64 bits", chunkedHead + "10000000000000001\r\n\x01\r\n0\r\n\r\n", "", true},
        {"another coding",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\n\x01\r\n0\r\n\r\n", "", true},
        {"a body short of its length",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n\x01"
         "abc",
         "\x01"
         "abc",
         true},
        {"a body of its length", answer(200, "", "\x01hi"), "\x01hi", false},
        {"a body that the close ends", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n\x01tail", "\x01tail",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchanged exchanged = exchangeOnce(c.reply);
        EXPECT_EQ(exchanged.body, c.body);
        EXPECT_EQ(exchanged.status, 200);
        EXPECT_EQ(exchanged.failed, c.failed);
    }
    // The next exchange of a client starts without the earlier failure.
    LoopbackServer server(false, [](const HTTPRequest& request, const LoopbackServer::Write& write) {
        write(request.path == "/a" ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n\x01"
                                   : answer(200, "", "\x01"));
    });
    PlatformHttpClient client(settingsWithClock([] { return 0u; }));
    ASSERT_TRUE(client.post("127.0.0.1", "/a", server.port(), &kZero, 1, false, nullptr));
    readAll(client);
    EXPECT_TRUE(client.answerFailed());
    ASSERT_TRUE(client.post("127.0.0.1", "/b", server.port(), &kZero, 1, false, nullptr));
    EXPECT_EQ(readAll(client), "\x01");
    EXPECT_FALSE(client.answerFailed());
}

// The length is read whole: a value the client cannot be sure of fails the answer before
// any byte of the body is handed on, where a lax reading would have ended a body early
// (as 0 or "12") or read on past it.
TEST(PlatformHttpClientExchange, AContentLengthThatIsNotOneDecimalNumberFailsTheAnswer) {
    const std::string kBody = std::string("\x01") + "ab";
    struct Case {
        const char* name;
        std::string length;
        std::string body;
        bool failed;
    };
    const Case cases[] = {
        {"digits", "3", kBody, false},
        {"digits between blanks", " \t3 ", kBody, false},
        {"the same value twice", "3, 3", kBody, false},
        {"the header given twice alike", "3\r\nContent-Length: 3", kBody, false},
        {"letters", "abc", "", true},
        {"a number then letters", "1x", "", true},
        {"a sign", "+3", "", true},
        {"a negative length", "-1", "", true},
        {"a hexadecimal length", "0x3", "", true},
        {"an empty value", "", "", true},
        {"a value past 64 bits", "18446744073709551616", "", true},
        {"two different values", "3, 1", "", true},
        {"the header given twice apart", "3\r\nContent-Length: 1", "", true},
        {"an empty list item", "3,", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchanged exchanged =
            exchangeOnce("HTTP/1.1 200 OK\r\nContent-Length: " + c.length + "\r\n\r\n" + kBody);
        EXPECT_EQ(exchanged.body, c.body);
        EXPECT_EQ(exchanged.failed, c.failed);
    }
}

TEST(PlatformHttpClientExchange, AReadWithoutDataBeyondTheSilenceLimitEndsTheAnswer) {
    HeldServer server(answer(200, "", "\x01late"));
    // Each look at the clock moves it on by a third of the limit: the fourth look, 12 s
    // after the read began, is past it.
    std::atomic<uint32_t> now{0};
    std::atomic<int> looks{0};
    PlatformHttpClient client(settingsWithClock([&] {
        ++looks;
        return now.fetch_add(PlatformHttpClient::kResponseSilenceLimitMs / 3 + 1);
    }));
    ASSERT_TRUE(client.post("127.0.0.1", "/idle/S/0", server.port(), &kZero, 1, false, nullptr));
    uint8_t buffer[8];
    EXPECT_EQ(client.readResponse(buffer, sizeof buffer), -1);
    EXPECT_EQ(looks.load(), 4);
    const int before = looks.load();
    EXPECT_EQ(client.readResponse(buffer, sizeof buffer), -1) << "no answer is left to read";
    EXPECT_EQ(looks.load(), before + 1) << "the later read answers at once";
    EXPECT_TRUE(client.answerFailed()) << "a silent server is not an answer";
}

// A server that goes silent inside a body has not ended it: the bytes it may send later
// are lost with the dropped answer, so the read's end is a failure, never the body's end.
TEST(PlatformHttpClientExchange, SilenceInsideABodyEndsTheAnswerAsAFailure) {
    const std::string lengthHead = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n";
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string closeHead = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    const std::string partial[] = {lengthHead + "\x01" + "ab", chunkedHead + "3\r\n\x01" + "ab\r\n",
                                   closeHead + "\x01" + "ab"};
    for (const std::string& part : partial) {
        SCOPED_TRACE(part);
        SilentServer server(part);
        std::atomic<bool> silent{false};
        std::atomic<uint32_t> now{0};
        // The clock stands while bytes come; once they are all read it moves on by half the
        // limit at each look.
        PlatformHttpClient client(settingsWithClock([&] {
            return silent ? now.fetch_add(PlatformHttpClient::kResponseSilenceLimitMs / 2 + 1) : now.load();
        }));
        ASSERT_TRUE(client.post("127.0.0.1", "/idle/S/0", server.port(), &kZero, 1, false, nullptr));
        uint8_t buffer[8];
        std::string body;
        while (body.size() < 3) {
            const int32_t got = client.readResponse(buffer, 3 - body.size());
            ASSERT_GT(got, 0);
            body.append(reinterpret_cast<const char*>(buffer), size_t(got));
        }
        EXPECT_EQ(body,
                  "\x01"
                  "ab");
        EXPECT_FALSE(client.answerFailed());
        silent = true;
        EXPECT_EQ(client.readResponse(buffer, sizeof buffer), -1);
        EXPECT_TRUE(client.answerFailed());
    }
}

TEST(PlatformHttpClientExchange, APlainPostGoesThroughTheSystemProxyWithItsWholeUrl) {
    LoopbackServer proxy(false, [](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", "\x01"));
    });
    HttpExchangeSettings settings = settingsWithClock([] { return 0u; });
    const int proxyPort = proxy.port();
    settings.network = std::make_shared<host::systemconfiguration::NetworkState>(
        [proxyPort] {
            return host::systemconfiguration::ProxyDictionary{{"HTTPEnable", int64_t(1)},
                                                              {"HTTPProxy", std::string("127.0.0.1")},
                                                              {"HTTPPort", int64_t(proxyPort)}};
        },
        &host::systemconfiguration::NetworkState::systemInterfaces);
    PlatformHttpClient client(std::move(settings));
    ASSERT_TRUE(client.post("203.0.113.5", "/open/1", 80, &kZero, 1, false, nullptr));
    EXPECT_EQ(readAll(client), "\x01");
    const std::vector<HTTPRequest> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "http://203.0.113.5:80/open/1");
    EXPECT_EQ(requests[0].headers.at("Host"), "203.0.113.5:80");
}

TEST(PlatformHttpClientExchange, ALineBreakInTheRequestRefusesThePost) {
    LoopbackServer server(false, [](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "", "\x01"));
    });
    struct Case {
        const char* name;
        std::string host, path, contentType;
    };
    const Case cases[] = {
        {"a CR LF in the content type", "127.0.0.1", "/open/1", "text/plain\r\nX-Injected: 1"},
        {"a lone LF in the content type", "127.0.0.1", "/open/1", "text/plain\nX-Injected: 1"},
        {"a CR in the path", "127.0.0.1", "/open/1\rX", "text/plain"},
        {"a LF in the host", "127.0.0.1\nX", "/open/1", "text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformHttpClient client(settingsWithClock([] { return 0u; }));
        EXPECT_FALSE(client.post(c.host, c.path, server.port(), &kZero, 1, false, &c.contentType));
        uint8_t byte;
        EXPECT_EQ(client.readResponse(&byte, 1), -1);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(PlatformHttpClientExchange, APostToNoServerFailsAndLeavesNothingToRead) {
    int port = 0;
    const int fd = testsupport::listenOnLoopback(false, port);
    ASSERT_GE(fd, 0);
    ::close(fd);
    PlatformHttpClient client(settingsWithClock([] { return 0u; }));
    EXPECT_FALSE(client.post("127.0.0.1", "/open/1", port, &kZero, 1, false, nullptr));
    uint8_t byte;
    EXPECT_EQ(client.readResponse(&byte, 1), -1);
}

// The clock stands still, so only the abort can end the read.
TEST(PlatformHttpClientExchange, AnAbortEndsAReadWaitingOnAnotherThread) {
    HeldServer server(answer(200, "", "\x01"));
    PlatformHttpClient client(settingsWithClock([] { return 0u; }));
    ASSERT_TRUE(client.post("127.0.0.1", "/idle/S/0", server.port(), &kZero, 1, false, nullptr));
    std::atomic<int32_t> got{1};
    std::thread reader([&] {
        uint8_t byte;
        got = client.readResponse(&byte, 1);
    });
    client.abort();
    reader.join();
    EXPECT_EQ(got.load(), -1);
    uint8_t byte;
    EXPECT_EQ(client.readResponse(&byte, 1), -1);

    // The client serves the next exchange after the abort.
    server.held.open();
    ASSERT_TRUE(client.post("127.0.0.1", "/idle/S/1", server.port(), &kZero, 1, false, nullptr));
    EXPECT_EQ(readAll(client), "\x01");
}

TEST(PlatformHttpClientExchange, AnAbortWithAnAnswerPendingReturnsWithoutWaitingForIt) {
    HeldServer server(answer(200, "", "\x01"));
    {
        PlatformHttpClient client(settingsWithClock([] { return 0u; }));
        ASSERT_TRUE(client.post("127.0.0.1", "/close/S/3", server.port(), &kZero, 1, false, nullptr));
        // The answer comes only after the test: an abort that waited for it would not return.
        client.abort();
        uint8_t byte;
        EXPECT_EQ(client.readResponse(&byte, 1), -1);
    }
}

}  // namespace
