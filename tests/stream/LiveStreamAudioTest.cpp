// A stream's audio at buffer time 0: it bypasses the decoder and plays through the live
// audio output as it comes, through the jitter buffer for voice codecs or when the
// script's useJitterBuffer switch says so. The switch is kept by the stream and handed
// to each live output it makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "host/audiotoolbox/AudioQueue.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "media/sound/PlatformStreamOutput.h"
#include "media/sound/codecs/G711.h"
#include "tests/player/LoopbackListening.h"
#include "tests/stream/StreamFixture.h"

using namespace coreplayer;

namespace {

constexpr uint8_t kMuLaw = 0x82;  // G.711 mu-law, 8 kHz, 16-bit, mono
constexpr uint8_t kPcm22k = 0x0A;

std::vector<uint8_t> muLawTone(uint32_t fromSample, uint32_t samples, double frequency) {
    std::vector<uint8_t> payload{kMuLaw};
    for (uint32_t i = 0; i < samples; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * double(fromSample + i) / 8000;
        payload.push_back(linearToMuLaw(int16_t(std::lrint(8000 * std::sin(phase)))));
    }
    return payload;
}

class LiveStreamAudioTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
    }
    // The live outputs play on capture queues the test pumps.
    StreamEnvironment environment() {
        StreamEnvironment environment;
        environment.makeLiveAudioOutput = [this](StreamOutputClient& client, int32_t rate, int channels) {
            auto made = createAudioQueueStreamOutput(client, rate, channels);
            platform = made.get();
            return made;
        };
        return environment;
    }
    // A server stream whose script set the buffer time to 0 while it played.
    NetStreamCore& directStream() {
        auto& stream = playingCore(1000, environment());
        stream.setBufferTime(0);
        return stream;
    }
    PlatformStreamOutput* platform = nullptr;
};

TEST_F(LiveStreamAudioTest, VoiceAtBufferTimeZeroIsHeardThroughTheLiveOutput) {
    auto& stream = directStream();
    ASSERT_TRUE(stream.directMode());
    ASSERT_TRUE(stream.hasLiveAudioOutput());
    stream.startDataFeeder();
    // 1.5 s of a 400 Hz tone in 20 ms packets, one every 20 ms.
    for (uint32_t ms = 0; ms < 1500; ++ms) {
        if (ms % 20 == 0) {
            stream.enqueueMessage(connection->message(8, ms, muLawTone(ms * 8, 160, 400)), true);
            ASSERT_TRUE(liveAudioTaken(stream));
        }
        advanceMs(1);
        host::audioQueuePumpAllDue();
    }
    EXPECT_TRUE(stream.liveAudioUsesJitterBuffer()) << "G.711 always goes through the jitter buffer";
    ASSERT_NE(platform, nullptr);
    host::AudioQueueRef queue = streamOutputQueue(*platform);
    ASSERT_NE(queue, nullptr);
    // The last half second heard: the tone at its level.
    EXPECT_NEAR(loopbackToneLevel(loopbackLastHeard(queue, 4000), 400, 8000), 8000, 400);
    const std::string path = loopbackBuildTreePath("live-stream-voice-tone.wav");
    ASSERT_TRUE(host::audioQueueWriteWav(queue, path));
    EXPECT_GT(std::filesystem::file_size(path), 44u + 8000u * 2u);
    stream.close();
}

// The switch set before the stream plays reaches the live output made at buffer time 0;
// set while it plays, at once; leaving buffer time 0 lets the output go.
TEST_F(LiveStreamAudioTest, TheJitterSwitchIsKeptAndHandedToTheLiveOutput) {
    auto& stream = makeCore(environment());
    stream.setUseJitterBuffer(true);
    EXPECT_FALSE(stream.hasLiveAudioOutput());
    stream.beginPlay("clip");
    stream.onStreamReset(false);
    stream.setBufferTime(1000);
    EXPECT_FALSE(stream.hasLiveAudioOutput()) << "a buffered stream plays through its decoder";
    stream.setBufferTime(0);
    ASSERT_TRUE(stream.hasLiveAudioOutput());
    EXPECT_TRUE(stream.liveAudioUsesJitterBuffer());
    EXPECT_TRUE(stream.useJitterBuffer());

    stream.startDataFeeder();
    stream.enqueueMessage(connection->message(8, 0, std::vector<uint8_t>(1 + 882, 0)), true);
    ASSERT_TRUE(liveAudioTaken(stream));
    stream.setUseJitterBuffer(false);
    EXPECT_FALSE(stream.useJitterBuffer());
    EXPECT_FALSE(stream.liveAudioUsesJitterBuffer()) << "PCM goes straight to the output";

    stream.setBufferTime(500);
    EXPECT_FALSE(stream.hasLiveAudioOutput());
    EXPECT_FALSE(stream.useJitterBuffer()) << "the switch stays with the stream";
    stream.close();
}

// No decoder here plays AAC: at buffer time 0 the stream keeps its configuration, its
// packets are dropped by the live output without a sound and without a crash, and every
// message is released.
TEST_F(LiveStreamAudioTest, AacAtBufferTimeZeroKeepsItsConfigurationAndStaysSilent) {
    auto& stream = directStream();
    stream.startDataFeeder();
    const std::vector<uint8_t> configuration = {0xAF, 0, 0x12, 0x10};
    stream.enqueueMessage(connection->message(8, 0, configuration), true);
    ASSERT_TRUE(liveAudioTaken(stream));
    EXPECT_EQ(stream.heldAudioConfiguration(), configuration);
    for (uint32_t ms = 0; ms < 500; ++ms) {
        if (ms % 23 == 0) {
            std::vector<uint8_t> packet = {0xAF, 1};
            for (int i = 0; i < 200; ++i) packet.push_back(uint8_t(i * 37 + ms));
            stream.enqueueMessage(connection->message(8, ms, std::move(packet)), true);
            ASSERT_TRUE(liveAudioTaken(stream));
        }
        advanceMs(1);
        host::audioQueuePumpAllDue();
    }
    if (platform) {
        const std::vector<uint8_t> heard = host::audioQueueCapturedBytes(streamOutputQueue(*platform));
        EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(stream.heldAudioConfiguration(), configuration);
    stream.close();
}

// A pause at buffer time 0 empties what the live output holds; nothing is lost to the
// connection's count of messages.
TEST_F(LiveStreamAudioTest, APauseAtBufferTimeZeroEmptiesTheLiveOutput) {
    auto& stream = directStream();
    stream.startDataFeeder();
    for (uint32_t t = 0; t < 200; t += 20) {
        std::vector<uint8_t> payload(1 + 441 * 2, 0x10);
        payload[0] = kPcm22k;
        stream.enqueueMessage(connection->message(8, t, std::move(payload)), true);
        ASSERT_TRUE(liveAudioTaken(stream));
    }
    stream.call({CommandValue::object(), CommandValue::of(std::string("pause")), CommandValue::null(),
                 CommandValue::of(true)});
    EXPECT_TRUE(stream.paused());
    EXPECT_TRUE(stream.hasLiveAudioOutput());
    EXPECT_TRUE(stream.liveQueue().empty());
    stream.close();
    EXPECT_FALSE(stream.hasLiveAudioOutput());
}

}  // namespace
