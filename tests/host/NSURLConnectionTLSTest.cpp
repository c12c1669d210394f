#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/foundation/NSURLConnection.h"
#include "host/foundation/RunLoop.h"
#include "tests/support/LoopbackHttpServer.h"

namespace host {
namespace {

struct Outcome : NSURLConnectionDelegate {
    std::vector<std::string> calls;
    int errorCode = 0;
    bool ended = false;
    void connection_didReceiveResponse(NSURLConnection&, const NSHTTPURLResponse&) override {
        calls.push_back("response");
    }
    void connection_didReceiveData(NSURLConnection&, const std::string&) override { calls.push_back("data"); }
    void connectionDidFinishLoading(NSURLConnection&) override {
        calls.push_back("finish");
        ended = true;
    }
    void connection_didFailWithError(NSURLConnection&, const NSError& error) override {
        calls.push_back("error");
        errorCode = error.code;
        ended = true;
    }
};

// The server's certificate is signed by a root made for this run, which no system store
// holds: only once the root is installed does a transfer go through.
TEST(NSURLConnectionTLS, AServerIsTrustedOnlyThroughARootOfTheSystemOrAnInstalledOne) {
    testsupport::TestCertificateAuthority authority;
    struct Case {
        bool installed;
        std::vector<std::string> calls;
        int errorCode;
    };
    for (bool ipv6 : {false, true}) {
        testsupport::LoopbackServer server(
            ipv6,
            [](const testsupport::HTTPRequest&, const testsupport::LoopbackServer::Write& write) {
                write(testsupport::answer(200, "", "ok"));
            },
            &authority);
        if (ipv6 && !server.listening()) GTEST_SKIP() << "no IPv6 loopback here";
        ASSERT_TRUE(server.listening());
        for (const Case& c : {Case{false, {"error"}, NSURLErrorServerCertificateUntrusted},
                              Case{true, {"response", "data", "finish"}, 0}}) {
            SCOPED_TRACE(server.url(c.installed ? " installed" : " not installed"));
            NSURLConnection::setInstalledRootCertificates(c.installed ? authority.rootPem() : std::string());
            Outcome outcome;
            NSURLConnection::connectionWithRequest_delegate_startImmediately(NSURLRequest(server.url("/")),
                                                                             &outcome);
            double end = RunLoop::now() + testsupport::kDeadline;
            while (!outcome.ended && RunLoop::now() < end)
                RunLoop::current()->runUntil(RunLoop::now() + 0.01);
            EXPECT_EQ(outcome.calls, c.calls);
            EXPECT_EQ(outcome.errorCode, c.errorCode);
        }
        NSURLConnection::setInstalledRootCertificates({});
    }
}

}  // namespace
}  // namespace host
