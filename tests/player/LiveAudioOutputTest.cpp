/*
 * Drives a live audio output with hand-built messages and checks what reaches the platform side,
 * how much stays buffered and that messages are released. Tones are encoded into payloads, wrapped
 * with a header and given to `receive`. From there they take the direct path, which waits for a
 * start buffer, or the jitter path, which the platform output pulls from. Most tests listen
 * through a scripted output played by hand; others run the audio queue in its capture or threaded
 * form. Time comes from a virtual clock that the fixture installs, so nothing is heard or due
 * until a test plays, pumps or advances.
 */
#include "media/sound/LiveAudioOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/audiotoolbox/AudioCaptureUnit.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "media/sound/codecs/G711.h"
#include "tests/player/LoopbackListening.h"
#include "tests/support/TestTime.h"

using namespace coreplayer;

namespace {

// The byte holds the codec in its high four bits, then two bits of rate, one of sample size and
// one of channels. So 0x0A is 0000 10 1 0, and setting the last bit gives 0x0B, the stereo form
// used further down.
constexpr uint8_t kLivePcm22k = 0x0A;    // uncompressed, 22050 Hz, 16-bit, mono
constexpr uint8_t kLiveMuLaw = 0x82;     // G.711 mu-law, 16-bit, mono
constexpr uint8_t kLiveALaw = 0x72;      // G.711 A-law
constexpr uint8_t kLiveSpeex = 0xB2;     // Speex
// The tests step timestamps by 20 for each message of this many frames, so message length and
// timestamps must change together.
constexpr int32_t kLivePcmFrames = 441;  // 20 ms at 22050 Hz

// Supplies the player-wide transform. A test that needs one sets `global` before it constructs its
// output.
struct LiveHostStub : LiveAudioHost {
    SoundXform global;
    SoundXform globalTransform() override { return global; }
};

// `from` is the index of the first sample, which keeps the phase running across messages: a call
// for 441 frames from 0 and another from 441 join into one unbroken wave. The amplitude must stay
// within 16 bits, because the rounded value is cast without clamping.
std::vector<int16_t> liveTone(int32_t frames, int32_t rate, double frequency, int32_t from = 0,
                              double amplitude = 8000) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        out[size_t(i)] = int16_t(
            std::lrint(amplitude * std::sin(2 * std::numbers::pi * frequency * double(from + i) / rate)));
    return out;
}

// One format byte, then the samples as they lie in memory: 441 samples give 1 + 882 = 883 bytes.
// The format byte is not checked against the samples, so a caller passing the stereo format must
// supply twice as many for the same duration.
std::vector<uint8_t> livePcmPayload(const std::vector<int16_t>& samples, uint8_t format = kLivePcm22k) {
    std::vector<uint8_t> payload(1 + samples.size() * 2);
    payload[0] = format;
    std::memcpy(payload.data() + 1, samples.data(), samples.size() * 2);
    return payload;
}

// Mu-law takes one byte per sample, so 160 samples, 20 ms at 8000 Hz, make a payload of 161 bytes
// with the format byte.
std::vector<uint8_t> liveMuLawPayload(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> payload(1 + samples.size());
    payload[0] = kLiveMuLaw;
    for (size_t i = 0; i < samples.size(); ++i) payload[i + 1] = linearToMuLaw(samples[i]);
    return payload;
}

// An encoded message as a network stream or the microphone hands it over.
struct LiveWireMessage {
    // The parsed message refers to this storage, so it has to live as long as the message is in
    // use. One test relies on that and changes the format byte here after parsing.
    std::vector<uint8_t> bytes;
    LiveAudioMessage message;
    // Counts calls of the release callback. The tests expect exactly 1 after `receive`, whether
    // the message was played, refused or dropped.
    int released = 0;

    // An empty payload builds the end-of-audio marker, and a non-null trailer adds the transform
    // behind the payload. The release callback captures `this`, so a copied or moved object would
    // still count on the first one; create it where it is used.
    LiveWireMessage(uint32_t timestamp, const std::vector<uint8_t>& payload,
                    const SoundXform* trailer = nullptr)
        : bytes(LiveAudioMessage::encode(timestamp, 1, payload.data(), uint32_t(payload.size()), trailer)) {
        LiveAudioMessage::parse(bytes.data(), bytes.size(), message);
        message.release = [this] { ++released; };
    }
};

// A platform output the test plays by hand: `play` hears the oldest queued buffer,
// reports it done and, on the jitter path, has the stream fill it again.
struct LiveScriptedOutput : PlatformStreamOutput {
    // The queue borrows buffers and never frees them. A buffer leaves it through `play` or
    // `dropQueued`, and both report it to the client with `bufferDone`, which is how the stream
    // learns that the buffer is free again.
    explicit LiveScriptedOutput(StreamOutputClient& client) : client(client) {}
    void configure(int32_t newRate, int newChannels) override {
        // Buffers of the old format go back to the client before the new rate is set. This also
        // leaves the output paused, so a configured output stays silent until `start`.
        destroy();
        rate = newRate;
        channelCount = newChannels;
        open = opensNext;
        ++configured;
    }
    bool isOpen() const override { return open; }
    void pause() override {
        paused = true;
        dropQueued();
    }
    void start() override {
        // Starting a closed output does nothing, so `isPaused` stays true after a failed opening
        // or a `destroy`.
        if (open) paused = false;
    }
    bool isPaused() const override { return paused; }
    void flush(bool keepQueued) override {
        if (!keepQueued) dropQueued();
    }
    void stop() override {
        paused = true;
        dropQueued();
    }
    bool enqueue(LiveAudioBuffer& buffer) override {
        if (!open) return false;
        queued.push_back(&buffer);
        return true;
    }
    // The output's own address serves as the platform handle; no buffer memory is allocated or
    // freed here.
    void registerBuffer(LiveAudioBuffer& buffer) override { buffer.platform = this; }
    void releaseBuffer(LiveAudioBuffer& buffer) override { buffer.platform = nullptr; }
    void destroy() override {
        stop();
        open = false;
    }

    struct Heard {
        std::vector<int16_t> samples;
        int32_t durationMs;
    };
    // Plays one buffer; false when none is queued or the output is paused.
    bool play() {
        // This is also what ends the drain loops on the direct path: once the last buffer is gone,
        // the next call returns false.
        if (paused || queued.empty()) return false;
        LiveAudioBuffer* buffer = queued.front();
        queued.pop_front();
        // An odd byte count is rounded down both here and in the copy: 883 bytes would give 441
        // samples and copy 882 bytes, so the copy stays inside the vector.
        Heard heard{std::vector<int16_t>(buffer->bytes / 2), buffer->durationMs};
        std::memcpy(heard.samples.data(), buffer->data.data(), buffer->bytes & ~1u);
        // The samples are stored before the client is told the buffer is done, because from then
        // on the client may refill the same memory.
        this->heard.push_back(std::move(heard));
        client.bufferDone(*buffer);
        // A refilled buffer goes to the back of the queue, where a test can inspect it before it
        // is heard. While pulls succeed the queue never empties, so tests of the jitter path play
        // a fixed or bounded number of times instead of looping until false.
        if (client.pullJitter(*buffer)) queued.push_back(buffer);
        return true;
    }
    // Returns the buffers unheard and without asking for a refill, so the loop ends on the jitter
    // path too. Each buffer is popped before the callback, so the client never sees it still
    // queued.
    void dropQueued() {
        while (!queued.empty()) {
            LiveAudioBuffer* buffer = queued.front();
            queued.pop_front();
            client.bufferDone(*buffer);
        }
    }

    StreamOutputClient& client;
    int32_t rate = 0;
    int channelCount = 0;
    bool open = false;
    bool opensNext = true;
    // Starts paused, as after `configure`, so a test can tell whether the stream itself decided to
    // start.
    bool paused = true;
    int configured = 0;
    std::deque<LiveAudioBuffer*> queued;
    std::vector<Heard> heard;
};

// Outputs are locals of the test bodies, so they are destroyed before the clock and host they use.
struct LiveAudioWorld : ::testing::Test {
    LiveAudioOptions scripted() {
        LiveAudioOptions options;
        options.makeOutput = [this](StreamOutputClient& client, int32_t rate, int channels) {
            auto made = std::make_unique<LiveScriptedOutput>(client);
            made->configure(rate, channels);
            // The stream owns the output; `fake` is a borrowed view of the one made last. It
            // dangles once its stream is destroyed, and a test that builds several streams in a
            // loop gets a fresh pointer each time.
            fake = made.get();
            return made;
        };
        return options;
    }
    void advance(uint64_t millis) { clock.advance(millis * kMillisecond); }

    Zunder::VirtualClock clock;
    // Declared after `clock`, so it is destroyed first and the virtual clock is no longer
    // installed when it goes away.
    Zunder::ScopedClockSource useClock{clock};
    LiveHostStub host;
    LiveScriptedOutput* fake = nullptr;
};

// An empty vector counts as silent, so a check for sound fails on a buffer without samples.
bool liveAllZero(const std::vector<int16_t>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

TEST(LiveAudioMessages, SizesReachingPastTheBufferAreRefused) {
    // The expected rule is payload size, plus 20 bytes when the stream id is 0xFFFFFF, at most the
    // buffer size. A payload of 10 with a trailer needs 30, so 29 is refused; a payload of 20 with
    // a trailer needs 40 and does not fit in 30.
    struct Case {
        const char* name;
        uint32_t payloadSize, streamId, bufferSize;
        bool fits;
    } cases[] = {
        {"payload fills the buffer", 10, 1, 10, true},
        {"payload one past the buffer", 11, 1, 10, false},
        {"24-bit size far past", 0xFFFFFF, 1, 10, false},
        {"end-of-audio marker", 0, 1, 0, true},
        {"trailer fits exactly", 10, 0xFFFFFF, 30, true},
        {"trailer one byte short", 10, 0xFFFFFF, 29, false},
        {"trailer without room for it", 0, 0xFFFFFF, 19, false},
        {"payload fits but not with the trailer", 20, 0xFFFFFF, 30, false},
    };
    std::vector<uint8_t> storage(64, 0x22);
    for (const Case& c : cases) {
        LiveAudioMessage message;
        message.payloadSize = c.payloadSize;
        message.streamId = c.streamId;
        message.buffer = storage.data();
        message.bufferSize = c.bufferSize;
        EXPECT_EQ(message.fits(), c.fits) << c.name;
    }
    // The header: a 10-byte prefix, anything shorter is not a message.
    const std::vector<uint8_t> payload = {kLivePcm22k, 1, 2};
    const SoundXform trailer{50, 100, 0, 0, 100};
    // The timestamp has four different bytes, so a lost high byte or a wrong byte order would show
    // up in the parsed value.
    const std::vector<uint8_t> bytes = LiveAudioMessage::encode(0x12345678, 7, payload.data(), 3, &trailer);
    LiveAudioMessage parsed;
    ASSERT_TRUE(LiveAudioMessage::parse(bytes.data(), bytes.size(), parsed));
    EXPECT_EQ(parsed.payloadSize, 3u);
    EXPECT_EQ(parsed.timestamp, 0x12345678u);
    EXPECT_TRUE(parsed.hasTrailer());
    EXPECT_TRUE(parsed.fits());
    EXPECT_EQ(parsed.trailerTransform(), trailer);
    EXPECT_FALSE(LiveAudioMessage::parse(bytes.data(), 9, parsed));
}

TEST_F(LiveAudioWorld, AMessageThatDoesNotFitIsReleasedUnplayed) {
    LiveAudioOutput output(host, scripted());
    LiveWireMessage message(0, livePcmPayload(liveTone(kLivePcmFrames, 22050, 440)));
    // The payload is 883 bytes and the buffer now claims 882. The refusal has to come before any
    // decoding, yet the message must still be released once.
    message.message.bufferSize -= 1;  // the payload size now reaches one byte past
    EXPECT_EQ(output.receive(message.message), 0);
    EXPECT_EQ(message.released, 1);
    EXPECT_EQ(output.bufferedMs(), 0);
    EXPECT_EQ(output.currentFormat(), LiveAudioOutput::kInitialFormat) << "not even the format byte was read";
}

TEST_F(LiveAudioWorld, TheEndMarkerMarksIdleAndStartsWhatIsBuffered) {
    LiveAudioOutput output(host, scripted());
    for (uint32_t i = 0; i < 3; ++i) {
        LiveWireMessage message(
            i * 20, livePcmPayload(liveTone(kLivePcmFrames, 22050, 440, int32_t(i) * kLivePcmFrames)));
        // On the direct path the return value is the number of frames accepted, here 441, and 0
        // means that nothing was taken.
        EXPECT_EQ(output.receive(message.message), kLivePcmFrames);
        EXPECT_EQ(message.released, 1);
    }
    EXPECT_EQ(output.bufferedMs(), 60);
    EXPECT_TRUE(output.needsStart()) << "60 ms is below the smallest delay of 120 ms";
    EXPECT_TRUE(fake->isPaused());
    // The empty payload makes this the end marker. No more audio will come to fill the start
    // buffer, so the 60 ms already held must be played now rather than wait for 120 ms.
    LiveWireMessage end(60, {});
    output.receive(end.message);
    EXPECT_TRUE(output.idle());
    EXPECT_FALSE(output.needsStart());
    EXPECT_FALSE(fake->isPaused());
    while (fake->play()) {
    }
    ASSERT_EQ(fake->heard.size(), 3u);
    const std::vector<int16_t> first = liveTone(kLivePcmFrames, 22050, 440);
    // The first buffer must equal the input sample for sample, so at this low level the audio is
    // neither stretched nor scaled.
    EXPECT_EQ(fake->heard[0].samples, first);
    EXPECT_EQ(output.bufferedMs(), 0);
    EXPECT_TRUE(output.needsStart()) << "run dry, it waits for a start buffer again";
}

TEST_F(LiveAudioWorld, ATrailerTransformIsAppliedAndItsBytesAreNeverPlayed) {
    host.global = SoundXform{50, 100, 0, 0, 100};
    LiveAudioOutput output(host, scripted());
    const std::vector<int16_t> samples(kLivePcmFrames, 10000);
    const SoundXform trailer{50, 100, 0, 0, 100};
    // Eight messages are 160 ms, enough to pass the 120 ms start delay without an end marker.
    for (uint32_t i = 0; i < 8; ++i) {
        LiveWireMessage message(i * 20, livePcmPayload(samples), &trailer);
        output.receive(message.message);
    }
    EXPECT_FALSE(output.needsStart());
    ASSERT_TRUE(fake->play());
    const auto& heard = fake->heard.front().samples;
    // Had the trailer been decoded as PCM, its 20 bytes would have added 10 samples, giving 451
    // instead of 441.
    ASSERT_EQ(heard.size(), size_t(kLivePcmFrames)) << "the 20 trailer bytes are not audio";
    // The trailer's half volume, then the player's half volume.
    for (int16_t s : heard) ASSERT_NEAR(s, 2500, 1);
}

// Messages of 20 ms sent every 20 ms with up to 80 ms of seeded lateness, into the
// audio queue in its capture form: once the start buffer is built, playback never runs dry.
TEST_F(LiveAudioWorld, JitteredArrivalPlaysWithoutUnderrunOnceStarted) {
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
    LiveAudioOutput output(host);
    ASSERT_NE(streamOutputQueue(*output.output()), nullptr);
    std::mt19937 random(79);
    std::uniform_int_distribution<int> lateness(0, 80);
    struct Pending {
        int64_t arrival;
        uint32_t timestamp;
    };
    std::vector<Pending> schedule;
    // Message i is sent at i * 20 ms and may overtake an earlier one: message 0 with 80 ms of
    // lateness arrives after message 1 with none.
    for (uint32_t i = 0; i < 250; ++i) schedule.push_back({int64_t(i) * 20 + lateness(random), i * 20});
    // A stable sort keeps messages that arrive in the same millisecond in the order they were
    // sent.
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const Pending& a, const Pending& b) { return a.arrival < b.arrival; });
    size_t next = 0;
    bool started = false;
    int underruns = 0;
    // The last message is sent at 4980 ms and arrives by 5060 ms at the latest, so the loop
    // outlasts the whole schedule.
    for (int64_t now = 0; now < 5400; ++now) {
        while (next < schedule.size() && schedule[next].arrival <= now) {
            const uint32_t ts = schedule[next].timestamp;
            // The tone's position comes from the timestamp, not from the order of arrival, so a
            // late message still carries its own stretch of the wave.
            LiveWireMessage message(
                ts, livePcmPayload(liveTone(kLivePcmFrames, 22050, 440, int32_t(ts / 20) * kLivePcmFrames)));
            output.receive(message.message);
            ++next;
        }
        advance(1);
        // The capture form plays when pumped, so the clock is moved first and then whatever has
        // become due is handed back.
        host::audioQueuePumpAllDue();
        if (!output.needsStart()) started = true;
        // Running dry counts only while messages are still to come; after the last one the buffer
        // is bound to empty.
        if (started && next < schedule.size() && output.needsStart()) ++underruns;
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(underruns, 0);
    EXPECT_GE(output.estimator().estimate(), 120);
}

// Audio piling up is played faster by bands of the excess over the jitter estimate,
// then dropped once the maximum delay is reached.
TEST_F(LiveAudioWorld, PiledUpAudioSpeedsUpByBandsAndIsDroppedAtTheLimit) {
    LiveAudioOutput output(host, scripted());
    struct Band {
        int32_t above, upTo;
        double speed;
        double sum = 0;
        int count = 0;
    };
    // The estimate stays at its 120 ms minimum: everything arrives at once.
    std::vector<Band> bands = {
        {0, 144, 1.0}, {144, 420, 1.125}, {420, 720, 1.25}, {720, 1320, 1.5}, {1320, 2990, 2.0}};
    int dropped = 0;
    for (uint32_t i = 0; i < 400; ++i) {
        // Read before the message is handed over, because the band is judged by what was already
        // waiting. Nothing is played in this test, so accepted messages only add to the level.
        const int32_t before = output.bufferedMs();
        LiveWireMessage message(
            i * 20, livePcmPayload(liveTone(kLivePcmFrames, 22050, 440, int32_t(i) * kLivePcmFrames)));
        const int32_t frames = output.receive(message.message);
        if (frames == 0) {
            ++dropped;
            continue;
        }
        const int32_t added = output.bufferedMs() - before;
        for (Band& band : bands)
            if (before > band.above && before <= band.upTo) {
                band.sum += added;
                ++band.count;
            }
    }
    for (const Band& band : bands) {
        ASSERT_GT(band.count, 2) << band.above;
        // At speed 1.25 a 20 ms message should add 16 ms. The mean over the band is compared, with
        // 15% of slack, because the stretcher hands out audio in blocks and single messages can
        // add more or less.
        EXPECT_NEAR(band.sum / band.count, 20 / band.speed, 20 / band.speed * 0.15)
            << "band above " << band.above;
    }
    EXPECT_GT(dropped, 0);
    // At most one message and one block the stretcher staged beyond the limit.
    EXPECT_LE(output.bufferedMs(), 3000 + 20 + 34);
}

TEST_F(LiveAudioWorld, DroppingAtTheLimitLeavesTheEstimateBuffered) {
    LiveAudioOutput output(host, scripted());
    uint32_t ts = 0;
    // Nothing is played, so the level climbs to the limit; the loop counts on messages still being
    // accepted below 3000 ms.
    while (output.bufferedMs() < 3000) {
        LiveWireMessage message(ts, livePcmPayload(std::vector<int16_t>(kLivePcmFrames, 100)));
        output.receive(message.message);
        ts += 20;
    }
    LiveWireMessage over(ts, livePcmPayload(std::vector<int16_t>(kLivePcmFrames, 100)));
    EXPECT_EQ(output.receive(over.message), 0);
    EXPECT_EQ(over.released, 1);
    // With an estimate of 120 ms, 3000 - 120 - 20 = 2860 ms remain to be discarded; the 20 is the
    // message just refused.
    EXPECT_EQ(output.discardMs(), 3000 - output.estimator().estimate() - 20);
    const int32_t buffered = output.bufferedMs();
    // The next messages go until the discard is used up.
    int skipped = 0;
    while (output.discardMs() > 0) {
        ts += 20;
        LiveWireMessage message(ts, livePcmPayload(std::vector<int16_t>(kLivePcmFrames, 100)));
        EXPECT_EQ(output.receive(message.message), 0);
        ++skipped;
    }
    // The discard is paid with arriving messages. Audio already queued is not removed, so the
    // level must be unchanged here.
    EXPECT_EQ(output.bufferedMs(), buffered);
    // Adding 19 rounds the division up: 2860 ms takes 143 messages of 20 ms, and a remainder would
    // cost one more.
    EXPECT_EQ(skipped, (3000 - output.estimator().estimate() - 20 + 19) / 20);
}

// A G.711 stream played from the jitter buffer: packets of 20 ms, pulled 10 ms at a
// time. After the last packet, five pulls are concealed and the rest is silence.
TEST_F(LiveAudioWorld, LostVoicePacketsAreConcealedFiveTimesThenSilence) {
    LiveAudioOutput output(host, scripted());
    int32_t at = 0;
    for (uint32_t i = 0; i < 30; ++i) {
        LiveWireMessage message(i * 20, liveMuLawPayload(liveTone(160, 8000, 300, at)));
        at += 160;
        output.receive(message.message);
        EXPECT_TRUE(output.usesJitterBuffer());
        // Two plays of 10 ms use up one 20 ms packet, so the jitter buffer is fed as fast as it is
        // drained.
        fake->play();
        fake->play();
    }
    EXPECT_EQ(output.missingCount(), 0);
    // No more packets: each pull that finds none is one more missing.
    struct Pull {
        int missing;
        bool silent;
    };
    std::vector<Pull> pulls;
    // Packets still held are played first with a missing count of 0, so the number of plays needed
    // is not fixed. The loop stops at a count of 8, well into the silent part, and 40 bounds it if
    // the count never rises.
    for (int i = 0; i < 40 && (pulls.empty() || pulls.back().missing < 8); ++i) {
        ASSERT_TRUE(fake->play());
        // The buffer just refilled is the last queued one.
        LiveAudioBuffer* refilled = fake->queued.back();
        std::vector<int16_t> samples(refilled->bytes / 2);
        std::memcpy(samples.data(), refilled->data.data(), refilled->bytes);
        pulls.push_back({output.missingCount(), liveAllZero(samples)});
    }
    int concealed = 0;
    for (const Pull& pull : pulls) {
        if (pull.missing >= 1 && pull.missing <= 5) {
            EXPECT_FALSE(pull.silent) << "missing " << pull.missing;
            ++concealed;
        }
        if (pull.missing > 5) {
            EXPECT_TRUE(pull.silent) << "missing " << pull.missing;
        }
    }
    // Exactly five means the count rose by one per pull through 1 to 5; a repeated or skipped
    // value would change the total.
    EXPECT_EQ(concealed, 5);
    ASSERT_FALSE(pulls.empty());
    EXPECT_GT(pulls.back().missing, 5);
}

TEST_F(LiveAudioWorld, AVoicePacketLongerThanTheJitterBufferHandsBackIsDropped) {
    LiveAudioOutput output(host, scripted());
    const std::vector<int16_t> tone = liveTone(160, 8000, 300);
    LiveWireMessage small(0, liveMuLawPayload(tone));
    output.receive(small.message);
    ASSERT_FALSE(fake->isPaused()) << "the first packet starts the jitter path";
    // One byte more than a packet the jitter buffer can hand back whole.
    LiveWireMessage large(20, liveMuLawPayload(liveTone(LiveAudioOutput::kJitterPacketBytes + 1, 8000, 300)));
    EXPECT_EQ(output.receive(large.message), 0);
    EXPECT_EQ(large.released, 1);
    LiveWireMessage fits(40, liveMuLawPayload(liveTone(LiveAudioOutput::kJitterPacketBytes, 8000, 300)));
    EXPECT_GT(fits.message.payloadSize, 0u);
    EXPECT_NE(output.receive(fits.message), 0);
}

// With the jitter buffer forced on, a codec whose decoder reads straight from its data
// (ADPCM) plays from the jitter buffer's own copy, never from a released message.
TEST_F(LiveAudioWorld, AForcedJitterPathNeverDecodesFromAReleasedMessage) {
    LiveAudioOptions options = scripted();
    options.forceJitterBuffer = true;
    LiveAudioOutput output(host, std::move(options));
    for (uint32_t i = 0; i < 4; ++i) {
        auto message =
            std::make_unique<LiveWireMessage>(i * 20, std::vector<uint8_t>(200, uint8_t(0x1A + i)));
        // The fill value changes per message so that the packets differ, but the format must not:
        // without this line the second message would carry 0x1B.
        message->bytes[LiveAudioMessage::kHeaderBytes] = 0x1A;  // ADPCM, 22050 Hz, 16-bit, mono
        output.receive(message->message);
        EXPECT_EQ(message->released, 1);
        // The message is destroyed before anything is played, so a decoder still pointing into it
        // would read freed memory.
        message.reset();
        for (int k = 0; k < 3; ++k) fake->play();
    }
    EXPECT_TRUE(output.usesJitterBuffer());
    EXPECT_GT(fake->heard.size(), 6u);
    // A message that does not fit has no format byte to read.
    LiveWireMessage cut(100, std::vector<uint8_t>(10, 0x82));
    // The bytes are still there, but the message now claims none of them. The format must read as
    // 0 instead of 0x82, and the duration must equal that of an empty message.
    cut.message.bufferSize = 0;
    EXPECT_EQ(cut.message.formatByte(), 0);
    EXPECT_EQ(output.messageDurationMs(cut.message), output.messageDurationMs(LiveAudioMessage{}));
}

// One pull of the jitter path per format: the voice codecs by their fixed packets, AAC
// and MP3 by 20 ms of their rate, any other by the record's samples per packet.
TEST(LiveAudioJitterPull, FramesAndStepOfOnePacketPerFormat) {
    // Fractions are cut off: 20 ms at 11025 Hz is 220.5 frames, taken as 220. A Nellymoser block
    // of 64 bytes gives 256 frames, so 192 bytes are 768 frames, and at 22050 Hz that is 34.8 ms,
    // taken as 34. A payload shorter than a block still counts as one.
    struct Case {
        const char* name;
        uint8_t format;
        int32_t payloadBytes;  // the codec data after the format byte
        int32_t frames, stepMs;
    } cases[] = {
        {"Speex", 0xB2, 42, 320, 20},
        {"G.711 A-law", 0x72, 160, 80, 10},
        {"G.711 mu-law", 0x82, 320, 80, 10},
        {"AAC", 0xAF, 200, 882, 20},
        {"MP3 44 kHz", 0x2F, 417, 882, 20},
        {"MP3 22 kHz", 0x2A, 208, 441, 20},
        {"MP3 11 kHz", 0x26, 104, 220, 20},
        {"Nellymoser 8 kHz, one block", 0x52, 64, 256, 32},
        {"Nellymoser 8 kHz, two blocks", 0x52, 128, 512, 64},
        {"Nellymoser 16 kHz", 0x42, 64, 256, 16},
        {"Nellymoser 22 kHz", 0x6A, 192, 768, 34},
        {"Nellymoser, less than a block", 0x52, 40, 256, 32},
    };
    for (const Case& c : cases) {
        SoundRecord record;
        record.setFormat(c.format, c.payloadBytes, true, 2, 16);
        const JitterPull pull = jitterPullFor(record);
        EXPECT_EQ(pull.frames, c.frames) << c.name;
        EXPECT_EQ(pull.stepMs, c.stepMs) << c.name;
    }
}

// Forced through the jitter buffer, every buffer the output hears holds one pull of the
// format: its frames in 16-bit samples per channel, for its step.
TEST_F(LiveAudioWorld, EveryJitterBufferHeardHoldsOnePullOfItsFormat) {
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        // `samples` counts all channels together, so 20 ms of stereo at 22050 Hz is 882.
        int32_t samples, durationMs;
    } cases[] = {
        {"mu-law", liveMuLawPayload(liveTone(160, 8000, 300)), 80, 10},
        {"PCM 22 kHz mono", livePcmPayload(liveTone(kLivePcmFrames, 22050, 300)), kLivePcmFrames, 20},
        {"PCM 22 kHz stereo", livePcmPayload(liveTone(2 * kLivePcmFrames, 22050, 300), 0x0B),
         2 * kLivePcmFrames, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveAudioOptions options = scripted();
        options.forceJitterBuffer = true;
        LiveAudioOutput output(host, std::move(options));
        for (uint32_t i = 0; i < 6; ++i) {
            LiveWireMessage message(i * 20, c.payload);
            output.receive(message.message);
            EXPECT_EQ(message.released, 1);
        }
        // Six mu-law packets of 20 ms last exactly twelve pulls of 10 ms. The PCM cases use one
        // packet per pull and go on past their last one, where the buffer size and duration must
        // still hold.
        for (int k = 0; k < 12; ++k) fake->play();
        ASSERT_FALSE(fake->heard.empty());
        bool sound = false;
        for (const auto& heard : fake->heard) {
            EXPECT_EQ(int32_t(heard.samples.size()), c.samples);
            EXPECT_EQ(heard.durationMs, c.durationMs);
            // One audible buffer is enough; silent ones are allowed as long as they have the right
            // size.
            sound = sound || !liveAllZero(heard.samples);
        }
        EXPECT_TRUE(sound) << "the packets were played";
    }
}

// The switch may change while the stream plays: the next message takes the other path.
TEST_F(LiveAudioWorld, TheJitterSwitchTakesEffectOnTheNextMessage) {
    LiveAudioOutput output(host, scripted());
    LiveWireMessage direct(0, livePcmPayload(liveTone(kLivePcmFrames, 22050, 300)));
    output.receive(direct.message);
    EXPECT_FALSE(output.usesJitterBuffer());
    output.setForceJitterBuffer(true);
    EXPECT_TRUE(output.usesJitterBuffer());
    LiveWireMessage jittered(20, livePcmPayload(liveTone(kLivePcmFrames, 22050, 300, kLivePcmFrames)));
    output.receive(jittered.message);
    EXPECT_EQ(jittered.released, 1);
    // On the direct path 20 or 40 ms would still wait for the 120 ms start delay, so a running
    // output shows that the other path was taken.
    EXPECT_FALSE(fake->isPaused()) << "the jitter path starts the output at once";
    output.setForceJitterBuffer(false);
    EXPECT_FALSE(output.usesJitterBuffer());
}

TEST_F(LiveAudioWorld, SwitchingBetweenSpeexAndG711RemakesTheJitterBuffer) {
    struct Case {
        uint8_t from, to;
        int32_t step;
    } cases[] = {
        {kLiveSpeex, kLiveMuLaw, 20},
        {kLiveSpeex, kLiveALaw, 20},
        {kLiveMuLaw, kLiveSpeex, 10},
        {kLivePcm22k, kLiveSpeex, 20},  // not from G.711: the buffer stays
    };
    for (const Case& c : cases) {
        // A new output per case keeps the step left by one switch out of the next. The payloads
        // are a format byte and 40 zero bytes, since only the change of format matters here.
        LiveAudioOutput output(host, scripted());
        std::vector<uint8_t> first(41, 0), second(41, 0);
        first[0] = c.from;
        second[0] = c.to;
        LiveWireMessage a(0, first), b(20, second);
        output.receive(a.message);
        output.receive(b.message);
        EXPECT_EQ(output.currentFormat(), c.to);
        EXPECT_EQ(output.jitterStep(), c.step) << int(c.from) << " to " << int(c.to);
    }
}

TEST_F(LiveAudioWorld, SuspendDisablesAndDropsResumeReopens) {
    LiveAudioOutput output(host, scripted());
    ASSERT_EQ(LiveAudioOutputRegistry::count(), 1u);
    for (uint32_t i = 0; i < 8; ++i) {
        LiveWireMessage message(i * 20, livePcmPayload(std::vector<int16_t>(kLivePcmFrames, 100)));
        output.receive(message.message);
    }
    EXPECT_GT(output.bufferedMs(), 0);
    LiveAudioOutputRegistry::suspendAll();
    EXPECT_FALSE(output.enabled());
    // Suspending closes the platform output without freeing it, which is why `fake` can still be
    // read at this point.
    EXPECT_FALSE(fake->isOpen());
    EXPECT_EQ(output.bufferedMs(), 0);
    LiveWireMessage whileAway(200, livePcmPayload(std::vector<int16_t>(kLivePcmFrames, 100)));
    // The unit differs from an enabled output: 20 is milliseconds, where the same message would
    // otherwise answer 441 frames.
    EXPECT_EQ(output.receive(whileAway.message), 20) << "a disabled output answers the message's duration";
    EXPECT_EQ(whileAway.released, 1);
    EXPECT_EQ(output.bufferedMs(), 0);
    LiveAudioOutputRegistry::resumeAll();
    EXPECT_TRUE(output.enabled());
    EXPECT_TRUE(fake->isOpen());
    // The old audio was dropped, so playback needs a new start buffer; eight messages give 160 ms,
    // above the 120 ms delay.
    for (uint32_t i = 0; i < 8; ++i) {
        LiveWireMessage message(220 + i * 20, livePcmPayload(std::vector<int16_t>(kLivePcmFrames, 100)));
        output.receive(message.message);
    }
    EXPECT_FALSE(output.needsStart());
    EXPECT_TRUE(fake->play());
}

TEST_F(LiveAudioWorld, AClosedPlatformOutputOnlyFeedsTheEstimator) {
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
    // The failure is used up by one call, here the one made while the output is constructed. That
    // is why it is armed again before the first message.
    host::failNextAudioQueueCall(host::AudioQueueCall::kNewOutput, -1);
    LiveAudioOutput output(host);
    ASSERT_FALSE(output.output()->isOpen());
    // The first message's format makes the queue again, and that fails too.
    host::failNextAudioQueueCall(host::AudioQueueCall::kNewOutput, -1);
    LiveWireMessage message(0, livePcmPayload(std::vector<int16_t>(kLivePcmFrames, 100)));
    output.receive(message.message);
    EXPECT_EQ(message.released, 1);
    EXPECT_EQ(output.bufferedMs(), 0);
    EXPECT_TRUE(output.idle());
    EXPECT_FALSE(output.output()->isOpen());
    // The failure settings belong to the host, not to the output, so they are cleared for the
    // tests that follow.
    host::clearAudioQueueFailures();
}

TEST_F(LiveAudioWorld, TranscodedG711PlaysAsPcmAt11025Hz) {
    LiveAudioOptions options = scripted();
    options.transcodeOff = false;
    LiveAudioOutput output(host, std::move(options));
    const std::vector<int16_t> tone = liveTone(160, 8000, 300);
    for (uint32_t i = 0; i < 10; ++i) {
        LiveWireMessage message(i * 20, liveMuLawPayload(tone));
        output.receive(message.message);
    }
    // In the layout of the format byte, 6 is 0000 01 1 0: uncompressed, 11025 Hz, 16-bit, mono.
    EXPECT_EQ(output.currentFormat(), 6u);
    EXPECT_FALSE(output.usesJitterBuffer());
    EXPECT_EQ(fake->rate, 11025);
    ASSERT_TRUE(fake->play());
    // 160 frames at 8000 Hz become 220.5 at 11025 Hz, and the integer division gives 220.
    EXPECT_EQ(fake->heard.front().samples.size(), size_t(160 * 11025 / 8000));
}

// The threaded queue form: a network thread receives while the queue's thread plays and
// pulls, and the main thread moves the clock on and finally destroys the output.
TEST_F(LiveAudioWorld, ReceivingPlayingAndDestroyingOnTheirOwnThreads) {
    struct Case {
        const char* name;
        bool voice;
    } cases[] = {{"direct path", false}, {"jitter path", true}};
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kThreaded);
    for (const Case& c : cases) {
        auto output = std::make_unique<LiveAudioOutput>(host);
        std::atomic<bool> sent{false};
        std::thread network([&] {
            int32_t at = 0;
            for (uint32_t i = 0; i < 120; ++i) {
                const std::vector<uint8_t> payload =
                    c.voice ? liveMuLawPayload(liveTone(160, 8000, 300, at))
                            : livePcmPayload(liveTone(kLivePcmFrames, 22050, 440, at));
                at += c.voice ? 160 : kLivePcmFrames;
                LiveWireMessage message(i * 20, payload);
                output->receive(message.message);
                // Suspending and resuming happen on the network thread while the queue's thread
                // may be playing. The resume comes well before the last message, so the output
                // must be enabled at the end.
                if (i == 60) LiveAudioOutputRegistry::suspendAll();
                if (i == 70) LiveAudioOutputRegistry::resumeAll();
            }
            sent = true;
        });
        // The clock moves as fast as this loop runs, so the threads interleave differently from
        // run to run. The checks below therefore hold for any interleaving and do not count
        // buffers.
        for (int step = 0; step < 4000 && !sent; ++step) advance(1);
        // The thread uses `output` by reference, so it must have finished before the output is
        // destroyed.
        network.join();
        for (int step = 0; step < 200; ++step) advance(1);
        EXPECT_TRUE(output->enabled()) << c.name;
        EXPECT_GE(output->bufferedMs(), 0) << c.name;
        // Destroying the output must also take it off the registry, even though the queue runs on
        // a thread of its own.
        output.reset();
        EXPECT_EQ(LiveAudioOutputRegistry::count(), 0u) << c.name;
    }
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
}

// The capture unit's tone, encoded as G.711 packets with a transform trailer as a
// microphone loopback sends them, played through a live output on the capture queue and
// written as a WAV file in the build tree.
TEST_F(LiveAudioWorld, AToneLoopedBackFromTheCaptureUnitIsHeardAndWrittenAsWave) {
    host::setAudioQueueOutputForm(host::AudioQueueOutputForm::kCapture);
    host::setCaptureSignal(host::CaptureSignal{host::CaptureSignalKind::kTone, 400, 8000, 1, {}});
    host::QueueCaptureUnit unit;
    // Buffers of 160 frames at 8000 Hz are 20 ms, which is what the timestamp below is advanced
    // by.
    ASSERT_TRUE(unit.open(8000, 1, 160));
    LiveAudioOutput output(host);
    // Full volume, so the level heard at the end can be compared directly with the level captured.
    const SoundXform loopback{100, 100, 0, 0, 100};
    uint32_t timestamp = 0;
    for (int ms = 0; ms < 1500; ++ms) {
        advance(1);
        while (unit.readyBuffers() > 0) {
            std::vector<int16_t> samples;
            bool gotData = false;
            ASSERT_TRUE(unit.read(samples, gotData));
            ASSERT_TRUE(gotData);
            LiveWireMessage message(timestamp, liveMuLawPayload(samples), &loopback);
            output.receive(message.message);
            timestamp += 20;
        }
        host::audioQueuePumpAllDue();
    }
    host::setCaptureSignal(host::CaptureSignal{});
    host::AudioQueueRef queue = streamOutputQueue(*output.output());
    ASSERT_NE(queue, nullptr);
    // More than one second of 16-bit mono must have been captured, or there would be no last
    // second to measure below.
    ASSERT_GT(host::audioQueueCapturedBytes(queue).size(), size_t(8000 * 2));
    // The last second heard: the tone at its level, through mu-law.
    EXPECT_NEAR(loopbackToneLevel(loopbackLastHeard(queue, 8000), 400, 8000), 8000, 400);
    const std::string path = loopbackBuildTreePath("live-audio-loopback-tone.wav");
    ASSERT_TRUE(host::audioQueueWriteWav(queue, path));
    // The file must be larger than a 44-byte WAV header plus one second of samples.
    EXPECT_GT(std::filesystem::file_size(path), 44u + 8000u * 2u);
}

TEST(LiveAudioResample, StretchesARampLinearlyKeepingTheEnds) {
    struct Case {
        int32_t n, m;
    } cases[] = {{4, 8}, {160, 220}, {320, 441}, {3, 5}};
    for (const Case& c : cases) {
        // The vector has the output size from the start, because the stretch is done in place: the
        // first n values are the input and the rest is room to grow.
        std::vector<int16_t> samples(size_t(c.m), 0);
        for (int32_t i = 0; i < c.n; ++i) samples[size_t(i)] = int16_t(i * 100);
        resampleLinearInPlace(samples.data(), c.n, c.m);
        EXPECT_EQ(samples[0], 0);
        EXPECT_EQ(samples[1], 100) << "outputs 0 and 1 keep the input";
        EXPECT_EQ(samples[size_t(c.m - 1)], (c.n - 1) * 100);
        for (int32_t k = 2; k < c.m - 1; ++k) {
            // Output k reads the ramp at k * n / m: stretching 3 values to 5 gives 120 at k = 2
            // and 180 at k = 3. The tolerance of 1 covers the conversion to integers.
            const double want = 100.0 * k * c.n / c.m;
            ASSERT_NEAR(samples[size_t(k)], want, 1.0) << c.n << "->" << c.m << " at " << k;
        }
    }
}

}  // namespace
