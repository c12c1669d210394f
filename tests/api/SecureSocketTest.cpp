// SecureSocket driven as scripts drive it, against the loopback HTTPS server with
// certificates made by the test: the status of the server's certificate before and after
// each kind of connect, bytes both ways through the session, and what this platform does
// not offer (certificate details, chain-building certificates, TLS for old applications).

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/security/SecureTransport.h"
#include "net/sockets/SocketConnection.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/NetworkWorld.h"
#include "tests/support/LoopbackHttpServer.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using namespace std::chrono_literals;
using coreplayer::SecurityContext;
using testsupport::LoopbackServer;
using testsupport::TestCertificateAuthority;
namespace PlayerErrorId = coreplayer::PlayerErrorId;

// Every session trusts the run's own root only; application content needs no policy file.
class SecureSocketTest : public NetworkWorld {
protected:
    void SetUp() override {
        NetworkWorld::SetUp();
        ASSERT_TRUE(host::SecTrustStoreReplaceRoots(authority.rootPem()));
    }
    void TearDown() override {
        host::SecTrustStoreReplaceRoots("");
        NetworkWorld::TearDown();
    }

    Atom newSecureSocket() {
        const Atom socket = keep(construct(definition("SecureSocket", "vantor.net")));
        for (const char* type : {"connect", "close", "ioError", "securityError"})
            call(socket, "addEventListener", {text(type), listeners->listener("describer")});
        return socket;
    }
    void connect(Atom socket, const char* host, int port) {
        MethodFrameScope frame(core, content(SecurityContext::kApplication));
        call(socket, "connect", {text(host), intToAtom(port)});
    }
    void pollOnce() {
        coreplayer::enterPlayer(*player, [&] {
            player->doNetworkStep();
            net::pollAllSockets(*globals.asyncManager, &player->asyncMessageOwner, false);
        });
        player->pumpAsyncMessagesIfIdle(100);
    }
    bool pollUntil(const std::function<bool()>& done) {
        for (auto end =
                 std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
             std::chrono::steady_clock::now() < end;) {
            pollOnce();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    // The types of the events described since the last call, with their error ids.
    std::vector<std::string> events() {
        std::vector<std::string> shown;
        for (const std::string& event : ListenerLog::ofThisThread().descriptions) {
            const size_t type = event.find("type=\"") + 6;
            std::string line = event.substr(type, event.find('"', type) - type);
            if (const size_t at = event.find("errorID="); at != std::string::npos)
                line += " " + event.substr(at, event.find_first_of(" ]", at) - at);
            shown.push_back(line);
        }
        ListenerLog::ofThisThread().descriptions.clear();
        return shown;
    }
    std::vector<std::string> pollForEvents() {
        std::vector<std::string> seen;
        pollUntil([&] {
            for (const std::string& event : events()) seen.push_back(event);
            return !seen.empty();
        });
        return seen;
    }
    std::string status(Atom socket) { return textOf(get(socket, "serverCertificateStatus")); }

    TestCertificateAuthority authority;
};

// A trusted server: "connect", a request out and the answer in through the session, and
// the peer's close. A new connect forgets the last result until its own comes.
TEST_F(SecureSocketTest, ATrustedServerCarriesBytesBothWaysThroughTheSession) {
    LoopbackServer server(
        false,
        [](const testsupport::HTTPRequest& request, const LoopbackServer::Write& write) {
            write(testsupport::answer(200, "", "path " + request.path));
        },
        &authority);
    ASSERT_TRUE(server.listening());
    const Atom socket = newSecureSocket();
    EXPECT_EQ(status(socket), "unknown");
    connect(socket, "127.0.0.1", server.port());
    EXPECT_EQ(pollForEvents(), std::vector<std::string>{"connect"});
    EXPECT_EQ(status(socket), "trusted");

    call(socket, "writeUTFBytes", {text("GET /over-tls HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")});
    call(socket, "flush");
    EXPECT_EQ(pollForEvents(), std::vector<std::string>{"close"}) << "the server answers and closes";
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/over-tls");
    EXPECT_EQ(status(socket), "trusted");

    // Nothing listens on port 1: the new connect's own result replaces the old one.
    connect(socket, "127.0.0.1", 1);
    EXPECT_EQ(status(socket), "unknown");
    EXPECT_EQ(pollForEvents(), std::vector<std::string>{"ioError errorID=2031"});
    EXPECT_EQ(status(socket), "invalid");
}

// A certificate the session refuses fails the connect with the Socket's "ioError"; the
// status tells why.
TEST_F(SecureSocketTest, ARefusedCertificateFailsTheConnectAndItsStatusTellsWhy) {
    // Each case is named by the status it ends with.
    struct Case {
        const char* status;
        const char* altNames;
        long notBefore, notAfter;
        bool selfSigned;
        int onlyVersion;
    };
    const Case cases[] = {
        {"expired", "IP:127.0.0.1", -7200, -3600, false, 0},
        {"notYetValid", "IP:127.0.0.1", 3600, 7200, false, 0},
        {"principalMismatch", "IP:127.0.0.2", -60, 3600, false, 0},
        {"untrustedSigners", "IP:127.0.0.1", -60, 3600, true, 0},
        {"invalid", "IP:127.0.0.1", -60, 3600, false, TLS1_1_VERSION},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.status);
        auto leaf = authority.issue(each.altNames, each.notBefore, each.notAfter, each.selfSigned);
        LoopbackServer server(
            false, [](const testsupport::HTTPRequest&, const LoopbackServer::Write&) {}, &authority,
            leaf.get(), each.onlyVersion);
        ASSERT_TRUE(server.listening());
        const Atom socket = newSecureSocket();
        connect(socket, "127.0.0.1", server.port());
        EXPECT_EQ(pollForEvents(), std::vector<std::string>{"ioError errorID=2031"});
        EXPECT_EQ(get(socket, "connected"), kFalseAtom);
        EXPECT_EQ(status(socket), each.status);
    }
}

// This platform shows no certificate and builds no chain with the script's certificates.
TEST_F(SecureSocketTest, CertificateDetailsAreNullAndChainBuildingCertificatesAreRefused) {
    LoopbackServer server(
        false, [](const testsupport::HTTPRequest&, const LoopbackServer::Write&) {}, &authority);
    const Atom socket = newSecureSocket();
    EXPECT_EQ(get(socket, "serverCertificate"), kNullObjectAtom);
    connect(socket, "127.0.0.1", server.port());
    EXPECT_EQ(pollForEvents(), std::vector<std::string>{"connect"});
    EXPECT_EQ(get(socket, "serverCertificate"), kNullObjectAtom) << "even after a trusted handshake";

    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    for (const Atom certificate : {bytes, Atom(kNullObjectAtom)})
        for (const Atom trusted : {kTrueAtom, kFalseAtom})
            EXPECT_EQ(raised([&] {
                          call(socket, "addBinaryChainBuildingCertificate", {certificate, trusted});
                      }).errorId,
                      ErrorId::InvalidParam);
    call(socket, "close");
}

// TLS is offered to applications of root version 51 on; older ones cannot make a socket.
TEST_F(SecureSocketTest, OnlyApplicationsOfRootVersion51OnMakeSecureSockets) {
    const Atom secureSocket = definition("SecureSocket", "vantor.net");
    for (const int32_t version : {50, 51}) {
        SCOPED_TRACE(version);
        player->swfVersionLevel = version;
        const bool supported = version >= 51;
        EXPECT_EQ(get(secureSocket, "isSupported"), supported ? kTrueAtom : kFalseAtom);
        if (supported)
            EXPECT_EQ(status(keep(construct(secureSocket))), "unknown");
        else
            EXPECT_EQ(raised([&] { construct(secureSocket); }).errorId,
                      PlayerErrorId::FeatureNotAvailableNow);
    }
}

}  // namespace
}  // namespace Quenvar
