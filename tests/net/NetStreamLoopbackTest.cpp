// A stream core on a connection to the loopback media server: createStream, the play
// command, the server's stream begin and media reaching the viewer through the decode
// thread, then pause, seek and the closing commands, in their AMF0 and AMF3 forms as the
// server reads them.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "media/stream/NetStreamCore.h"
#include "tests/net/PeerCommandText.h"
#include "tests/net/RecordingScriptSide.h"
#include "tests/net/RtmpTestPeer.h"
#include "tests/net/RtmpTransportWorld.h"
#include "tests/player/RecordingMediaDecoder.h"

namespace {

using coreplayer::CommandValue;
using coreplayer::NetStreamCore;
using nettest::PeerMessage;

// The connection's side for streams: messages of the stream's message stream go to its
// core, the server's stream begin resets it.
class StreamingSide : public nettest::RecordingScriptSide {
public:
    // Ownership follows the result: on false the message is untouched and stays with the caller,
    // on true it has been moved into the core. Until makeStream sets the pointer nothing matches,
    // so the replies to connect and createStream take the ordinary path.
    bool routeStreamMessage(std::unique_ptr<net::RtmpMessage>& message) override {
        NetStreamCore* core = stream.load();
        if (!core || message->streamId != core->streamId()) return false;
        // In RTMP, type 8 is audio and 9 is video; these are queued for playing. Other types are
        // still handed to the core, through releaseMessage, so they too count as taken.
        if (message->type == 8 || message->type == 9) {
            core->enqueueMessage(std::move(message), true);
        } else {
            core->releaseMessage(std::move(message));
        }
        return true;
    }
    void onStreamControl(uint16_t event, uint32_t streamId, const uint8_t*, size_t) override {
        NetStreamCore* core = stream.load();
        // Event 0 is RTMP's stream begin. The test's control bytes 0 0, 0 0 0 1 read as event 0
        // for stream 1, which matches the id registered in makeStream.
        if (core && event == 0 && streamId == core->streamId()) core->onStreamReset(false);
    }
    using NetConnectionCore::sendMessage;
    // Not owned. Users load it once into a local, so the null check and the calls see the same
    // core. The atomic does not keep the core alive: clear this before destroying it.
    std::atomic<NetStreamCore*> stream{nullptr};
};

// Passes what the stream core sends on to the connection. It keeps a reference to the side, which
// therefore has to outlive it.
class StreamConnectionOverCore : public coreplayer::StreamConnection {
public:
    explicit StreamConnectionOverCore(StreamingSide& side) : m_side(side) {}
    // Milliseconds since this object was built, on a clock that never steps back. The 32-bit
    // result wraps after about 49.7 days.
    uint32_t playerTimeMs() const override {
        return uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
                .count());
    }
    // The id argument is ignored, so the message goes out with whatever stream id it already
    // carries.
    void sendStreamMessage(uint32_t, net::RtmpMessage message) override {
        m_side.sendMessage(std::move(message));
    }
    void sendConnectionMessage(net::RtmpMessage message) override { m_side.sendMessage(std::move(message)); }
    uint32_t addPendingCall(const CommandValue&) override { return 0; }
    void releaseReceived(const net::RtmpMessage& message) override {
        // The transport is null once the connection has been shut down; there is then nothing to
        // tell.
        if (net::NetConnectionIO* transport = m_side.transport()) transport->releaseReceived(message);
    }
    const char* uri() const override { return "rtmp://127.0.0.1/vod"; }
    bool deliverStreamError(const char*, const char*, const char*) override { return false; }

private:
    StreamingSide& m_side;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

struct EncodedScriptSide : coreplayer::StreamScriptSide {
    Delivery deliverStatus(const std::string& code, const std::string&, const std::string&,
                           const std::string&) override {
        // The lock covers statuses only. The encoding is a plain field, written in makeStream
        // before the core exists.
        std::lock_guard guard(lock);
        statuses.push_back(code);
        return {true, false};
    }
    uint32_t objectEncoding() const override { return encoding; }
    uint32_t encoding = 0;
    std::mutex lock;
    std::vector<std::string> statuses;
};

struct Viewer : coreplayer::StreamViewer {
    void showFrame(const coreplayer::DecodedFrame& frame) override { last = frame.timestamp; }
    void clearImage() override {}
    // Starts at -1 because 0 is a real timestamp: the first picture sent has it, and the wait for
    // a picture tests for >= 0.
    std::atomic<int64_t> last{-1};
    coreplayer::VideoSource* source = nullptr;
};

struct NetStreamOverLoopback : nettest::RtmpTransportTest {
    void SetUp() override {
        RtmpTransportTest::SetUp();
        side.toQueue = true;
    }
    void TearDown() override {
        // Order matters: first routing stops reaching the core, then the core goes, then the
        // connection it sends through. The base comes last because the transport was started with
        // its environment. After a completed run the first two steps find nothing left to do.
        side.stream = nullptr;
        core.reset();
        side.shutdown(closing);
        net::NetConnectionIO::reapClosingTransports(closing, true);
        RtmpTransportTest::TearDown();
    }
    template <typename Done>
    bool framesUntil(Done done) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
        while (std::chrono::steady_clock::now() < end) {
            // The result is ignored, so a connection that ended shows up only as false at the
            // deadline. The condition is tested after the round's work, hence at least one round
            // runs even if it already holds.
            side.processFrame();
            // There is no core yet while peerWithStream is waiting for its answers.
            if (core) core->decodeStep();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::string nextCommand(nettest::RtmpPeer& peer) { return nettest::nextCommand(peer); }
    // The id has to be that of the command being answered, as 1 for connect; a null comes before
    // the information object.
    static nettest::Bytes answer(const char* name, double id, const char* code) {
        nettest::Bytes bytes = nettest::amfCommand(name, id);
        nettest::appendAmfNull(bytes);
        nettest::appendAmfObject(bytes, {{"code", code}, {"level", "status"}});
        return bytes;
    }
    // Connected, with message stream 1 made by createStream.
    std::unique_ptr<nettest::RtmpPeer> peerWithStream(nettest::RtmpTestServer& server) {
        net::ConnectCommand command;
        command.app = "vod";
        command.tcUrl = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/vod";
        if (!side.startTransport(command, "127.0.0.1", server.port(), net::NetConnectionIO::kRtmp,
                                 environment()))
            return nullptr;
        auto peer = server.accept();
        // rfind with position 0 is a prefix test: only the name and id are compared, and the rest
        // of the connect command may be anything.
        if (!peer || !peer->handshake() || nextCommand(*peer).rfind("\"connect\" 1", 0) != 0) return nullptr;
        if (!peer->sendCommand(answer("_result", 1, "NetConnection.Connect.Success"))) return nullptr;
        if (!framesUntil([&] { return side.connected == true; })) return nullptr;
        side.call("createStream", std::make_unique<nettest::NamedResponder>("stream", true, true), {});
        // Connect took id 1, so the first call gets 2, and the result below has to carry the same
        // 2 to reach the responder.
        if (nextCommand(*peer) != "\"createStream\" 2 null") return nullptr;
        nettest::Bytes result = nettest::amfCommand("_result", 2);
        nettest::appendAmfNull(result);
        nettest::appendAmfNumber(result, 1);
        if (!peer->sendCommand(result)) return nullptr;
        if (!framesUntil([&] { return !side.calls.empty(); }) || side.calls[0] != "stream.onResult 1")
            return nullptr;
        return peer;
    }
    // Call after peerWithStream: the id registered here is the 1 the server gave for createStream.
    // The side learns of the core last, when its id is already set for routing to compare.
    NetStreamCore& makeStream(uint32_t encoding) {
        script.encoding = encoding;
        coreplayer::StreamEnvironment environment;
        environment.openDecoder = [this](const coreplayer::MediaConfig& config,
                                         coreplayer::MediaFormat& format) {
            // Handed over as a raw pointer, so whoever receives it must delete it; the created and
            // destroyed counts are compared at the end of the run.
            auto* decoder = new RecordingMediaDecoder(&counters);
            decoder->open(config, format);
            return static_cast<coreplayer::MediaDecoder*>(decoder);
        };
        core = std::make_unique<NetStreamCore>(&streamConnection, environment);
        core->setScriptSide(&script);
        core->registerStreamId(1);
        side.stream = core.get();
        return *core;
    }
    // An object, the name and a null come before the arguments. For play with "clip" the peer
    // reads "play" 0 null "clip": name, id, the null, then the argument.
    static coreplayer::StreamCall command(const char* name, std::vector<CommandValue> arguments) {
        coreplayer::StreamCall call = {CommandValue::object(), CommandValue::of(std::string(name)),
                                       CommandValue::null()};
        for (auto& argument : arguments) call.push_back(std::move(argument));
        return call;
    }

    void playPauseSeekClose(uint32_t encoding, const std::string& form);

    // Members are destroyed in reverse order, so the core goes before the counters, script and
    // streamConnection it uses, and streamConnection before the side it refers to.
    StreamingSide side;
    StreamConnectionOverCore streamConnection{side};
    EncodedScriptSide script;
    RecordingMediaDecoder::Counters counters;
    std::unique_ptr<NetStreamCore> core;
    net::NetConnectionIO::ClosingList closing;
};

// The whole road of one stream; `form` is what starts each command of the encoding.
void NetStreamOverLoopback::playPauseSeekClose(uint32_t encoding, const std::string& form) {
    nettest::RtmpTestServer server;
    auto peer = peerWithStream(server);
    ASSERT_TRUE(peer) << "connected and created message stream 1";
    auto& stream = makeStream(encoding);
    Viewer viewer;
    stream.attachVideo(&viewer, &viewer.source, false);
    stream.setBufferTime(100);
    stream.call(command("play", {CommandValue::of(std::string("clip"))}));
    EXPECT_EQ(nextCommand(*peer), form + "\"play\" 0 null \"clip\" @1");

    // The server begins the stream and sends its pictures.
    ASSERT_TRUE(peer->sendControl(4, {0, 0, 0, 0, 0, 1}));
    // Eleven video messages on stream 1. The first byte is 0x12 at 0, 200 and 400 and 0x22 at the
    // other eight times; the high four bits are the FLV frame type, 1 for a key frame and 2 for an
    // inter frame, so the run starts with a key frame.
    for (uint32_t t = 0; t <= 400; t += 40)
        ASSERT_TRUE(peer->sendMessage(6, 9, 1, t, {uint8_t(t % 200 ? 0x22 : 0x12), 0, 0, 0}));
    ASSERT_TRUE(framesUntil([&] { return viewer.last >= 0; }))
        << "a picture of the stream reached the viewer";

    // From here no frames are run: the peer has to receive the commands without them. It reads
    // them in sending order, so an added command needs its own nextCommand here.
    stream.call(command("pause", {CommandValue::of(true), CommandValue::of(0.0)}));
    EXPECT_EQ(nextCommand(*peer), form + "\"pause\" 0 null true 0 @1");
    stream.call(command("pause", {CommandValue::of(false), CommandValue::of(0.0)}));
    EXPECT_EQ(nextCommand(*peer), form + "\"pause\" 0 null false 0 @1");
    stream.call(command("seek", {CommandValue::of(2000.0)}));
    EXPECT_EQ(nextCommand(*peer), form + "\"seek\" 0 null 2000 @1");
    stream.call(command("receiveVideoFPS", {CommandValue::of(10.0)}));
    EXPECT_EQ(nextCommand(*peer), form + "\"receiveVideoFPS\" 0 null 10 @1");
    // Teardown sends two commands: closeStream on the stream itself, then deleteStream, which
    // names stream 1 as an argument and has no @1.
    stream.teardown();
    EXPECT_EQ(nextCommand(*peer), form + "\"closeStream\" 0 null @1");
    EXPECT_EQ(nextCommand(*peer), form + "\"deleteStream\" 0 null 1");
    EXPECT_FALSE(stream.feederRunning());
    // Done here and not left to TearDown, because the decoder counts can only be compared once the
    // core is gone.
    side.stream = nullptr;
    core.reset();
    EXPECT_EQ(counters.created.load(), counters.destroyed.load());
}

TEST_F(NetStreamOverLoopback, AStreamPlaysPausesSeeksAndClosesInTheAmf0Form) {
    playPauseSeekClose(0, "");
}

TEST_F(NetStreamOverLoopback, AStreamOfAnAmf3ObjectSendsTheAmf3Form) {
    // 17 is the RTMP message type of an AMF3 command, so play is expected as [17] "play" 0 null
    // "clip" @1. Connect and createStream are expected without the prefix in both tests, as the
    // encoding is set only after them.
    playPauseSeekClose(3, "[17] ");
}

}  // namespace
