// Who may copy a stream's pictures into a bitmap. BitmapData.draw of a Video showing a
// server stream is refused until the server's "|RtmpSampleAccess" allows video, whoever
// draws; of a Video showing a file of another domain it is refused while no policy file
// opened the file to the content. The content is remote (www.example); the server is the
// loopback media server, and the file a loopback port nothing listens on.

#include <gtest/gtest.h>

#include <string>

#include "player/script/PlayerErrorId.h"
#include "tests/api/NetStreamScriptWorld.h"

namespace Quenvar::sharedobjecttest {
namespace {

class StreamPictureAccessTest : public NetStreamScriptWorld {
protected:
    Atom videoShowing(Atom stream) {
        const Atom video = keep(construct(definition("Video", "vantor.media"), {number(8), number(8)}));
        call(video, "attachNetStream", {stream});
        return video;
    }
    // A draw of `video` into a new bitmap whose pixels start as `kUntouched`.
    Outcome drawn(Atom video) {
        const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                           {number(8), number(8), kFalseAtom, number(kUntouched)}));
        Outcome outcome = attempt([&] { return call(bitmap, "draw", {video}); });
        untouched = core->toNumber(call(bitmap, "getPixel32", {number(3), number(3)})) == double(kUntouched);
        return outcome;
    }
    // The server's "|RtmpSampleAccess" with its two switches.
    static nettest::Bytes sampleAccess(bool audio, bool video) {
        nettest::Bytes body;
        nettest::appendAmfString(body, "|RtmpSampleAccess");
        body.insert(body.end(), {1, uint8_t(audio ? 1 : 0), 1, uint8_t(video ? 1 : 0)});
        return body;
    }
    // The switches as the stream takes them from its delivered data messages.
    static void streamTakes(coreplayer::NetStreamCore& core, bool audio, bool video) {
        core.takeDataMessageName("|RtmpSampleAccess",
                                 net::RtmpMessage::make(18, 1, 0, sampleAccess(audio, video)));
    }

    static constexpr uint32_t kUntouched = 0xFF402010;
    bool untouched = false;
};

TEST_F(StreamPictureAccessTest, AServerStreamsPicturesAreDrawnOnlyOnceItsServerAllowsVideo) {
    const Atom connection = connected();
    ASSERT_NE(connection, kNullObjectAtom);
    const Atom stream = keep(numberedStream(connection));
    ASSERT_NE(stream, kNullObjectAtom);
    const Atom video = videoShowing(stream);
    set(stream, "bufferTime", number(0.1));
    call(stream, "play", {text("clip")});
    // The server begins stream 1, allows its audio and sends its pictures.
    ASSERT_TRUE(peer->sendControl(4, {0, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(peer->sendCommand(status("onStatus", 0, "NetStream.Play.Start"), 1));
    ASSERT_TRUE(peer->sendMessage(5, 18, 1, 0, sampleAccess(true, false)));
    for (uint32_t t = 0; t <= 400; t += 40)
        ASSERT_TRUE(peer->sendMessage(6, 9, 1, t, {uint8_t(t % 200 ? 0x22 : 0x12), 0, 0, 0}));

    const Outcome before = drawn(video);
    EXPECT_TRUE(before.threw);
    EXPECT_EQ(before.error.errorId, coreplayer::PlayerErrorId::SecuritySandboxViolation);
    EXPECT_TRUE(untouched) << "a refused draw changes no pixel";

    coreplayer::NetStreamCore* core = coreOf(stream);
    ASSERT_TRUE(framesUntil([&] { return core->audioSampleAccess(); }));
    EXPECT_TRUE(drawn(video).threw) << "the audio switch opens no picture";

    streamTakes(*core, false, true);
    EXPECT_FALSE(drawn(video).threw);
    streamTakes(*core, false, false);
    EXPECT_TRUE(drawn(video).threw) << "the last switch holds";
}

TEST_F(StreamPictureAccessTest, AFileOfAnotherDomainIsNotDrawnWithoutItsPolicyFile) {
    const Atom connection = construct(definition("NetConnection", "vantor.net"));
    call(connection, "connect", {kNullObjectAtom});
    const Atom stream = keep(construct(definition("NetStream", "vantor.net"), {connection}));
    const Atom video = videoShowing(stream);
    const std::string url = "http://127.0.0.1:" + std::to_string(nettest::closedLoopbackPort()) + "/clip.flv";
    call(stream, "play", {text(url.c_str())});

    const Outcome refused = drawn(video);
    EXPECT_TRUE(refused.threw);
    EXPECT_EQ(refused.error.errorId, coreplayer::PlayerErrorId::SecuritySandboxViolation);
    EXPECT_TRUE(untouched);

    // Pictures of bytes the content appends are its own.
    call(stream, "play", {kNullObjectAtom});
    EXPECT_FALSE(drawn(video).threw);
}

}  // namespace
}  // namespace Quenvar::sharedobjecttest
