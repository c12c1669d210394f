#pragma once
// One platform microphone, shared by every player and script object that uses it.
//
// While a client needs its sound, the device runs a capture thread of its own that reads
// frames of 16-bit PCM from its capture unit, applies the gain (and the echo attenuation
// while the player itself plays), measures the activity level, detects silence, encodes
// each loud frame as one audio message (the FLV audio byte, then the codec data) and
// hands it to its clients. Raw samples go into the sample-data buffer for "sampleData"
// listeners, which the main thread drains.
//
// Codecs: Nellymoser (every 256 samples of a frame coded into 64 bytes of its packet),
// G.711 (A-law, mu-law) and Speex.
//
// Setters only record a pending format; the capture thread reopens its unit with it
// before the next frame, and packets of a frame caught during a pending change are
// dropped.
//
// Threads: the capture loop runs on the device's thread; setters, `updateCapture`,
// the sample-data drain and destruction run on the main thread. `settingsLock` guards the
// codec settings and the pending format, `clientsLock` the client list (delivery and
// counting), `sampleDataLock` the sample-data buffer. Gain, echo and silence settings are
// plain atomics read by the capture thread without a lock. Destroying a device (or
// stopping its capture) asks the unit to end its read and joins the thread: no state is
// freed while the thread may still use it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/sound/SoundRecord.h"
#include "media/sound/SoundSamples.h"
#include "media/sound/codecs/Nellymoser.h"

namespace host {
class AudioCaptureUnit;
}

struct SpeexBits;

namespace coreplayer {

class LiveAudioOutput;

// One audio message of the microphone. `bytes` holds the payload (`payloadSize` bytes:
// the format byte, then the codec data) and, for stream id 0xFFFFFF, the 20-byte sound
// transform after it. An empty payload marks the start of silence.
struct MicrophoneMessage {
    static constexpr uint32_t kAudioType = 8;
    std::vector<uint8_t> bytes;
    uint32_t payloadSize = 0;
    uint32_t timestamp = 0;
    uint32_t streamId = 0;
    uint32_t type = kAudioType;
};

// A user of the device's sound (a script's microphone instance).
class MicrophoneClient {
public:
    virtual ~MicrophoneClient() = default;
    // Attached publishing streams and loopback outputs (1 for one, 2 for more each), plus
    // 1 for a "sampleData" listener.
    virtual int32_t consumerCount() = 0;
    virtual bool hasSampleDataListener() { return false; }
    // Attached streams and loopback outputs take messages.
    virtual bool takesMessages() = 0;
    // An unavailable client counts no consumers and drops what it is given.
    virtual bool unavailable() { return false; }
    // Set when the client has a script object: messages carry its transform as a trailer.
    virtual bool transformFor(SoundXform& out) {
        (void)out;
        return false;
    }
    // Called on the capture thread; the client's own lock guards its targets.
    virtual void take(const MicrophoneMessage& message) = 0;
    // The silence state changed (capture thread); the client raises its event later.
    virtual void activityChanged() {}
};

// A loopback of a microphone to the speaker: feeds every message to a live output.
class MicrophoneLoopback final : public MicrophoneClient {
public:
    explicit MicrophoneLoopback(LiveAudioOutput& output) : output(output) {}
    int32_t consumerCount() override { return 1; }
    bool takesMessages() override { return true; }
    void take(const MicrophoneMessage& message) override;
    uint64_t messagesFed() const { return fed.load(); }

private:
    LiveAudioOutput& output;
    std::atomic<uint64_t> fed{0};
};

struct MicrophoneOptions {
    // Makes the capture unit; a queue-based unit when empty.
    std::function<std::unique_ptr<host::AudioCaptureUnit>()> makeUnit;
    // Whether the player plays sound now (for echo suppression); by default the mixer's
    // platform output and the live outputs are asked.
    std::function<bool()> playerIsPlaying;
};

class MicrophoneDevice {
public:
    static constexpr int32_t kSampleDataDropAbove = 2'048'000;
    static constexpr int kComfortNoiseLength = 320;

    // `gainSetting` and `echoSetting` come from the player settings store.
    MicrophoneDevice(int32_t index, std::string name, int32_t gainSetting, bool echoSetting,
                     MicrophoneOptions options = {});
    ~MicrophoneDevice();
    MicrophoneDevice(const MicrophoneDevice&) = delete;
    MicrophoneDevice& operator=(const MicrophoneDevice&) = delete;

    int32_t index() const { return deviceIndex; }
    void setIndex(int32_t value) { deviceIndex = value; }
    const std::string& name() const { return deviceName; }

    void addClient(MicrophoneClient* client);
    void removeClient(MicrophoneClient* client);

    // Setters of the script natives (main thread).
    void setRate(int32_t kHz);
    // 0 when accepted, 1 for a codec string it does not know (nothing changes).
    int setCodec(const std::string& codecName);
    void setFramesPerPacket(int32_t frames);
    void setEncodeQuality(int32_t quality);
    void setNoiseSuppressionLevel(int32_t level);
    void setEnableVAD(int32_t value);
    void setGain(double value);
    void setSilenceLevel(int32_t timeoutMs, double level);
    void setUseEchoSuppression(bool value, bool fromScript);

    int32_t rate();
    std::string codec();
    int32_t framesPerPacket();
    int32_t encodeQuality();
    int32_t noiseSuppressionLevel();
    int32_t enableVAD();
    double gain() const { return gainValue.load(); }
    float gainFactor() const { return gainFactorValue.load(); }
    double silenceLevel() const { return silenceLevelValue.load(); }
    int32_t silenceTimeout() const { return silenceTimeoutValue.load(); }
    bool useEchoSuppression() const { return echoSuppression.load(); }
    // -1 while not capturing, else 0-100.
    int32_t activityLevel();
    bool silent() const { return isSilent.load(); }
    // The pending format byte, -1 for none.
    int32_t pendingFormat();
    // The format byte of the frames captured now.
    uint32_t currentFormat();
    int32_t samplesPerFrame();
    // The rate of the current format byte.
    int32_t sampleRate();
    static int32_t sampleRateOf(uint32_t format, int32_t rateKHz);

    // Counts the clients' consumers and starts or stops the capture thread; a caller about
    // to drop a consumer passes `leaving`.
    void updateCapture(bool leaving);
    bool capturing();

    // Main thread: moves the buffered sample data into `out` and answers the samples
    // counted since the last call.
    int32_t drainSampleData(std::vector<uint8_t>& out);

    // Packets made, for tests and statistics.
    uint64_t packetsDelivered() const { return delivered.load(); }

private:
    void captureLoop();
    void stopThread();
    bool openCapture();
    void closeCapture();
    bool openUnit();
    void setRateLocked(int32_t kHz);
    void resetFormat(int32_t formatByte);
    int32_t consumers();
    void deliver(MicrophoneMessage message);
    void encodeAndDeliver(uint32_t timestamp);
    bool encodeG711(MicrophoneMessage& message);
    bool encodeSpeex(MicrophoneMessage& message);
    bool encodeNellymoser(MicrophoneMessage& message);
    void destroyNellymoser();
    void destroySpeex();
    void appendSampleData();
    void notifyActivityChanged();
    bool playerIsPlaying();

    int32_t deviceIndex;
    std::string deviceName;
    MicrophoneOptions options;

    std::mutex clientsLock;
    std::vector<MicrophoneClient*> clients;

    std::mutex settingsLock;
    // settingsLock
    std::string codecName = "nellymoser";
    int32_t rateKHz = 8;
    int32_t frames = 2;
    int32_t pending = -1;
    int32_t lastGoodFormat = -1;
    int32_t noiseLevel = -30;
    int32_t vad = 1;
    int32_t quality = 6;
    SoundRecord format;

    std::atomic<double> gainValue{50};
    std::atomic<float> gainFactorValue{1};
    std::atomic<bool> echoSuppression{false};
    std::atomic<bool> echoFollowsSetting{true};
    std::atomic<double> silenceLevelValue{10};
    std::atomic<int32_t> silenceTimeoutValue{2000};
    std::atomic<bool> isSilent{true};
    std::atomic<float> activity{-1};
    // The open unit's level of 100 % activity.
    std::atomic<int32_t> unitMaxLevel{16384};
    std::atomic<uint64_t> delivered{0};

    std::vector<int16_t> comfortNoise;

    // Made by the main thread before the capture thread starts and released after it is
    // joined; opened, read and closed by the capture thread.
    std::unique_ptr<host::AudioCaptureUnit> unit;
    // The capture thread's own state.
    std::vector<int16_t> frameBuffer;
    // The sample clock of the open format (Speex counts at 16 kHz).
    uint32_t loopRate = 8000;
    uint32_t timestamp = 0;
    uint32_t clockBase = 0;
    int32_t samplesSinceBase = 0;
    SpeexBits* speexBits = nullptr;
    void* speexEncoder = nullptr;
    void* speexPreprocessor = nullptr;
    int32_t speexFrameSize = 0;
    // nellymoserLock: made on first use by the capture thread, destroyed when the rate
    // changes and with the device.
    std::mutex nellymoserLock;
    NellymoserHandle* nellymoserEncoder = nullptr;

    // sampleDataLock
    std::mutex sampleDataLock;
    std::vector<uint8_t> sampleData;
    size_t sampleDataUsed = 0;
    int32_t sampleCounter = 0;
    std::atomic<bool> sampleDataListener{false};

    // Main thread.
    std::thread captureThread;
    std::atomic<bool> threadEnded{true};
};

}  // namespace coreplayer
