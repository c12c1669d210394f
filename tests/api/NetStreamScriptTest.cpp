// The script VM's NetStream on a connection to the loopback media server: the message
// stream it asks for, the commands it sends (held until the server has numbered the
// stream), the server's statuses and data messages reaching the stream's listeners and
// client, the pictures reaching an attached Video; and the constructor's refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/media/VideoObject.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/SharedObjectWorld.h"
#include "tests/api/StreamDecoderHook.h"
#include "tests/net/PeerCommandText.h"
#include "tests/net/RtmpTestPeer.h"
#include "tests/player/RecordingMediaDecoder.h"

namespace Quenvar::sharedobjecttest {
namespace {

class NetStreamScriptTest : public RemoteSharedObjectScriptTest {
protected:
    void SetUp() override {
        RemoteSharedObjectScriptTest::SetUp();
        containerReachesLoopback() = true;
        coreplayer::SecurityContext* security = player->securityContexts.getContextInSandbox(
            rootUrl(), 30, true, coreplayer::SecurityContext::kRemote);
        m_frame = std::make_unique<MethodFrameScope>(core, movieCodeContext(*this, *player, 30, security));
        useRecordingDecoders<RecordingMediaDecoder>(counters);
    }
    void TearDown() override {
        NetStreamObject::setEnvironmentHook(nullptr);
        m_frame.reset();
        RemoteSharedObjectScriptTest::TearDown();
    }

    template <typename Done>
    bool framesUntil(Done done) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
        while (std::chrono::steady_clock::now() < end) {
            player->processNetConnections();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::string nextCommand() { return nettest::nextCommand(*peer); }
    static nettest::Bytes status(const char* name, double id, const char* code) {
        nettest::Bytes bytes = nettest::amfCommand(name, id);
        nettest::appendAmfNull(bytes);
        nettest::appendAmfObject(bytes, {{"code", code}, {"level", "status"}});
        return bytes;
    }
    // A connection the loopback server has accepted.
    Atom connected() {
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/vod";
        // An AMF0 connection, which a server answer without an encoding leaves as it is.
        set(definition("NetConnection", "vantor.net"), "defaultObjectEncoding", number(0));
        const Atom connection = construct(definition("NetConnection", "vantor.net"));
        call(connection, "connect", {text(url.c_str())});
        peer = server.accept();
        if (!peer || !peer->handshake() || nextCommand().rfind("\"connect\" 1", 0) != 0)
            return kNullObjectAtom;
        if (!peer->sendCommand(status("_result", 1, "NetConnection.Connect.Success"))) return kNullObjectAtom;
        auto* object = dynamic_cast<NetConnectionObject*>(atomObject(connection));
        if (!framesUntil([&] { return object->get_connected(); })) return kNullObjectAtom;
        return connection;
    }
    // A stream of `connection` the server has numbered 1.
    Atom numberedStream(Atom connection) {
        const Atom stream = construct(definition("NetStream", "vantor.net"), {connection});
        if (nextCommand() != "\"createStream\" 2 null") return kNullObjectAtom;
        nettest::Bytes created = nettest::amfCommand("_result", 2);
        nettest::appendAmfNull(created);
        nettest::appendAmfNumber(created, 1);
        if (!peer->sendCommand(created)) return kNullObjectAtom;
        coreplayer::NetStreamCore* core = coreOf(stream);
        return framesUntil([&] { return core->streamId() == 1; }) ? stream : kNullObjectAtom;
    }
    static coreplayer::NetStreamCore* coreOf(Atom stream) {
        return dynamic_cast<NetStreamObject*>(atomObject(stream))->streamCore();
    }
    // The server begins stream 1, tells its start and sends pictures from 0 to 400 ms.
    bool serverPlays() {
        if (!peer->sendControl(4, {0, 0, 0, 0, 0, 1})) return false;
        if (!peer->sendCommand(status("onStatus", 0, "NetStream.Play.Start"), 1)) return false;
        for (uint32_t t = 0; t <= 400; t += 40)
            if (!peer->sendMessage(6, 9, 1, t, {uint8_t(t % 200 ? 0x22 : 0x12), 0, 0, 0})) return false;
        return true;
    }
    bool contains(const std::vector<std::string>& list, const std::string& entry) {
        return std::find(list.begin(), list.end(), entry) != list.end();
    }

    nettest::RtmpTestServer server;
    std::unique_ptr<nettest::RtmpPeer> peer;
    RecordingMediaDecoder::Counters counters;

private:
    std::unique_ptr<MethodFrameScope> m_frame;
};

TEST_F(NetStreamScriptTest, AStreamPlaysFromTheServerToItsClientAndAVideo) {
    const Atom connection = connected();
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = construct(definition("NetStream", "vantor.net"), {connection});
    call(stream, "addEventListener", {text("netStatus"), listeners->listener("c")});
    const Atom client = construct(definition("Object"));
    set(client, "onMetaData", listeners->listener("describer"));
    set(client, "onCuePoint", listeners->listener("describer"));
    set(stream, "client", client);
    EXPECT_EQ(get(stream, "client"), client);
    set(stream, "bufferTime", number(0.1));
    EXPECT_EQ(core->toNumber(get(stream, "bufferTime")), 0.1);

    // Played before the server has numbered the stream: the play waits for the number.
    call(stream, "play", {text("clip")});
    EXPECT_EQ(nextCommand(), "\"createStream\" 2 null");
    nettest::Bytes created = nettest::amfCommand("_result", 2);
    nettest::appendAmfNull(created);
    nettest::appendAmfNumber(created, 1);
    ASSERT_TRUE(peer->sendCommand(created));
    ASSERT_TRUE(framesUntil([&] {
        auto* object = dynamic_cast<NetStreamObject*>(atomObject(stream));
        return object->streamCore()->streamId() == 1;
    }));
    EXPECT_EQ(nextCommand(), "\"play\" 0 null \"clip\" @1");
    nettest::PeerMessage bufferLength;
    ASSERT_TRUE(peer->readMessageOfType(4, bufferLength));
    EXPECT_EQ(bufferLength.payload, (nettest::Bytes{0, 3, 0, 0, 0, 1, 0, 0, 0, 100}))
        << "the buffer time for stream 1";

    const Atom video = construct(definition("Video", "vantor.media"));
    call(video, "attachNetStream", {stream});

    // The server begins the stream, tells its start, sends its metadata, a cue point and
    // its pictures.
    ASSERT_TRUE(peer->sendControl(4, {0, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(peer->sendCommand(status("onStatus", 0, "NetStream.Play.Start"), 1));
    nettest::Bytes metaData;
    nettest::appendAmfString(metaData, "onMetaData");
    nettest::appendAmfObject(metaData, {{"title", "clip"}});
    ASSERT_TRUE(peer->sendMessage(5, 18, 1, 0, metaData));
    nettest::Bytes cuePoint;
    nettest::appendAmfString(cuePoint, "onCuePoint");
    nettest::appendAmfString(cuePoint, "cue-1");
    ASSERT_TRUE(peer->sendMessage(5, 18, 1, 0, cuePoint));
    nettest::Bytes reserved;
    nettest::appendAmfString(reserved, "play");
    nettest::appendAmfString(reserved, "not for script");
    ASSERT_TRUE(peer->sendMessage(5, 18, 1, 0, reserved));
    for (uint32_t t = 0; t <= 400; t += 40)
        ASSERT_TRUE(peer->sendMessage(6, 9, 1, t, {uint8_t(t % 200 ? 0x22 : 0x12), 0, 0, 0}));

    auto* shown = dynamic_cast<VideoObject*>(atomObject(video));
    std::vector<std::string>& descriptions = ListenerLog::ofThisThread().descriptions;
    ASSERT_TRUE(framesUntil([&] {
        return contains(statuses(), "NetStream.Buffer.Full status") && shown->pictureTime() >= 0 &&
               descriptions.size() >= 2;
    })) << "statuses: "
        << statuses().size() << ", picture " << shown->pictureTime();
    EXPECT_TRUE(contains(statuses(), "NetStream.Play.Start status"));
    EXPECT_EQ(descriptions, (std::vector<std::string>{"[object Object]", "cue-1"}))
        << "the metadata and the cue point reach the client; a data message named as a command does not";
    EXPECT_EQ(core->toInt32(get(video, "videoWidth")), 16);
    EXPECT_EQ(core->toInt32(get(video, "videoHeight")), 9);

    call(stream, "pause");
    EXPECT_EQ(nextCommand().rfind("\"pause\" 0 null true ", 0), 0u);
    call(stream, "resume");
    EXPECT_EQ(nextCommand().rfind("\"pause\" 0 null false ", 0), 0u);
    call(stream, "seek", {number(2)});
    EXPECT_EQ(nextCommand(), "\"seek\" 0 null 2000 @1");
    call(stream, "close");
    EXPECT_EQ(nextCommand(), "\"closeStream\" 0 null @1");
    EXPECT_FALSE(coreOf(stream)->feederRunning());
    EXPECT_GT(counters.created.load(), 0);
    EXPECT_EQ(counters.created.load(), counters.destroyed.load()) << "the close let its decoders go";
    call(connection, "close");
}

// A handler of the stream's statuses that closes it while its pictures are decoded: the
// close waits for the next play, which closes first; the stream's threads stop then.
TEST_F(NetStreamScriptTest, ACloseInsideTheStreamsStatusHandlerWaitsForTheNextPlay) {
    const Atom connection = connected();
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = numberedStream(connection);
    ASSERT_NE(stream, kNullObjectAtom);
    call(stream, "addEventListener", {text("netStatus"), listeners->listener("closer")});
    set(stream, "bufferTime", number(0.1));
    nettest::PeerMessage bufferLength;
    ASSERT_TRUE(peer->readMessageOfType(4, bufferLength));
    call(stream, "play", {text("clip")});
    EXPECT_EQ(nextCommand(), "\"play\" 0 null \"clip\" @1");
    ASSERT_TRUE(serverPlays());
    ASSERT_TRUE(framesUntil([&] { return contains(statuses(), "NetStream.Buffer.Full status"); }));
    EXPECT_TRUE(coreOf(stream)->feederRunning()) << "not closed inside the handler";

    call(stream, "play", {text("next")});
    EXPECT_EQ(nextCommand(), "\"closeStream\" 0 null @1");
    EXPECT_EQ(nextCommand(), "\"play\" 0 null \"next\" @1");
    call(connection, "close");
}

TEST_F(NetStreamScriptTest, TheConstructorAndPlayRefuseWhatTheyCannotUse) {
    const Atom unconnected = construct(definition("NetConnection", "vantor.net"));
    const Atom withoutServer = construct(definition("NetConnection", "vantor.net"));
    call(withoutServer, "connect", {kNullObjectAtom});
    struct Refusal {
        const char* what;
        std::vector<Atom> arguments;
        int32_t errorId;
    };
    const Refusal refusals[] = {
        {"a null connection", {kNullObjectAtom}, 2007},
        {"a connection not connected", {unconnected}, 2126},
        {"a group specifier", {withoutServer, text("G:0101")}, 2129},
        {"a peer id", {withoutServer, text("peer")}, 2129},
    };
    for (const Refusal& refusal : refusals)
        EXPECT_EQ(
            raised([&] { construct(definition("NetStream", "vantor.net"), refusal.arguments); }).errorId,
            refusal.errorId)
            << refusal.what;

    const Atom stream =
        construct(definition("NetStream", "vantor.net"), {withoutServer, text("connectToKMX")});
    EXPECT_EQ(raised([&] { call(stream, "play"); }).errorId, 2001);
    call(stream, "play", {text("clip.flv")});
    EXPECT_EQ(core->toNumber(get(stream, "time")), 0) << "a download is not made";
    EXPECT_EQ(raised([&] { set(stream, "client", kNullObjectAtom); }).errorId, 2004);

    // Script times in whole milliseconds, within 32 bits; without a server at least the
    // first adaptive step of 2 s.
    struct Time {
        double seconds;
        double kept;
    };
    for (const Time& time : {Time{-1, 2}, Time{1e12, 4294967.295}, Time{2.5, 2.5}, Time{NAN, 2}}) {
        set(stream, "bufferTime", number(time.seconds));
        EXPECT_EQ(core->toNumber(get(stream, "bufferTime")), time.kept) << time.seconds;
    }
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest
