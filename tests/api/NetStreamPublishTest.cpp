// A NetStream publishing to the loopback media server: the publish command, the data
// messages of send, the server's start, an attached microphone's packets and the
// unpublish on close.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/media/MicrophoneObject.h"
#include "host/audiotoolbox/AudioCaptureUnit.h"
#include "media/microphone/MicrophoneInstance.h"
#include "tests/api/MicrophoneTestStream.h"
#include "tests/api/NetStreamScriptWorld.h"

namespace Quenvar::sharedobjecttest {
namespace {

class NetStreamPublishTest : public NetStreamScriptWorld {
protected:
    // Publishes "live" through a publish queue of a second and gives the microphone, set
    // to send a tone as mu-law without silence.
    Atom publishThroughTheQueue(Atom stream) {
        set(stream, "bufferTime", number(1));
        call(stream, "publish", {text("live")});
        EXPECT_EQ(nextCommand(), "\"publish\" 0 null \"live\" @1");
        host::setCaptureSignal(host::CaptureSignal{host::CaptureSignalKind::kTone, 500, 8000, 1, {}});
        const Atom microphone = call(definition("Microphone", "vantor.media"), "getMicrophone");
        set(microphone, "codec", text("pcmu"));
        call(microphone, "setSilenceLevel", {number(0), number(0)});
        return microphone;
    }
};

// A publishing stream: "publish" with its one or two names (a playing stream closes
// first), the server's start reaching the listeners, data messages only while it
// publishes, the attached microphone's packets through the publish queue in order with
// their spacing, an empty packet when the microphone goes, and the unpublish on close.
TEST_F(NetStreamPublishTest, AStreamPublishesItsMicrophoneAndDataToTheServer) {
    const Atom connection = connected();
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = numberedStream(connection);
    ASSERT_NE(stream, kNullObjectAtom);
    call(stream, "addEventListener", {text("netStatus"), listeners->listener("c")});
    call(stream, "send", {text("onIdle"), number(1)});
    call(stream, "play", {text("clip")});
    EXPECT_EQ(nextCommand(), "\"play\" 0 null \"clip\" @1");
    call(stream, "send", {text("onPlaying"), number(2)});

    struct Publish {
        std::vector<Atom> arguments;
        std::vector<std::string> sent;
    };
    const Publish publishes[] = {
        {{text("live")}, {"\"closeStream\" 0 null @1", "\"publish\" 0 null \"live\" @1"}},
        {{text("live"), text("record")}, {"\"publish\" 0 null \"live\" \"record\" @1"}},
        {{text("live"), text("")}, {"\"publish\" 0 null \"live\" @1"}},
        {{}, {"\"publish\" 0 null null @1"}},
    };
    for (const Publish& publish : publishes) {
        call(stream, "publish", publish.arguments);
        for (const std::string& expected : publish.sent) EXPECT_EQ(nextCommand(), expected);
        EXPECT_EQ(coreOf(stream)->playState(), coreplayer::NetStreamCore::kPublishing);
    }

    call(stream, "send", {text("onCue"), number(3)});
    nettest::PeerMessage data;
    ASSERT_TRUE(peer->readMessageOfType(18, data));
    nettest::Bytes cue;
    nettest::appendAmfString(cue, "onCue");
    nettest::appendAmfNumber(cue, 3);
    EXPECT_EQ(data.payload, cue) << "the first data message: none went while idle or playing";
    EXPECT_EQ(data.streamId, 1u);

    ASSERT_TRUE(peer->sendCommand(status("onStatus", 0, "NetStream.Publish.Start"), 1));
    ASSERT_TRUE(framesUntil([&] { return contains(statuses(), "NetStream.Publish.Start status"); }));

    // Through the publish queue: a buffer time of a second.
    const Atom microphone = publishThroughTheQueue(stream);
    coreplayer::MicrophoneInstance* instance =
        static_cast<MicrophoneObject*>(atomObject(microphone))->instance();
    ASSERT_NE(instance, nullptr);
    MicrophoneTestStream heard(1);
    instance->attachNetStream(&heard);
    call(stream, "attachAudio", {microphone});

    std::vector<nettest::PeerMessage> packets;
    nettest::PeerMessage packet;
    while (packets.size() < 6 && peer->readMessageOfType(8, packet)) packets.push_back(packet);
    ASSERT_EQ(packets.size(), 6u);
    call(stream, "attachAudio", {kNullObjectAtom});
    instance->detachNetStream(&heard);
    std::vector<uint32_t> heardTimes;
    for (const coreplayer::MicrophoneMessage& message : heard.messages())
        heardTimes.push_back(message.timestamp);
    ASSERT_GE(heardTimes.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].streamId, 1u);
        ASSERT_EQ(packets[i].payload.size(), 161u) << "the mu-law byte and 160 samples, no trailer";
        EXPECT_EQ(packets[i].payload[0], 0x82);
        if (i == 0) continue;
        EXPECT_GT(packets[i].timestamp, packets[i - 1].timestamp) << "in order";
    }
    // The recorder heard the microphone from before the stream did: the server's packets
    // line up with a run of what it heard, spaced alike.
    bool spacingFound = false;
    for (size_t first = 0; first + packets.size() <= heardTimes.size() && !spacingFound; ++first) {
        bool same = true;
        for (size_t i = 1; i < packets.size(); ++i)
            same = same &&
                   packets[i].timestamp - packets[0].timestamp == heardTimes[first + i] - heardTimes[first];
        spacingFound = same;
    }
    std::string shown;
    for (const auto& p : packets) shown += std::to_string(p.timestamp) + " ";
    shown += "| ";
    for (uint32_t t : heardTimes) shown += std::to_string(t) + " ";
    EXPECT_TRUE(spacingFound) << "the timestamps keep the microphone's spacing: " << shown;

    nettest::PeerMessage last;
    do {
        ASSERT_TRUE(peer->readMessageOfType(8, last));
    } while (!last.payload.empty());
    EXPECT_EQ(last.streamId, 1u) << "the end of the microphone's sound";

    call(stream, "close");
    EXPECT_EQ(nextCommand(), "\"closeStream\" 0 null @1") << "the unpublish";
    EXPECT_EQ(coreOf(stream)->playState(), coreplayer::NetStreamCore::kIdle);
    player->microphones().clear();
    host::setCaptureSignal(host::CaptureSignal{});
    call(connection, "close");
}

// On an AMF3 connection the publish goes in the AMF3 command form and a data message as
// type 15: a 0 byte, then each value switched to AMF3.
TEST_F(NetStreamPublishTest, AnAmf3StreamSendsItsDataInTheAmf3Form) {
    const Atom connection = connected(3);
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = numberedStream(connection);
    ASSERT_NE(stream, kNullObjectAtom);
    call(stream, "publish", {text("live")});
    EXPECT_EQ(nextCommand(), "[17] \"publish\" 0 null \"live\" @1");
    call(stream, "send", {text("onCue")});
    nettest::PeerMessage data;
    ASSERT_TRUE(peer->readMessageOfType(15, data));
    EXPECT_EQ(data.payload, (nettest::Bytes{0, 0x11, 0x06, 0x0B, 'o', 'n', 'C', 'u', 'e'}));
    call(connection, "close");
}

// A publishing stream moved to a new connection of a server that keeps streams: the new
// server numbers it, and the microphone's packets go there through publish sources made
// on the new transport.
TEST_F(NetStreamPublishTest, AStreamAttachedToANewConnectionPublishesThroughNewSources) {
    constexpr uint32_t kKeepsStreams = 32;
    const Atom first = connected(0, kKeepsStreams);
    ASSERT_NE(first, kNullObjectAtom);
    const Atom stream = numberedStream(first);
    ASSERT_NE(stream, kNullObjectAtom);
    const Atom microphone = publishThroughTheQueue(stream);
    call(stream, "attachAudio", {microphone});
    nettest::PeerMessage packet;
    ASSERT_TRUE(peer->readMessageOfType(8, packet));
    EXPECT_EQ(packet.streamId, 1u);

    std::unique_ptr<nettest::RtmpPeer> second;
    const Atom next = connected(0, kKeepsStreams, &second);
    ASSERT_NE(next, kNullObjectAtom);
    call(stream, "attach", {next});
    EXPECT_EQ(coreOf(stream)->streamId(), 0u) << "no id until the new server gives one";
    EXPECT_EQ(nettest::nextCommand(*second), "\"createStream\" 2 null");
    nettest::Bytes created = nettest::amfCommand("_result", 2);
    nettest::appendAmfNull(created);
    nettest::appendAmfNumber(created, 5);
    ASSERT_TRUE(second->sendCommand(created));
    ASSERT_TRUE(framesUntil([&] { return coreOf(stream)->streamId() == 5; }));
    ASSERT_TRUE(second->readMessageOfType(8, packet)) << "the microphone reaches the new server";
    EXPECT_EQ(packet.streamId, 5u);
    EXPECT_EQ(packet.payload.size(), 161u);

    call(stream, "attachAudio", {kNullObjectAtom});
    player->microphones().clear();
    host::setCaptureSignal(host::CaptureSignal{});
    call(next, "close");
    call(first, "close");
}

// Only a server that keeps streams lets a stream move: to any other the stream stays.
TEST_F(NetStreamPublishTest, AServerThatKeepsNoStreamsKeepsTheStreamWhereItIs) {
    const Atom first = connected();
    ASSERT_NE(first, kNullObjectAtom);
    const Atom stream = numberedStream(first);
    ASSERT_NE(stream, kNullObjectAtom);
    std::unique_ptr<nettest::RtmpPeer> second;
    const Atom next = connected(0, 32, &second);
    ASSERT_NE(next, kNullObjectAtom);
    call(stream, "attach", {next});
    EXPECT_EQ(coreOf(stream)->streamId(), 1u);
    call(stream, "send", {text("onCue")});
    call(stream, "publish", {text("live")});
    EXPECT_EQ(nextCommand(), "\"publish\" 0 null \"live\" @1") << "still on the first connection";
    call(next, "close");
    call(first, "close");
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest
