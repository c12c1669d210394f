#pragma once
// The player of one live audio stream: the audio of a live network stream, or a
// microphone's loopback to the speaker. It takes audio messages as they come, keeps
// playback buffered against irregular arrival, decodes, applies the stream's sound
// transform, plays faster at the same pitch (or drops) audio that piled up, and hands
// 16-bit buffers to its platform stream output.
//
// Voice codecs (G.711 and Speex, or any codec with `forceJitterBuffer`) go through a
// Speex-library jitter buffer that the output's callback drains one packet step at a
// time, concealing a late or lost packet at most 5 times in a row before it plays
// silence. Other codecs decode as they come; the jitter estimate decides when playback
// starts (enough buffered) and when it catches up (too much buffered).
//
// Messages are outside input: `LiveAudioMessage::fits` must hold or the message is
// dropped. A zero-size payload marks the end of the audio.
//
// Threads: the network or capture thread calls `receive`; the output's callback thread
// calls `bufferDone` and `pullJitter`; the main thread creates, resets and destroys.
// `enableLock` serialises receive against reset and suspend; `stateLock` guards the
// buffered time, the flags, the buffers, the format and the decoder; `jitterLock` guards
// the jitter buffer. They are taken in that order, and none is held across a call that
// stops the platform output (those wait for the callback, which takes `stateLock`).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/sound/JitterEstimator.h"
#include "media/sound/PlatformStreamOutput.h"
#include "media/sound/RateChanger.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundRecord.h"
#include "media/sound/SoundSamples.h"

struct JitterBuffer_;

namespace coreplayer {

struct LiveAudioMessage {
    static constexpr uint32_t kTrailerStreamId = 0xFFFFFF;
    static constexpr uint32_t kTrailerBytes = 20;
    // Payload size (24 bits), timestamp (24 bits and an extension byte for bits 24-31),
    // stream id (24 bits), all big-endian.
    static constexpr uint32_t kHeaderBytes = 10;

    uint32_t payloadSize = 0;
    uint32_t timestamp = 0;
    uint32_t streamId = 0;
    // The payload (the format byte, then the codec data), then the trailer when the
    // stream id says so.
    const uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    // Run once when the output is done with the message.
    std::function<void()> release;

    bool hasTrailer() const { return streamId == kTrailerStreamId; }
    // The payload, and the trailer when there is one, lie within the buffer.
    bool fits() const;
    bool isEndOfAudio() const { return payloadSize == 0; }
    // 0 for an empty payload or one with no byte in the buffer.
    uint8_t formatByte() const { return payloadSize && bufferSize && buffer ? buffer[0] : 0; }
    // The transform in the trailer: five 32-bit little-endian percentages (volume, left to
    // left, right to left, left to right, right to right).
    SoundXform trailerTransform() const;

    // The message whose header begins `bytes`; its buffer is the rest. False when the
    // header does not fit.
    static bool parse(const uint8_t* bytes, size_t size, LiveAudioMessage& out);
    // Header, payload and (for the trailer stream id) the transform, as `parse` reads them.
    static std::vector<uint8_t> encode(uint32_t timestamp, uint32_t streamId, const uint8_t* payload,
                                       uint32_t payloadSize, const SoundXform* trailer = nullptr);
};

// What the output asks of the player and the stream it plays for.
class LiveAudioHost {
public:
    virtual ~LiveAudioHost() = default;
    // Null: the built-in decoders.
    virtual SoundDecoderFactory* decoderFactory() { return nullptr; }
    // The timeline transforms from the stream's display object up to the root.
    virtual SoundXform timelineTransform() { return {}; }
    // The player's global sound transform.
    virtual SoundXform globalTransform() { return {}; }
};

// What the jitter path pulls at a time: the frames and milliseconds of one packet of the
// record's format. Speex 320 frames in 20 ms, G.711 80 in 10 ms, AAC and MP3 a 50th of
// their rate in 20 ms; any other format the record's samples per packet in their time.
struct JitterPull {
    int32_t frames;
    int32_t stepMs;
};
JitterPull jitterPullFor(const SoundRecord& record);

struct LiveAudioOptions {
    // Clear: Nellymoser, G.711 and Speex messages are transcoded to PCM first.
    bool transcodeOff = true;
    // The stream's useJitterBuffer switch: every codec goes through the jitter buffer.
    bool forceJitterBuffer = false;
    // Makes the platform output; the audio queue output when empty.
    std::function<std::unique_ptr<PlatformStreamOutput>(StreamOutputClient&, int32_t rate, int channels)>
        makeOutput;
    // Told of the 16-bit PCM of every buffer handed to the platform output, as it will be
    // heard (transformed), with the state lock held, on the receiving thread or the
    // output's callback thread; it must take no lock of the output's.
    std::function<void(const int16_t* samples, int32_t frames, int32_t rate, int channels)> played;
};

// Stretches n samples in place to m (m <= the buffer's room) by linear interpolation,
// back to front; outputs 0 and 1 keep the input values.
void resampleLinearInPlace(int16_t* samples, int32_t n, int32_t m);

class LiveAudioOutput final : public StreamOutputClient {
public:
    static constexpr uint32_t kInitialFormat = 82;  // Nellymoser 8 kHz, 16-bit mono
    static constexpr int kMaxConcealed = 5;
    static constexpr int kJitterPacketBytes = 4096;
    static constexpr uint32_t kDirectSlackBytes = 2960;
    static constexpr int kJitterQueueBuffers = 6;

    explicit LiveAudioOutput(LiveAudioHost& host, LiveAudioOptions options = {});
    ~LiveAudioOutput() override;
    LiveAudioOutput(const LiveAudioOutput&) = delete;
    LiveAudioOutput& operator=(const LiveAudioOutput&) = delete;

    // Takes one message (released before this returns); `transform` overrides the
    // trailer's and the timeline's. Answers a duration figure for the caller's pacing.
    int32_t receive(const LiveAudioMessage& message, const SoundXform* transform = nullptr);

    void bufferDone(LiveAudioBuffer& buffer) override;
    bool pullJitter(LiveAudioBuffer& buffer) override;

    int32_t currentTimeMs();
    // A buffer has been heard since the clock was last cleared.
    bool clockValid();
    int32_t messageDurationMs(const LiveAudioMessage& message);
    bool usesJitterBuffer();
    // The stream's useJitterBuffer switch, for the messages that come after.
    void setForceJitterBuffer(bool force);
    void reset(bool dropBuffers);

    // The rate of a format word's decoded PCM.
    static int32_t sampleRate(uint32_t format);

    // Suspend and resume through the registry.
    void suspend();
    void resume();

    // Reading for tests and the microphone.
    int32_t bufferedMs();
    bool needsStart();
    bool idle();
    bool enabled();
    int32_t discardMs();
    int32_t jitterStep();
    int missingCount();
    uint32_t currentFormat();
    JitterEstimator& estimator() { return jitterEstimator; }
    PlatformStreamOutput* output() { return platformOutput.get(); }

private:
    struct Transcoder {
        uint32_t format = 0xFFFFFFFF;
        std::unique_ptr<SoundDecoder> decoder;
        SoundRecord record;
        std::vector<uint8_t> bytes;
    };

    int32_t receiveEnabled(const LiveAudioMessage& message, const SoundXform* transform);
    bool transcode(const LiveAudioMessage& in, LiveAudioMessage& out);
    int32_t decodeDirect(const LiveAudioMessage& message, const SoundXform* transform);
    LiveAudioBuffer* takeFreeBuffer(uint32_t bytes);
    void primeJitterOutput();
    SoundXform streamTransform(const LiveAudioMessage* message, const SoundXform* transform);
    void applyTransform(LiveAudioBuffer& buffer, int32_t frames, const SoundXform& xform);
    void makeOutput();
    void resetState(bool dropBuffers);
    void recreateJitterBuffer(int32_t step);
    int32_t durationOfFrames(int32_t frames) const;
    // With the state lock held.
    void tellPlayed(const LiveAudioBuffer& buffer) const;
    bool usesJitterBufferLocked() const;
    int channels() const { return soundChannels(record.format); }

    LiveAudioHost& host;
    LiveAudioOptions options;

    std::mutex enableLock;
    std::mutex stateLock;
    std::mutex jitterLock;

    // stateLock
    int32_t buffered = 0;
    bool waitingToStart = true;
    bool isIdle = false;
    int32_t discard = 0;
    bool isEnabled = true;
    uint32_t clockTimestamp = 0;
    uint32_t clockNow = 0;
    int64_t clockWallMs = -1;
    SoundRecord record;
    std::unique_ptr<SoundDecoder> decoder;
    std::unique_ptr<RateChanger> rateChanger;
    std::vector<std::unique_ptr<LiveAudioBuffer>> buffers;
    SoundXform jitterXform;
    uint32_t lastPacketTimestamp = 0;
    int32_t lastSpanMs = 0;
    int32_t insertLeftMs = 0;
    uint32_t cursorMs = 0;
    int missing = 0;
    std::vector<uint8_t> jitterPacket = std::vector<uint8_t>(kJitterPacketBytes);

    // enableLock (the receiving thread)
    JitterEstimator jitterEstimator;
    Transcoder transcoder;
    std::vector<uint8_t> directScratch;

    // jitterLock
    JitterBuffer_* jitterBuffer = nullptr;
    int32_t step = 40;
    int32_t bufferStepMs = 20;

    std::unique_ptr<PlatformStreamOutput> platformOutput;
};

// Every live output of the process.
class LiveAudioOutputRegistry {
public:
    static void add(LiveAudioOutput* output);
    static void remove(LiveAudioOutput* output);
    static bool allIdle();
    // Around background and interruption periods of the application.
    static void suspendAll();
    static void resumeAll();
    static size_t count();
};

}  // namespace coreplayer
