// A legacy NetConnection over the peer transport: "rtmfp:" alone connects without a
// server, an "rtmfp://" URL reaches its server on the control flow, and the peer getters
// tell the session's ids and, once it is keyed, its nonces.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/api/SharedObjectWorld.h"
#include "tests/net/RtmfpResponder.h"
#include "tests/net/RtmpTestPeer.h"

namespace Quenvar::sharedobjecttest {

namespace {

bool isPeerIdText(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

class LegacyNetConnectionRtmfpTest : public LegacyScriptRoadTest {
protected:
    std::string getter(avm1::ScriptObject* connection, const char* name) {
        const LegacyAtom value = scriptCall(connection->atom(), name, {});
        return value.isUndefined() ? "undefined" : legacyTextOf(value);
    }
    // Frame steps until the connection's onStatus heard something.
    bool heardStatus() {
        return nettest::framesUntil([&] { player->processNetConnections(); },
                                    [&] { return !legacyRemoteHeard().empty(); });
    }
};

// No server: the transport tells the success at the next frame; the session has its own
// id and no far end, so there is no far id and no nonce.
TEST_F(LegacyNetConnectionRtmfpTest, RtmfpAloneConnectsWithoutAServer) {
    for (const char* url : {"rtmfp:", "RTMFP:"}) {
        legacyRemoteHeard().clear();
        avm1::ScriptObject* connection = newScriptConnection();
        EXPECT_TRUE(scriptCall(connection->atom(), "connect", {legacyText(url)}).booleanValue()) << url;
        EXPECT_TRUE(legacyRemoteHeard().empty()) << url << ": told at a frame, not during the call";
        ASSERT_TRUE(heardStatus()) << url;
        EXPECT_EQ(legacyRemoteHeard(),
                  std::vector<std::string>{"status NetConnection.Connect.Success status"})
            << url;
        EXPECT_EQ(isConnectedOf(connection), "true") << url;
        EXPECT_EQ(getter(connection, "protocol"), "rtmfp") << url;
        EXPECT_TRUE(isPeerIdText(getter(connection, "nearID"))) << url << " " << getter(connection, "nearID");
        for (const char* name : {"farID", "nearNonce", "farNonce"})
            EXPECT_EQ(getter(connection, name), "") << url << " " << name;
        scriptCall(connection->atom(), "close", {});
        EXPECT_EQ(legacyRemoteHeard().back(), "status NetConnection.Connect.Closed status") << url;
        EXPECT_EQ(isConnectedOf(connection), "false") << url;
    }
}

// A server on the peer transport: the connect command goes first on the control flow,
// the server's answer connects the object, and the getters name the server's peer id and
// the nonces of the session both ends keyed.
TEST_F(LegacyNetConnectionRtmfpTest, AnRtmfpUrlReachesItsServerAndTellsTheSessionsIds) {
    std::atomic<uint32_t> clock{1000};
    nettest::RtmfpResponder server(clock);
    ASSERT_TRUE(server.ready());
    avm1::ScriptObject* connection = newScriptConnection();
    EXPECT_EQ(getter(connection, "nearID"), "undefined") << "no connection yet";
    EXPECT_TRUE(scriptCall(connection->atom(), "connect", {legacyText(server.url().c_str())}).booleanValue());
    ASSERT_TRUE(heardStatus());
    EXPECT_EQ(legacyRemoteHeard(), std::vector<std::string>{"status NetConnection.Connect.Success status"});
    EXPECT_EQ(isConnectedOf(connection), "true");
    EXPECT_EQ(getter(connection, "protocol"), "rtmfp");

    const std::string nearId = getter(connection, "nearID");
    EXPECT_TRUE(isPeerIdText(nearId)) << nearId;
    EXPECT_EQ(getter(connection, "farID"), server.peerIdText());
    EXPECT_NE(nearId, server.peerIdText());
    EXPECT_EQ(getter(connection, "nearNonce"), server.sessionNonce(true));
    EXPECT_EQ(getter(connection, "farNonce"), server.sessionNonce(false));
    EXPECT_EQ(getter(connection, "nearNonce").size(), 64u);

    const auto received = server.receivedCopy();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].command, "connect");
    EXPECT_EQ(received[0].transaction, 1);
    EXPECT_EQ(received[0].type, net::rtmp::kAmf0Command);

    scriptCall(connection->atom(), "close", {});
    EXPECT_EQ(legacyRemoteHeard().back(), "status NetConnection.Connect.Closed status");
    EXPECT_EQ(getter(connection, "nearID"), "") << "the closed transport has no session";
}

}  // namespace Quenvar::sharedobjecttest
