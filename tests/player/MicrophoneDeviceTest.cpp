/*
 * Runs the microphone device against a generated capture signal and a virtual clock, and checks
 * the packets its capture thread hands to a recording client. A test registers the client, starts
 * capture, moves time on in small steps and then reads copies of the messages. Packets are decoded
 * again and the level of the tone in them is compared with the one sent in. The capture signal and
 * the clock source are shared by the whole process, so the fixture sets them up and takes them
 * back around each test.
 */
#include "media/sound/MicrophoneDevice.h"
#include "media/sound/codecs/Nellymoser.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/audiotoolbox/AudioCaptureUnit.h"
#include "host/audiotoolbox/AudioQueue.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "media/sound/LiveAudioOutput.h"
#include "media/sound/PlatformStreamOutput.h"
#include "media/sound/codecs/G711.h"
#include "tests/player/LoopbackListening.h"
#include "tests/support/TestTime.h"

namespace coreplayer {
namespace {

// A client that keeps what the device hands it.
class MicRecorder final : public MicrophoneClient {
public:
    int32_t consumerCount() override { return consumers; }
    bool hasSampleDataListener() override { return listens; }
    bool takesMessages() override { return consumers > 0; }
    // Returning false leaves the output untouched, and the message then comes without a transform
    // trailer.
    bool transformFor(SoundXform& out) override {
        if (!scripted) return false;
        out = xform;
        return true;
    }
    void take(const MicrophoneMessage& message) override {
        // Messages arrive while the capture thread runs, so writers and readers of the list share
        // one lock.
        std::lock_guard<std::mutex> hold(lock);
        messages.push_back(message);
    }
    void activityChanged() override {
        std::lock_guard<std::mutex> hold(lock);
        ++changes;
    }
    // Returns a copy, so a test can walk the messages without holding the lock while capture goes
    // on.
    std::vector<MicrophoneMessage> taken() {
        std::lock_guard<std::mutex> hold(lock);
        return messages;
    }
    int changeCount() {
        std::lock_guard<std::mutex> hold(lock);
        return changes;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(lock);
        messages.clear();
    }

    // These settings are read without the lock. Tests set them before capture starts or between
    // two runs, when the capture thread is waiting on the clock.
    int32_t consumers = 1;
    bool listens = false;
    bool scripted = false;
    SoundXform xform;

private:
    std::mutex lock;
    std::vector<MicrophoneMessage> messages;
    int changes = 0;
};

struct MicWorld : ::testing::Test {
    MicWorld() { host::setCaptureSignal(tone(500, 8000)); }
    // The signal belongs to the host, not to a device, so without this reset a tone set by one
    // test would still sound in the next.
    ~MicWorld() override { host::setCaptureSignal(host::CaptureSignal{}); }
    static host::CaptureSignal tone(double frequency, int32_t amplitude) {
        return host::CaptureSignal{host::CaptureSignalKind::kTone, frequency, amplitude, 1, {}};
    }
    std::unique_ptr<MicrophoneDevice> makeDevice() {
        // The third argument is the stored gain setting, where 50 leaves samples unscaled; the
        // last one is the stored echo suppression setting.
        return std::make_unique<MicrophoneDevice>(0, "Built-in Microphone", 50, false);
    }
    // Starts capture for `recorder` and waits until the thread reads.
    void start(MicrophoneDevice& device, MicRecorder& recorder) {
        // The client comes first, since updateCapture looks for consumers to decide whether to
        // capture. The wait then holds the test until the thread sleeps on the virtual clock; time
        // moved on earlier would race with its start.
        device.addClient(&recorder);
        device.updateCapture(false);
        clock.waitForSleepers(1);
    }
    // Moves virtual time on in 10 ms steps, letting the capture thread take every frame.
    void run(uint64_t millis) {
        // Time goes in whole steps, so a value that is no multiple of ten is rounded up: 15 runs
        // 20 ms. Waiting for the sleeper after each step lets the thread finish that step's audio
        // before more time passes.
        for (uint64_t done = 0; done < millis; done += 10) {
            clock.advance(10 * kMillisecond);
            clock.waitForSleepers(1);
            // Output queues are pumped after the thread has gone back to sleep, so a packet
            // captured in this step has already been fed to a live output.
            host::audioQueuePumpAllDue();
        }
    }
    void stop(MicrophoneDevice& device, MicRecorder& recorder) {
        // True stops capture although the recorder is still registered with a consumer. Stopping
        // comes before removal, so nothing is being delivered to the recorder when it leaves.
        device.updateCapture(true);
        device.removeClient(&recorder);
    }

    // The clock is declared before the scope that installs it. Members are destroyed in reverse,
    // so the scope ends while its clock still exists.
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource useClock{clock};
};

TEST_F(MicWorld, RateCodecAndFramesPerPacketMakeTheFormatByte) {
    struct Op {
        char kind;  // r: setRate, c: setCodec, f: setFramesPerPacket
        int32_t value;
        const char* codec;
    };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        int32_t pending, rate, frames;
        const char* codec;
    };
    // Expected values are the pending format byte, then rate, frames per packet and codec.
    // Nellymoser at 5, 11, 22 and 44 steps through the 0x0C bits: 0x62, 0x66, 0x6A, 0x6E, while 8
    // and 16 have bytes of their own. Rates between steps go up, 7 to 8 and 23 to 44. Frames are
    // held to 1 through 8, and Nellymoser keeps 2. Codec names match in either case.
    const Case cases[] = {
        {"new device", {}, 0x52, 8, 2, "nellymoser"},
        {"rate 5", {{'r', 5, nullptr}}, 0x62, 5, 2, "nellymoser"},
        {"rate 7", {{'r', 7, nullptr}}, 0x52, 8, 2, "nellymoser"},
        {"rate 11", {{'r', 11, nullptr}}, 0x66, 11, 2, "nellymoser"},
        {"rate 16", {{'r', 16, nullptr}}, 0x42, 16, 2, "nellymoser"},
        {"rate 22", {{'r', 22, nullptr}}, 0x6A, 22, 2, "nellymoser"},
        {"rate 23", {{'r', 23, nullptr}}, 0x6E, 44, 2, "nellymoser"},
        {"rate 30", {{'r', 30, nullptr}}, 0x6E, 44, 2, "nellymoser"},
        {"speex", {{'c', 0, "speex"}}, 0xB2, 16, 2, "speex"},
        {"speex at 22", {{'c', 0, "speex"}, {'r', 22, nullptr}}, 0xBA, 16, 2, "speex"},
        {"speex at 22, 3 frames",
         {{'c', 0, "speex"}, {'r', 22, nullptr}, {'f', 3, nullptr}},
         0xB2,
         16,
         3,
         "speex"},
        {"upper-case mu-law", {{'c', 0, "PCMU"}}, 0x82, 8, 2, "pcmu"},
        {"A-law at 44", {{'c', 0, "pcma"}, {'r', 44, nullptr}}, 0x72, 8, 2, "pcma"},
        {"frames 0", {{'c', 0, "pcmu"}, {'f', 0, nullptr}}, 0x82, 8, 1, "pcmu"},
        {"frames 12", {{'c', 0, "pcma"}, {'f', 12, nullptr}}, 0x72, 8, 8, "pcma"},
        {"frames for nellymoser", {{'r', 11, nullptr}, {'f', 5, nullptr}}, 0x66, 11, 2, "nellymoser"},
        {"unknown codec", {{'c', 0, "mp3"}}, 0x52, 8, 2, "nellymoser"},
        {"back to nellymoser", {{'c', 0, "pcmu"}, {'c', 0, "Nellymoser"}}, 0x52, 8, 2, "nellymoser"},
    };
    for (const Case& c : cases) {
        auto device = makeDevice();
        // The order of the calls counts: a rate set after choosing speex changes the pending byte
        // to 0xBA, and a later change of frames per packet brings it back to 0xB2.
        for (const Op& op : c.ops) {
            if (op.kind == 'r') device->setRate(op.value);
            if (op.kind == 'f') device->setFramesPerPacket(op.value);
            if (op.kind == 'c') {
                // The one unknown name in the table is refused with 1 and leaves the codec as it
                // was.
                const bool known = std::string(op.codec) != "mp3";
                EXPECT_EQ(device->setCodec(op.codec), known ? 0 : 1) << c.name;
            }
        }
        // Capture has not started, so no frame has taken the format over and it is still pending.
        EXPECT_EQ(device->pendingFormat(), c.pending) << c.name;
        EXPECT_EQ(device->rate(), c.rate) << c.name;
        EXPECT_EQ(device->framesPerPacket(), c.frames) << c.name;
        EXPECT_EQ(device->codec(), c.codec) << c.name;
    }
}

TEST_F(MicWorld, GainAndSilenceSettingsAreClamped) {
    struct Case {
        double gainIn, gain;
        float factor;
        int32_t timeoutIn, timeout;
        double levelIn, level;
    };
    // The factors fit 10 to the power of (gain - 50) / 50: 25 gives 0.316, 50 gives 1 and 100
    // gives 10. Gain 0 is a case of its own and mutes, where the formula would give 0.1. A timeout
    // of -1 selects 2000 ms, but -5 becomes 0. Levels are held to 0 through 100.
    const Case cases[] = {
        {0.0005, 0, 0, -1, 2000, 10, 10}, {150, 100, 10, -5, 0, -3, 0},
        {50, 50, 1, 0, 0, 101, 100},      {25, 25, 0.31622776f, 700, 700, 55.5, 55.5},
        {0, 0, 0, 2000, 2000, 0, 0},
    };
    for (const Case& c : cases) {
        auto device = makeDevice();
        device->setGain(c.gainIn);
        device->setSilenceLevel(c.timeoutIn, c.levelIn);
        EXPECT_EQ(device->gain(), c.gain) << c.gainIn;
        EXPECT_NEAR(device->gainFactor(), c.factor, 1e-5) << c.gainIn;
        EXPECT_EQ(device->silenceTimeout(), c.timeout) << c.timeoutIn;
        EXPECT_EQ(device->silenceLevel(), c.level) << c.levelIn;
    }
    // The stored gain setting: below 1 mutes; echo follows the setting until a script sets it.
    MicrophoneDevice muted(0, "m", 0, true);
    EXPECT_EQ(muted.gainFactor(), 0);
    EXPECT_TRUE(muted.useEchoSuppression());
    // The second argument says that a script makes the setting. After that, the call without it no
    // longer changes the value.
    muted.setUseEchoSuppression(false, true);
    muted.setUseEchoSuppression(true, false);
    EXPECT_FALSE(muted.useEchoSuppression());
}

TEST_F(MicWorld, ToneEndsSilenceAtOnceAndQuietEntersItAfterTheTimeout) {
    auto device = makeDevice();
    device->setCodec("pcmu");
    EXPECT_EQ(device->activityLevel(), -1) << "not capturing";
    MicRecorder recorder;
    start(*device, recorder);
    run(100);
    EXPECT_FALSE(device->silent());
    // The device starts out silent, so the tone's arrival is the first change.
    EXPECT_EQ(recorder.changeCount(), 1);
    // Mean absolute value of a sine of 8000 is 8000 x 2 / pi, of the unit's 16384.
    EXPECT_NEAR(device->activityLevel(), 31, 1);
    ASSERT_FALSE(recorder.taken().empty());

    host::setCaptureSignal(host::CaptureSignal{});
    // 1900 ms stay under the 2000 ms timeout; the 200 ms that follow carry the quiet past it.
    run(1900);
    EXPECT_FALSE(device->silent()) << "quiet for less than the timeout";
    EXPECT_EQ(device->activityLevel(), 0);
    run(200);
    EXPECT_TRUE(device->silent());
    EXPECT_EQ(recorder.changeCount(), 2);
    std::vector<MicrophoneMessage> messages = recorder.taken();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().payloadSize, 0u) << "entering silence sends one empty message";
    const size_t count = messages.size();
    run(500);
    EXPECT_EQ(recorder.taken().size(), count) << "nothing is sent while silent";
    for (size_t i = 1; i < messages.size(); ++i) EXPECT_GE(messages[i].timestamp, messages[i - 1].timestamp);

    // A quiet tone below the silence level stays silent; level 0 never enters silence.
    host::setCaptureSignal(tone(500, 1000));
    run(500);
    EXPECT_TRUE(device->silent());
    // At level 0 even the weak tone ends silence. The timeout is 0 as well, so it is the level
    // alone that keeps the quiet signal below from entering silence again.
    device->setSilenceLevel(0, 0);
    run(100);
    EXPECT_FALSE(device->silent());
    host::setCaptureSignal(host::CaptureSignal{});
    run(500);
    EXPECT_FALSE(device->silent()) << "silence level 0";
    stop(*device, recorder);
    EXPECT_FALSE(device->capturing());
    EXPECT_EQ(device->activityLevel(), -1);
}

TEST_F(MicWorld, PacketSizesFollowTheCodecAndFramesPerPacket) {
    struct Case {
        const char* codec;
        int32_t frames;
        uint8_t formatByte;
        int32_t samples;
        size_t payload;  // 0: the codec decides
    };
    // The G.711 codecs take 80 samples, or 10 ms, per frame and code each sample to one byte; the
    // format byte in front makes 160 samples 161 bytes. Speex takes 320 samples, or 20 ms at 16
    // kHz, and its coded size is not fixed here.
    const Case cases[] = {
        {"pcmu", 1, 0x82, 80, 81},   {"pcmu", 2, 0x82, 160, 161}, {"pcma", 4, 0x72, 320, 321},
        {"pcma", 8, 0x72, 640, 641}, {"speex", 1, 0xB2, 320, 0},  {"speex", 3, 0xB2, 960, 0},
    };
    for (const Case& c : cases) {
        auto device = makeDevice();
        device->setCodec(c.codec);
        device->setFramesPerPacket(c.frames);
        MicRecorder recorder;
        start(*device, recorder);
        // The longest packet covers 80 ms (640 samples at 8 kHz), so 300 ms are enough for the two
        // messages needed to compare timestamps.
        run(300);
        EXPECT_EQ(device->currentFormat(), c.formatByte) << c.codec << c.frames;
        EXPECT_EQ(device->samplesPerFrame(), c.samples) << c.codec << c.frames;
        const std::vector<MicrophoneMessage> messages = recorder.taken();
        ASSERT_GE(messages.size(), 2u) << c.codec << c.frames;
        for (const MicrophoneMessage& message : messages) {
            // The recorder offers no transform, so the bytes end with the payload.
            ASSERT_EQ(message.bytes.size(), message.payloadSize);
            EXPECT_EQ(message.bytes[0], c.formatByte);
            EXPECT_EQ(message.type, MicrophoneMessage::kAudioType);
            if (c.payload) {
                EXPECT_EQ(message.payloadSize, c.payload) << c.codec << c.frames;
            } else {
                EXPECT_GT(message.payloadSize, 10u) << c.codec << c.frames;
            }
        }
        // Timestamps follow the sample clock: one frame apart.
        const uint32_t frameMs = uint32_t(c.samples * 1000 / (c.formatByte == 0xB2 ? 16000 : 8000));
        EXPECT_EQ(messages[1].timestamp - messages[0].timestamp, frameMs) << c.codec << c.frames;
        stop(*device, recorder);
    }
}

// Gain scales the samples sent; echo suppression halves them while the player plays,
// and the activity level is measured before that halving.
TEST_F(MicWorld, GainAndEchoSuppressionScaleThePackets) {
    struct Case {
        const char* name;
        double gain;
        bool echo, playing;
        double level;
        int32_t activity;
    };
    // Gain 25 has a factor of 0.316, so 8000 becomes 2530 and the activity falls from 31 to about
    // 9. The activity thus follows the gain. With echo suppression the packets drop to 4000, yet
    // the activity stays at 31.
    const Case cases[] = {
        {"unity", 50, false, false, 8000, 31},
        {"gain 25", 25, false, false, 2530, 9},
        {"echo, quiet player", 50, true, false, 8000, 31},
        {"echo, player plays", 50, true, true, 4000, 31},
        {"playing, no echo", 50, false, true, 8000, 31},
    };
    for (const Case& c : cases) {
        MicrophoneOptions options;
        const bool playing = c.playing;
        options.playerIsPlaying = [playing] { return playing; };
        MicrophoneDevice device(0, "mic", 50, false, options);
        device.setCodec("pcmu");
        device.setGain(c.gain);
        // Level 0 keeps the tone weakened by gain 25 from being taken for silence, which would
        // stop the packets.
        device.setSilenceLevel(2000, 0);
        device.setUseEchoSuppression(c.echo, true);
        MicRecorder recorder;
        start(device, recorder);
        run(200);
        EXPECT_NEAR(device.activityLevel(), c.activity, 1) << c.name;
        stop(device, recorder);
        std::vector<int16_t> samples;
        // Byte 0 is the format byte, so the samples start at 1.
        for (const MicrophoneMessage& message : recorder.taken())
            for (size_t i = 1; i < message.payloadSize; ++i)
                samples.push_back(muLawToLinear(message.bytes[i]));
        ASSERT_GE(samples.size(), 800u) << c.name;
        // 800 samples are 100 ms, exactly 50 periods of the tone, taken from the end so that the
        // start of capture does not count.
        const std::vector<int16_t> last(samples.end() - 800, samples.end());
        EXPECT_NEAR(loopbackToneLevel(last, 500, 8000), c.level, c.level * 0.05) << c.name;
    }
}

// A Nellymoser frame is coded 256 samples to 64 bytes: the packet sizes follow the
// rate's frame, and the packets decode to the captured tone. Loud frames still reach the
// sample data. The tone lies between two coefficients' frequencies at every rate: a pure
// tone on their boundary leaves every band but one empty, and the band gains, which rise
// at most 12975 units a band, cannot climb to it.
TEST_F(MicWorld, NellymoserFramesBecomePacketsOf64BytesPer256Samples) {
    host::setCaptureSignal(tone(460, 8000));
    struct Case {
        int32_t kHz;
        uint8_t formatByte;
        int32_t rate;
        size_t payload;
    };
    // The payload is one format byte plus 64 bytes per block. At 16 kHz three blocks give 193
    // bytes, and (193 - 1) x 4 = 768 samples per frame.
    const Case cases[] = {{5, 0x62, 5512, 65},    {8, 0x52, 8000, 65},    {11, 0x66, 11025, 129},
                          {16, 0x42, 16000, 193}, {22, 0x6A, 22050, 257}, {44, 0x6E, 44100, 513}};
    for (const Case& c : cases) {
        auto device = makeDevice();
        device->setRate(c.kHz);
        MicRecorder recorder;
        recorder.listens = true;
        start(*device, recorder);
        run(600);
        EXPECT_FALSE(device->silent()) << c.kHz;
        EXPECT_EQ(device->currentFormat(), c.formatByte) << c.kHz;
        EXPECT_EQ(size_t(device->samplesPerFrame()), (c.payload - 1) * 4) << c.kHz;
        const std::vector<MicrophoneMessage> messages = recorder.taken();
        ASSERT_GE(messages.size(), 4u) << c.kHz;
        // One decoder serves all packets of a case in order, since the codec carries state from
        // block to block; a fresh one per packet would spoil the joins.
        NellymoserHandle* decoder = nullptr;
        ASSERT_EQ(nellymoserDecoderCreate(&decoder), kNellymoserOk);
        std::vector<int16_t> decoded;
        for (const MicrophoneMessage& message : messages) {
            ASSERT_EQ(message.payloadSize, c.payload) << c.kHz;
            EXPECT_EQ(message.bytes[0], c.formatByte) << c.kHz;
            // Starts behind the format byte and steps block by block; the bound keeps a block from
            // being read past the end of the message.
            for (size_t at = 1; at + kNellymoserPacketBytes <= message.bytes.size();
                 at += kNellymoserPacketBytes) {
                int16_t block[kNellymoserBlockSamples];
                NellymoserBuffers buffers;
                buffers.pcm = block;
                buffers.packet = const_cast<uint8_t*>(message.bytes.data() + at);
                buffers.packetLength = kNellymoserPacketBytes;
                ASSERT_EQ(nellymoserDecodeBlock(decoder, &buffers), kNellymoserOk);
                decoded.insert(decoded.end(), block, block + kNellymoserBlockSamples);
            }
        }
        nellymoserDecoderDestroy(&decoder);
        // The last four blocks, when the band gains have had time to climb to the tone. The check
        // at 1300 Hz then shows that the energy stayed near the tone.
        const std::vector<int16_t> last(decoded.end() - 1024, decoded.end());
        EXPECT_NEAR(loopbackToneLevel(last, 460, c.rate), 8000, 2000) << c.kHz;
        EXPECT_LT(loopbackToneLevel(last, 1300, c.rate), 1000) << c.kHz;
        std::vector<uint8_t> data;
        // The return value counts samples and the data holds two bytes for each. The two agree
        // here because no frame was silent.
        const int32_t counted = device->drainSampleData(data);
        EXPECT_GT(counted, 0) << c.kHz;
        EXPECT_EQ(data.size(), size_t(counted) * 2) << "every loud frame is buffered";
        stop(*device, recorder);
    }
}

// Loud frames are buffered for the listener; silent ones are only counted; a listener
// that goes away empties the buffer and stops the counting.
TEST_F(MicWorld, SampleDataHoldsLoudFramesAndCountsEveryFrame) {
    auto device = makeDevice();
    device->setCodec("pcmu");
    device->setSilenceLevel(-5, 10);  // timeout 0: silence on the second quiet frame
    MicRecorder recorder;
    recorder.listens = true;
    start(*device, recorder);
    run(100);
    std::vector<uint8_t> data;
    // Draining also restarts the count, so the next call reports just the frames captured after
    // this one.
    int32_t counted = device->drainSampleData(data);
    EXPECT_GT(counted, 0);
    EXPECT_EQ(data.size(), size_t(counted) * 2);
    host::setCaptureSignal(host::CaptureSignal{});
    run(200);
    counted = device->drainSampleData(data);
    EXPECT_TRUE(device->silent());
    // A pcmu packet of two frames is 160 samples, or 20 ms, so 200 ms make ten packets. Nine of
    // them are silent: they are counted, but their samples are not kept.
    EXPECT_EQ(counted, 10 * 160) << "every frame of 200 ms is counted";
    EXPECT_EQ(data.size(), 160u * 2) << "the first quiet frame passes, the second is silent";
    host::setCaptureSignal(tone(500, 8000));
    run(100);
    recorder.listens = false;
    // The device learns that the listener has gone from this call. Capture goes on for the
    // remaining consumer, and the loud frames of the next 100 ms are neither kept nor counted.
    device->updateCapture(false);
    EXPECT_EQ(device->drainSampleData(data), 0);
    EXPECT_TRUE(data.empty());
    run(100);
    EXPECT_EQ(device->drainSampleData(data), 0);
    EXPECT_TRUE(data.empty());
    stop(*device, recorder);
}

TEST_F(MicWorld, SpeexPacketsDecodeBackToTheTone) {
    struct Case {
        int32_t frames;
        int32_t noiseSuppression;
    };
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{2, -30}}) {
        auto device = makeDevice();
        device->setCodec("speex");
        device->setFramesPerPacket(c.frames);
        device->setNoiseSuppressionLevel(c.noiseSuppression);
        // Voice-activity detection takes a steady tone for background and sends comfort noise.
        device->setEnableVAD(0);
        MicRecorder recorder;
        start(*device, recorder);
        run(1000);
        stop(*device, recorder);
        // Wideband mode matches the 16 kHz the device uses for Speex, with 320 samples per frame.
        void* decoder = speex_decoder_init(&speex_wb_mode);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<int16_t> decoded;
        for (const MicrophoneMessage& message : recorder.taken()) {
            ASSERT_GT(message.payloadSize, 1u);
            // The format byte is not part of the Speex bits, so reading starts one byte in and is
            // one byte shorter.
            speex_bits_read_from(&bits, reinterpret_cast<const char*>(message.bytes.data() + 1),
                                 int(message.payloadSize - 1));
            // The frames of a packet lie back to back in one bit stream. They are decoded from a
            // single read, and the decoder keeps its state over all messages.
            for (int32_t f = 0; f < c.frames; ++f) {
                int16_t frame[320];
                ASSERT_EQ(speex_decode_int(decoder, &bits, frame), 0);
                decoded.insert(decoded.end(), frame, frame + 320);
            }
        }
        speex_bits_destroy(&bits);
        speex_decoder_destroy(decoder);
        ASSERT_GE(decoded.size(), 16000u / 2);
        // The last half second, past the codec's start. The tolerance is wide because the coding
        // is lossy.
        const std::vector<int16_t> last(decoded.end() - 8000, decoded.end());
        EXPECT_NEAR(loopbackToneLevel(last, 500, 16000), 8000, 2500) << c.frames << " " << c.noiseSuppression;
        EXPECT_LT(loopbackToneLevel(last, 1300, 16000), 800) << c.frames << " " << c.noiseSuppression;
    }
}

TEST_F(MicWorld, ACodecChangeWaitsForTheNextFrame) {
    auto device = makeDevice();
    device->setCodec("pcmu");
    MicRecorder recorder;
    start(*device, recorder);
    run(200);
    ASSERT_EQ(device->currentFormat(), 0x82u);
    // While capture runs, setCodec only notes the new format. Frame size and encoder belong
    // together, so the switch happens between two frames; once it is made, the pending format
    // reads -1.
    device->setCodec("speex");
    EXPECT_EQ(device->pendingFormat(), 0xB2);
    EXPECT_EQ(device->currentFormat(), 0x82u) << "the running frame keeps its format";
    run(300);
    EXPECT_EQ(device->pendingFormat(), -1);
    EXPECT_EQ(device->currentFormat(), 0xB2u);
    // Two Speex frames of 320 samples, the frames per packet being still 2.
    EXPECT_EQ(device->samplesPerFrame(), 640);
    const std::vector<MicrophoneMessage> messages = recorder.taken();
    size_t firstSpeex = 0;
    while (firstSpeex < messages.size() && messages[firstSpeex].bytes[0] == 0x82) ++firstSpeex;
    // Both kinds of packet must be present, or the check that no mu-law packet follows the first
    // Speex one would prove nothing.
    ASSERT_LT(firstSpeex, messages.size());
    ASSERT_GT(firstSpeex, 0u);
    for (size_t i = firstSpeex; i < messages.size(); ++i) EXPECT_EQ(messages[i].bytes[0], 0xB2);
    stop(*device, recorder);
}

TEST_F(MicWorld, ScriptedClientsGetTheTransformTrailer) {
    auto device = makeDevice();
    device->setCodec("pcma");
    MicRecorder plain;
    MicRecorder scripted;
    scripted.scripted = true;
    scripted.xform = SoundXform{70, 100, 0, 20, 80};
    // Both clients are registered before capture starts, so they receive the same messages and the
    // lists can be compared by index.
    device->addClient(&plain);
    start(*device, scripted);
    run(100);
    const auto a = plain.taken();
    const auto b = scripted.taken();
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a[0].streamId, 0u);
    EXPECT_EQ(a[0].bytes.size(), a[0].payloadSize);
    EXPECT_EQ(b[0].streamId, 0xFFFFFFu);
    // The payload size leaves out the 20 trailer bytes, so a reader of the payload alone stops
    // before them. The stream id 0xFFFFFF goes with the trailer; the plain client gets 0.
    ASSERT_EQ(b[0].bytes.size(), b[0].payloadSize + 20);
    LiveAudioMessage live;
    live.payloadSize = b[0].payloadSize;
    live.streamId = b[0].streamId;
    // The live message borrows the recorded bytes, so the copy in b has to outlive it. fits() is
    // checked before the trailer is read.
    live.buffer = b[0].bytes.data();
    live.bufferSize = uint32_t(b[0].bytes.size());
    ASSERT_TRUE(live.fits());
    EXPECT_EQ(live.trailerTransform(), scripted.xform);
    stop(*device, scripted);
    device->removeClient(&plain);
}

TEST_F(MicWorld, DevicesDestroyedWhileCapturingJoinTheirThreads) {
    for (int round = 0; round < 5; ++round) {
        auto device = makeDevice();
        device->setCodec(round % 2 ? "speex" : "pcmu");
        MicRecorder recorder;
        recorder.listens = true;
        start(*device, recorder);
        // Rounds run 0, 20, 40, 60 and 80 ms, so the device is destroyed at different points of
        // its capture, the first time before any frame.
        run(uint64_t(20 * round));
        EXPECT_TRUE(device->capturing());
        // The explicit reset matters: the recorder was declared after the device and would
        // otherwise be destroyed first, while the thread could still call it.
        device.reset();  // the thread may be mid-read or waiting
    }
    // Leaving with the last consumer stops the thread; a new consumer starts a new one.
    auto device = makeDevice();
    MicRecorder recorder;
    start(*device, recorder);
    device->updateCapture(true);
    EXPECT_FALSE(device->capturing());
    device->updateCapture(false);
    clock.waitForSleepers(1);
    EXPECT_TRUE(device->capturing());
    // The recorder goes out of scope before the device, so it has to be taken off the list here.
    device->removeClient(&recorder);
}

// The loopback of the generator's tone through a live output on the capture queue, with
// mu-law packets and with the default codec's Nellymoser packets (which the live output
// decodes), each written as a WAV file in the build tree.
TEST_F(MicWorld, LoopbackPlaysTheToneThroughALiveOutput) {
    struct Case {
        const char* codec;
        double frequency;  // between two Nellymoser coefficients' frequencies
        uint64_t messages;
        const char* wav;
    };
    // Over 1500 ms, mu-law packets of 20 ms make about 75 messages and Nellymoser packets of 32 ms
    // about 46, so both minimums leave room for the start.
    const Case cases[] = {{"pcmu", 400, 50, "microphone-loopback-tone.wav"},
                          {"nellymoser", 460, 20, "microphone-loopback-nellymoser.wav"}};
    for (const Case& c : cases) {
        // The output form is chosen before the live output exists, so the queue it opens keeps the
        // bytes it plays for the checks below.
        host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
        host::setCaptureSignal(tone(c.frequency, 8000));
        LiveAudioHost liveHost;
        LiveAudioOutput output(liveHost);
        MicrophoneLoopback loopback(output);
        auto device = makeDevice();
        device->setCodec(c.codec);
        device->addClient(&loopback);
        device->updateCapture(false);
        clock.waitForSleepers(1);
        run(1500);
        // Stopped by hand, since the stop helper takes a recorder; the order is the same, capture
        // first and then the client.
        device->updateCapture(true);
        device->removeClient(&loopback);
        EXPECT_GT(loopback.messagesFed(), c.messages) << c.codec;
        host::AudioQueueRef queue = streamOutputQueue(*output.output());
        ASSERT_NE(queue, nullptr) << c.codec;
        // One second at 8 kHz with two bytes per sample. The level check below needs that many, as
        // it looks at the last 8000 samples heard.
        ASSERT_GT(host::audioQueueCapturedBytes(queue).size(), size_t(8000 * 2)) << c.codec;
        EXPECT_NEAR(loopbackToneLevel(loopbackLastHeard(queue, 8000), c.frequency, 8000), 8000, 400)
            << c.codec;
        EXPECT_TRUE(host::audioQueueWriteWav(queue, loopbackBuildTreePath(c.wav))) << c.codec;
    }
}

}  // namespace
}  // namespace coreplayer
