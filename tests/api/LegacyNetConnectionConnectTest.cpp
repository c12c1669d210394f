// A legacy NetConnection's connect to a media server: the URL is completed against the
// calling content's own ("rtmp:/app" takes its host, "localhost" for a file), the
// connect command names it as given, and a URL that cannot be completed or that the
// content may not read fails the connect before any transport starts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/api/SharedObjectWorld.h"
#include "tests/net/RtmpTestPeer.h"

namespace Quenvar::sharedobjecttest {

class LegacyNetConnectionConnectTest : public LegacyScriptRoadTest {
protected:
    void TearDown() override {
        if (m_savedContext) player->rootMovie->securityContext = *m_savedContext;
        LegacyScriptRoadTest::TearDown();
    }
    // The content that calls from here on: its sandbox and URL.
    void callFrom(int32_t sandbox, const char* url) {
        if (!m_savedContext) m_savedContext = player->rootMovie->securityContext;
        m_content.sandboxType = sandbox;
        m_content.url = url;
        player->rootMovie->securityContext = &m_content;
    }
    // A new connection's connect with that URL, what it answered and what it heard.
    struct Outcome {
        bool result;
        std::vector<std::string> heard;
        avm1::ScriptObject* face;
        avm1::LegacyNetConnection* core;
    };
    Outcome connect(const char* url) {
        legacyRemoteHeard().clear();
        avm1::ScriptObject* face = newScriptConnection();
        const bool result = scriptCall(face->atom(), "connect", {legacyText(url)}).booleanValue();
        return {result, legacyRemoteHeard(), face, avm1::LegacyNetConnection::ofFace(face)};
    }

private:
    coreplayer::SecurityContext m_content;
    std::optional<coreplayer::SecurityContext*> m_savedContext;
};

// A media-server URL with one slash, or a colon and port before it, takes the host of
// the content; a blank before the scheme is passed over. The object keeps the URL as
// given, and the transport starts for the completed one.
TEST_F(LegacyNetConnectionConnectTest, AMediaServerUrlIsCompletedWithTheContentsHost) {
    struct Case {
        int32_t sandbox;
        const char* content;
        const char* url;
        const char* completed;
    };
    constexpr int32_t kRemote = coreplayer::SecurityContext::kRemote;
    const Case cases[] = {
        {kRemote, "http://www.example/games/chat.swf", "rtmp:/chat/lobby", "rtmp://www.example/chat/lobby"},
        {kRemote, "http://www.example/games/chat.swf", "RTMPT::8080/chat", "rtmpt://www.example:8080/chat"},
        {kRemote, "http://www.example/games/chat.swf", "  rtmp://media.example/chat",
         "rtmp://media.example/chat"},
        {coreplayer::SecurityContext::kLocalWithNetwork, "file:///games/chat.swf", "rtmps:/chat",
         "rtmps://localhost/chat"},
    };
    for (const Case& c : cases) {
        callFrom(c.sandbox, c.content);
        const Outcome outcome = connect(c.url);
        EXPECT_TRUE(outcome.result) << c.url;
        EXPECT_TRUE(outcome.heard.empty()) << c.url << ": the server's answer comes later";
        ASSERT_NE(outcome.core, nullptr) << c.url;
        EXPECT_EQ(outcome.core->url(), c.completed) << c.url;
        EXPECT_NE(outcome.core->transport(), nullptr) << c.url;
        EXPECT_FALSE(outcome.core->isRemotingConnection()) << c.url;
        EXPECT_EQ(legacyTextOf(member(outcome.face, "uri")), c.url) << "the URL as given";
        scriptCall(outcome.face->atom(), "close", {});
    }
}

// A URL that cannot be completed, or whose server the content may not reach (content
// from a file that may read files only), fails at once; no transport starts.
TEST_F(LegacyNetConnectionConnectTest, AnIncompleteOrRefusedMediaServerUrlFailsTheConnect) {
    struct Case {
        int32_t sandbox;
        const char* content;
        const char* url;
    };
    constexpr int32_t kRemote = coreplayer::SecurityContext::kRemote;
    constexpr int32_t kFilesOnly = coreplayer::SecurityContext::kLocalWithFile;
    const Case cases[] = {
        {kRemote, "http://www.example/games/chat.swf", "rtmp:chat"},
        {kRemote, "http://www.example/games/chat.swf", "rtmp:"},
        {kFilesOnly, "file:///games/chat.swf", "rtmp://media.example/chat"},
        {kFilesOnly, "file:///games/chat.swf", "rtmp:/chat"},
        {kFilesOnly, "file:///games/chat.swf", "rtmfp://media.example/chat"},
    };
    for (const Case& c : cases) {
        callFrom(c.sandbox, c.content);
        const Outcome outcome = connect(c.url);
        EXPECT_FALSE(outcome.result) << c.url;
        EXPECT_EQ(outcome.heard, std::vector<std::string>{"status NetConnection.Connect.Failed error"})
            << c.url;
        EXPECT_EQ(isConnectedOf(outcome.face), "false") << c.url;
        EXPECT_FALSE(outcome.core && outcome.core->transport()) << c.url << ": no transport started";
    }
    EXPECT_FALSE(reachesAServer());
}

// Over a real transport: the completed URL reaches the loopback server, and the connect
// command names the URL as given and the application path.
TEST_F(LegacyNetConnectionConnectTest, TheTransportReachesTheCompletedHostAndTheCommandNamesTheUrlAsGiven) {
    containerReachesLoopback() = true;
    nettest::RtmpTestServer rtmpServer;
    callFrom(coreplayer::SecurityContext::kRemote, "http://127.0.0.1/games/chat.swf");
    const std::string url = "rtmp::" + std::to_string(rtmpServer.port()) + "/chat/lobby";
    const Outcome outcome = connect(url.c_str());
    ASSERT_TRUE(outcome.result);
    std::string name;
    double id = 0;
    nettest::PeerMessage message;
    std::unique_ptr<nettest::RtmpPeer> peer = rtmpServer.acceptFirstCommand(name, id, message);
    ASSERT_TRUE(peer);
    EXPECT_EQ(name, "connect");
    const std::string payload(message.payload.begin(), message.payload.end());
    for (const std::string& member :
         {nettest::amfNamedString("app", "chat/lobby"), nettest::amfNamedString("tcUrl", url)})
        EXPECT_NE(payload.find(member), std::string::npos) << member;
    EXPECT_EQ(outcome.core->url(), "rtmp://127.0.0.1:" + std::to_string(rtmpServer.port()) + "/chat/lobby");
    scriptCall(outcome.face->atom(), "close", {});
}

}  // namespace Quenvar::sharedobjecttest
