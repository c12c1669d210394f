// The sound mixer's frequency analysis over a server stream playing at buffer time 0: its audio
// plays through the live output, whose channel in the player's mixer lets the analysis
// see it only while the server's "|RtmpSampleAccess" allows its audio.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "host/audiotoolbox/AudioQueue.h"
#include "media/sound/PlatformStreamOutput.h"
#include "media/sound/SoundMix.h"
#include "media/stream/NetStreamCore.h"
#include "player/core/PlayerSounds.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/player/SoundFixtures.h"
#include "tests/stream/LiveStreamMessages.h"
#include "tests/stream/StreamTestWorld.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar {
namespace livestreamanalysis {
namespace {

// Runs the script-level spectrum call against a server stream whose audio leaves through a capture
// queue, and checks when the call is refused. The fixture wires one mix into both the player and
// the stream, so what the live output plays can show up in the analysis. A test calls liveStream()
// once, then playTone() before each analysis, because playTone() uses the stream without a null
// check. The allowance set by a data message stays with the stream, so the cases of the test
// depend on their order.
class LiveStreamSoundAnalysisTest : public PlayerStageWorld<> {
protected:
    void beforeStage() override {
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
        player->attachGlobals(globals);
        mix.init(&output);
        player->setSoundMix(&mix);
        // A loaded root movie: the content the analysis's caller acts for.
        swfwriter::MovieDescription movie;
        movie.version = 16;
        movie.frames.push_back(swfwriter::Frame{});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie), "http://media.example/movie.swf");
    }
    // The stream was given pointers to the mix and the player's sound host, so it closes first.
    // The mix shuts down last because the player was handed its address too. The null check covers
    // a test that ends before liveStream().
    void TearDown() override {
        if (stream) stream->close();
        stream.reset();
        PlayerStageWorld::TearDown();
        mix.shutdown();
    }
    // A server stream the script set to buffer time 0, its audio played by the live
    // output on a capture queue.
    coreplayer::NetStreamCore& liveStream() {
        coreplayer::StreamEnvironment environment;
        environment.soundMix = &mix;
        environment.soundHost = &player->soundHost();
        environment.securityContexts = &player->securityContexts;
        environment.makeLiveAudioOutput = [](coreplayer::StreamOutputClient& client, int32_t rate,
                                             int channels) {
            return coreplayer::createAudioQueueStreamOutput(client, rate, channels);
        };
        stream = std::make_unique<coreplayer::NetStreamCore>(&connection, std::move(environment));
        stream->registerStreamId(1);
        stream->beginPlay("clip");
        stream->onStreamReset(false);
        stream->setBufferTime(1000);
        stream->setBufferTime(0);
        stream->startDataFeeder();
        return *stream;
    }
    // 100 ms of the tone reach the live output; one mixer pass follows.
    void playTone() {
        // The clock runs on across calls: the first call sends 0 to 80 ms, the next 100 to 180, so
        // timestamps never step back. The tone's offset grows by 20 * 2205 / 100 = 441 per packet,
        // with no remainder.
        for (int packet = 0; packet < 5; ++packet, m_sentMs += 20) {
            stream->enqueueMessage(
                connection.message(8, m_sentMs, streamtests::tonePacket(m_sentMs * 2205 / 100)), true);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (;;) {
                {
                    // The inner braces drop the lock before the sleep; holding it would keep the
                    // queue's consumer from taking the packet.
                    std::lock_guard live(stream->liveQueue().lock());
                    if (!stream->liveQueue().head(coreplayer::StreamQueue::kAudio)) break;
                }
                // A fatal assertion leaves only this method, which therefore has to return void.
                ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the live output never took the audio";
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        soundfixtures::pumpBuffers(mix, m_next, 1);
    }
    Atom mixer() { return definition("SoundMixer", "vantor.media"); }

    coreplayer::CoreGlobals globals;
    soundfixtures::SilentStereoOutput output;
    coreplayer::SoundMix mix;
    TestStreamConnection connection{"rtmp://media.example/app"};
    // Declared after the connection and the mix it points to, so it is destroyed before them.
    std::unique_ptr<coreplayer::NetStreamCore> stream;

private:
    uint32_t m_next = 0;
    uint32_t m_sentMs = 0;
};

TEST_F(LiveStreamSoundAnalysisTest, TheSoundAnalysisSeesTheLiveStreamOnlyWhileTheServerAllowsItsAudio) {
    coreplayer::NetStreamCore& live = liveStream();
    ASSERT_TRUE(live.liveAudioIsAnalysed());
    struct Case {
        const char* step;
        bool sendSwitch, audio;
    };
    // The first case sends no message, so it checks the default; the third shows that an allowance
    // can be withdrawn.
    for (const Case& c : {Case{"before the server said anything", false, false},
                          Case{"audio allowed", true, true}, Case{"audio refused again", true, false}}) {
        SCOPED_TRACE(c.step);
        if (c.sendSwitch)
            live.takeDataMessageName("|RtmpSampleAccess", streamtests::sampleAccessMessage(c.audio, true));
        playTone();
        // A new array for each case, so a length of 0 can't be hidden by an earlier result.
        const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
        const Outcome outcome = attempt([&] { return call(mixer(), "computeSpectrum", {bytes}); });
        EXPECT_EQ(outcome.threw, !c.audio);
        if (outcome.threw) {
            EXPECT_EQ(outcome.error.errorId, coreplayer::PlayerErrorId::SecuritySandboxViolation);
            EXPECT_EQ(core->toNumber(get(bytes, "length")), 0) << "nothing is written";
            continue;
        }
        // 512 floats of 4 bytes each.
        ASSERT_EQ(core->toNumber(get(bytes, "length")), 2048);
        double loudest = 0;
        for (int i = 0; i < 512; ++i)
            loudest = std::max(loudest, std::abs(core->toNumber(call(bytes, "readFloat"))));
        // 8000 / 32768 is about 0.244, so the bound sits just under half the tone's peak.
        EXPECT_GT(loudest, 0.12) << "the tone the live output plays (8000 / 32768)";
    }
}

}  // namespace
}  // namespace livestreamanalysis
}  // namespace Quenvar
