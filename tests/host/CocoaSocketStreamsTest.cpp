// Socket streams against the loopback HTTP(S) server, whose root the trust store is given.
#include "host/cfnetwork/CocoaSocketStreams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/security/SecureTransport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using host::CocoaSocketStreams;
using testsupport::LoopbackServer;
using testsupport::TestCertificateAuthority;

// Trusts the test authority's root while a test runs, so certificates it signs for the loopback
// server verify. The trust store lies outside the fixture, hence the replacement in TearDown.
// GoogleTest makes a new fixture, and so a new authority, for each test.
struct CocoaSocketStreamsTest : testing::Test {
    void SetUp() override { ASSERT_TRUE(host::SecTrustStoreReplaceRoots(authority.rootPem())); }
    void TearDown() override { host::SecTrustStoreReplaceRoots(""); }

    // Writes a request for `path` and reads until the server closes; nullopt on a failure
    // before any answer, or when the deadline passes.
    static std::optional<std::string> exchange(CocoaSocketStreams& streams, const std::string& path) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // One deadline covers writing and reading together.
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
        size_t written = 0;
        while (written < request.size()) {
            // A write may take only part of the request, or nothing; 0 just leads to another try
            // until the deadline. Only a negative result is a failure.
            const int32_t put = streams.write(request.data() + written, int32_t(request.size() - written));
            if (put < 0 || std::chrono::steady_clock::now() > limit) return std::nullopt;
            written += size_t(put);
        }
        std::string answer;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < limit) {
            const int32_t got = streams.read(buffer, sizeof buffer);
            // A negative read means the pair has ended, by a close or by an error. Bytes received
            // before that count as the answer, so a caller has to compare the whole text to notice
            // one cut short.
            if (got < 0) return answer.empty() ? std::nullopt : std::optional<std::string>(answer);
            answer.append(buffer, size_t(got));
        }
        return std::nullopt;
    }

    TestCertificateAuthority authority;
};

TEST_F(CocoaSocketStreamsTest, PlainAndSecurePairsCarryAnExchange) {
    const auto handler = [](const testsupport::HTTPRequest& request, const LoopbackServer::Write& write) {
        write(testsupport::answer(200, "", "path " + request.path));
    };
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "TLS" : "plain");
        LoopbackServer server(false, handler, secure ? &authority : nullptr);
        ASSERT_TRUE(server.listening());
        CocoaSocketStreams streams;
        // The plain pair also reports kSecureNegotiationStarted, so this result does not tell
        // whether TLS is in use; the server's handshakeDone() below does.
        ASSERT_EQ(streams.connectSecure("127.0.0.1", server.port(), secure),
                  CocoaSocketStreams::kSecureNegotiationStarted);
        const auto answer = exchange(streams, "/streams");
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, testsupport::answer(200, "", "path /streams"));
        EXPECT_EQ(server.handshakeDone(), secure);
        EXPECT_TRUE(streams.close());
        EXPECT_EQ(streams.read(nullptr, 0), -1) << "a closed pair reads nothing";
    }
}

TEST_F(CocoaSocketStreamsTest, AnUntrustedServerOrAClosedPortFails) {
    // The authority's root is trusted in this test too, so the refusal comes from the leaf being
    // self-signed.
    auto leaf = authority.issue("IP:127.0.0.1", -60, 3600, true);
    LoopbackServer server(
        false, [](const auto&, const auto& write) { write(testsupport::answer(200, "", "")); }, &authority,
        leaf.get());
    CocoaSocketStreams streams;
    // Connecting still succeeds, because the certificate is judged only later, while the exchange
    // drives the streams.
    ASSERT_EQ(streams.connectSecure("127.0.0.1", server.port(), true),
              CocoaSocketStreams::kSecureNegotiationStarted);
    EXPECT_EQ(exchange(streams, "/"), std::nullopt) << "a self-signed certificate ends the pair";
    EXPECT_FALSE(server.handshakeDone());

    // Relies on nothing listening on port 1 of the loopback interface. The last check asks for TLS
    // on a pair that never connected.
    CocoaSocketStreams refused;
    EXPECT_FALSE(refused.connect("127.0.0.1", 1));
    EXPECT_EQ(refused.connectSecure("127.0.0.1", 1, true), 0);
    EXPECT_EQ(refused.startSecure("127.0.0.1"), 0);
}

}  // namespace
