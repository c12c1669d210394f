// A server stream's audio at buffer time 0 plays through the live output, outside the
// mixer; its output channel lets the mixer analyse what it plays, under the security
// context of the connection's URL, whose verdict for every reader follows the server's
// "|RtmpSampleAccess" audio switch. What the spectrum native does is done here on the
// mixer's capture: it is refused when one of the capture's owners is out of reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api/media/SoundAccess.h"
#include "host/audiotoolbox/AudioQueue.h"
#include "media/sound/PlatformStreamOutput.h"
#include "media/sound/SoundMix.h"
#include "net/security/SecurityContextTable.h"
#include "tests/player/SoundFixtures.h"
#include "tests/stream/LiveStreamMessages.h"
#include "tests/stream/StreamFixture.h"

using namespace coreplayer;

namespace livesampleaccess {
namespace {

class PlayingHost final : public SoundChannelHost {
public:
    bool soundPaused() const override { return false; }
    bool soundMuted() const override { return false; }
    SoundXform globalSoundXform() const override { return {}; }
};

class LiveSampleAccessTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
        mix.init(&output);
        connection = std::make_unique<TestStreamConnection>("rtmp://media.example/app");
    }
    void TearDown() override {
        StreamFixture::TearDown();
        mix.shutdown();
    }
    StreamEnvironment environment() {
        StreamEnvironment environment;
        environment.soundMix = &mix;
        environment.soundHost = &soundHost;
        environment.securityContexts = &table;
        environment.makeLiveAudioOutput = [](StreamOutputClient& client, int32_t rate, int channels) {
            return createAudioQueueStreamOutput(client, rate, channels);
        };
        return environment;
    }
    // 100 ms more of the tone, taken by the live output.
    void sendTone(NetStreamCore& stream) {
        for (int packet = 0; packet < 5; ++packet, m_sentMs += 20) {
            stream.enqueueMessage(
                connection->message(8, m_sentMs, streamtests::tonePacket(m_sentMs * 2205 / 100)), true);
            ASSERT_TRUE(liveAudioTaken(stream));
        }
    }
    // One mixer pass; the capture it left.
    SoundSpectrumCapture mixOnce() {
        const uint32_t index = m_next;
        soundfixtures::pumpBuffers(mix, m_next, 1);
        const SoundOutputBuffer& played = mix.buffer(index);
        heardInMixer = std::any_of(played.data, played.data + played.size, [](uint8_t b) { return b != 0; });
        SoundSpectrumCapture capture;
        EXPECT_TRUE(mix.copySpectrum(capture));
        return capture;
    }

    soundfixtures::SilentStereoOutput output;
    SoundMix mix;
    PlayingHost soundHost;
    SecurityContextTable table;
    bool heardInMixer = false;

private:
    uint32_t m_next = 0;
    uint32_t m_sentMs = 0;
};

TEST_F(LiveSampleAccessTest, TheServersAudioSwitchDecidesWhetherTheLiveOutputsSamplesMayBeAnalysed) {
    NetStreamCore& stream = playingCore(1000, environment());
    stream.setBufferTime(0);
    ASSERT_TRUE(stream.directMode());
    ASSERT_TRUE(stream.liveAudioIsAnalysed());
    stream.startDataFeeder();
    const SecurityContext* reader = table.getContext("http://media.example/movie.swf", 30, true, 1);

    struct Case {
        const char* step;
        bool sendSwitch, audio, analysed;
    };
    for (const Case& c :
         {Case{"before the server said anything", false, false, false},
          Case{"audio allowed", true, true, true}, Case{"audio refused again", true, false, false}}) {
        SCOPED_TRACE(c.step);
        if (c.sendSwitch)
            stream.takeDataMessageName("|RtmpSampleAccess", streamtests::sampleAccessMessage(c.audio, true));
        sendTone(stream);
        const SoundSpectrumCapture capture = mixOnce();
        EXPECT_FALSE(heardInMixer) << "the live output plays the stream; the mixer does not play it again";
        ASSERT_EQ(capture.ownerCount, 1u);
        EXPECT_EQ(Quenvar::soundContextMayAccess(reader, capture.owners[0]), c.analysed);
        const int16_t loudest = *std::max_element(capture.left, capture.left + SoundSpectrumCapture::kFrames);
        EXPECT_GT(loudest, 4000) << "the tone the live output plays is in the capture";
        EXPECT_TRUE(std::equal(capture.left, capture.left + SoundSpectrumCapture::kFrames, capture.right));
        EXPECT_EQ(capture.owners[0], stream.audioSampleContext()) << "the context of the connection's URL";
    }
    stream.close();
    EXPECT_EQ(mix.channelCount(), 0u) << "the output channel leaves the mixer with the live output";
}

// Without a mixer the live output plays as before, with no channel to analyse.
TEST_F(LiveSampleAccessTest, WithoutAMixerTheLiveOutputHasNoChannel) {
    StreamEnvironment plain = environment();
    plain.soundMix = nullptr;
    NetStreamCore& stream = playingCore(1000, std::move(plain));
    stream.setBufferTime(0);
    ASSERT_TRUE(stream.hasLiveAudioOutput());
    EXPECT_FALSE(stream.liveAudioIsAnalysed());
}

}  // namespace
}  // namespace livesampleaccess
