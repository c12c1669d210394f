/*
 * Captures microphone audio on a background thread, applies gain, tracks silence, encodes frames
 * in the chosen codec and hands the packets to registered clients. Setters store their values at
 * once, but a new format waits in pending until the capture loop notices it, closes the unit and
 * reopens it. updateCapture starts or stops the thread from the consumer count the clients report.
 * clientsLock stays held during client callbacks, sampleDataLock guards raw samples kept for a
 * listener, and nellymoserLock guards an encoder that setters may destroy. Where locks nest,
 * settingsLock or clientsLock is taken first.
 */
#include "media/sound/MicrophoneDevice.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/math/NumberHelpers.h"
#include "base/platform/PlatformTimer.h"
#include "host/audiotoolbox/AudioCaptureUnit.h"
#include "media/sound/LiveAudioOutput.h"
#include "media/sound/codecs/G711.h"

namespace coreplayer {

namespace {

// Marks a message whose bytes end in a mix trailer; deliver sets it only on copies for clients
// that supply a transform.
constexpr uint32_t kMicTrailerStreamId = 0xFFFFFF;
// Five 32-bit values of 4 bytes each; deliver's loop must write exactly this many.
constexpr uint32_t kMicTrailerBytes = 20;

// Shifts bytes out of an unsigned copy, so the order is little-endian on any host and negative
// values keep their two's complement bits.
void micPutLittle32(uint8_t* out, int32_t value) {
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}

float micGainFactor(double gain) {
    return gain <= 0 ? 0.0f : float(std::pow(10.0, gain / 50.0 - 1.0));
}

SpeexPreprocessState* micPreprocessor(void* state) {
    return static_cast<SpeexPreprocessState*>(state);
}

}  // namespace

// live.buffer points into the message's own bytes, so it is valid only while the message lives.
// bufferSize covers any trailer after the payload, while payloadSize does not.
void MicrophoneLoopback::take(const MicrophoneMessage& message) {
    LiveAudioMessage live;
    live.payloadSize = message.payloadSize;
    live.timestamp = message.timestamp;
    live.streamId = message.streamId;
    live.buffer = message.bytes.data();
    live.bufferSize = uint32_t(message.bytes.size());
    output.receive(live);
    fed.fetch_add(1);
}

MicrophoneDevice::MicrophoneDevice(int32_t index, std::string name, int32_t gainSetting, bool echoSetting,
                                   MicrophoneOptions options)
    : deviceIndex(index), deviceName(std::move(name)), options(std::move(options)) {
    // A setting below 1 mutes the input, and one above 100 counts as 100.
    if (gainSetting < 1) {
        gainValue = 0;
        gainFactorValue = 0;
    } else {
        gainValue = double(std::min(gainSetting, 100));
        gainFactorValue = micGainFactor(gainValue);
    }
    setUseEchoSuppression(echoSetting, false);
    comfortNoise.resize(kComfortNoiseLength);
    // The remainder by 3 keeps each value between -2 and 2, a barely audible noise that
    // encodeSpeex puts in place of nearly silent frames.
    for (int16_t& value : comfortNoise)
        value = int16_t(int16_t(Zunder::hashNoise32(int32_t(Zunder::platformTimerMillis()))) % 3);
    speexBits = new SpeexBits;
    speex_bits_init(speexBits);
    std::lock_guard<std::mutex> settings(settingsLock);
    // The 11 kHz format is computed first only to serve as the fallback for openCapture. The
    // second call then leaves the 8 kHz format pending, so the first open tries that one. With the
    // nellymoser codec these are 0x66 and 0x52.
    setRateLocked(11);
    lastGoodFormat = pending;
    setRateLocked(8);
    resetFormat(pending);
}

// The thread must be joined before the encoders go, because the capture loop uses them without
// holding a lock for the Speex state.
MicrophoneDevice::~MicrophoneDevice() {
    stopThread();
    destroyNellymoser();
    destroySpeex();
    speex_bits_destroy(speexBits);
    delete speexBits;
}

// The pointer is not owned. A client added twice is counted twice and gets each packet twice.
void MicrophoneDevice::addClient(MicrophoneClient* client) {
    std::lock_guard<std::mutex> hold(clientsLock);
    clients.push_back(client);
}

// Drops every entry for this client. Since callbacks run under clientsLock, none is in progress
// once this returns, but a client calling it from inside its own callback would deadlock.
void MicrophoneDevice::removeClient(MicrophoneClient* client) {
    std::lock_guard<std::mutex> hold(clientsLock);
    clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
}

// Snaps the rate to a supported step and builds the matching format byte; the caller holds
// settingsLock. For nellymoser, 22 gives 0x62 | 0x0A = 0x6A and 30 is raised to 44, giving 0x6E.
// Speex overrides the rate to 16 and the G.711 codecs to 8, whatever was asked.
void MicrophoneDevice::setRateLocked(int32_t kHz) {
    uint32_t rateBits;
    if (kHz < 6) {
        rateKHz = 5, rateBits = 0x02;
    } else if (kHz < 9) {
        rateKHz = 8, rateBits = 0x00;
    } else if (kHz < 12) {
        rateKHz = 11, rateBits = 0x06;
    } else if (kHz < 17) {
        rateKHz = 16, rateBits = 0x00;
    } else if (kHz > 22) {
        rateKHz = 44, rateBits = 0x0E;
    } else {
        rateKHz = 22, rateBits = 0x0A;
    }
    uint32_t formatByte = (rateKHz == 8 ? 0x52u : rateKHz == 16 ? 0x42u : 0x62u) | rateBits;
    if (codecName == "speex") {
        rateKHz = 16;
        formatByte = 0xB2u | rateBits;
    } else if (codecName == "pcmu" || codecName == "pcma") {
        rateKHz = 8;
        formatByte = codecName == "pcmu" ? 0x82u : 0x72u;
    }
    pending = int32_t(formatByte);
    // The old encoder belongs to the previous rate; encodeNellymoser creates a new one when it
    // next needs it.
    destroyNellymoser();
}

void MicrophoneDevice::setRate(int32_t kHz) {
    std::lock_guard<std::mutex> settings(settingsLock);
    setRateLocked(kHz);
}

// Matches the name without regard to case; returns 1 for an unknown codec and 0 otherwise. Naming
// the current codec again changes nothing, so capture is not reopened.
int MicrophoneDevice::setCodec(const std::string& requested) {
    std::string lower = requested;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "speex" && lower != "nellymoser" && lower != "pcma" && lower != "pcmu") return 1;
    std::lock_guard<std::mutex> settings(settingsLock);
    if (lower != codecName) {
        codecName = lower;
        // Snaps the current rate again under the new codec. Going from 44 kHz to pcmu brings the
        // rate to 8, and a later return to nellymoser stays at 8.
        setRateLocked(rateKHz);
    }
    return 0;
}

void MicrophoneDevice::setFramesPerPacket(int32_t value) {
    std::lock_guard<std::mutex> settings(settingsLock);
    if (codecName == "nellymoser") return;
    frames = std::clamp(value, 1, 8);
    // The frame count sizes the capture buffer through resetFormat, so a format must be made
    // pending even when the codec is unchanged. Without it the loop would go on with the old
    // buffer size.
    pending = codecName == "speex" ? 0xB2 : codecName == "pcma" ? 0x72 : 0x82;
}

void MicrophoneDevice::setEncodeQuality(int32_t value) {
    std::lock_guard<std::mutex> settings(settingsLock);
    if (codecName == "speex") quality = std::clamp(value, 0, 10);
}

void MicrophoneDevice::setNoiseSuppressionLevel(int32_t value) {
    std::lock_guard<std::mutex> settings(settingsLock);
    // Suppression levels are negative; zero or above is stored as 0, which makes encodeSpeex skip
    // the preprocessor.
    if (codecName == "speex") noiseLevel = value < 0 ? value : 0;
}

void MicrophoneDevice::setEnableVAD(int32_t value) {
    std::lock_guard<std::mutex> settings(settingsLock);
    if (codecName == "speex") vad = value;
}

void MicrophoneDevice::setGain(double value) {
    // Written as a negated comparison so that NaN also ends up muted.
    if (!(value >= 0.001)) {
        gainValue = 0;
        gainFactorValue = 0;
        return;
    }
    gainValue = std::min(value, 100.0);
    gainFactorValue = micGainFactor(gainValue);
}

void MicrophoneDevice::setSilenceLevel(int32_t timeoutMs, double level) {
    silenceLevelValue = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 100.0);
    // A timeout of -1 selects the default of 2000 ms; other negative values become 0.
    silenceTimeoutValue = timeoutMs == -1 ? 2000 : std::max(timeoutMs, 0);
}

// The first call from script takes control for good: later changes of the stored setting are then
// ignored.
void MicrophoneDevice::setUseEchoSuppression(bool value, bool fromScript) {
    if (fromScript) {
        echoSuppression = value;
        echoFollowsSetting = false;
    } else if (echoFollowsSetting) {
        echoSuppression = value;
    }
}

int32_t MicrophoneDevice::rate() {
    std::lock_guard<std::mutex> settings(settingsLock);
    return rateKHz;
}

std::string MicrophoneDevice::codec() {
    std::lock_guard<std::mutex> settings(settingsLock);
    return codecName;
}

int32_t MicrophoneDevice::framesPerPacket() {
    std::lock_guard<std::mutex> settings(settingsLock);
    return frames;
}

int32_t MicrophoneDevice::encodeQuality() {
    std::lock_guard<std::mutex> settings(settingsLock);
    return quality;
}

int32_t MicrophoneDevice::noiseSuppressionLevel() {
    std::lock_guard<std::mutex> settings(settingsLock);
    return noiseLevel;
}

int32_t MicrophoneDevice::enableVAD() {
    std::lock_guard<std::mutex> settings(settingsLock);
    return vad;
}

// Returns -1 when no format change is waiting.
int32_t MicrophoneDevice::pendingFormat() {
    std::lock_guard<std::mutex> settings(settingsLock);
    return pending;
}

uint32_t MicrophoneDevice::currentFormat() {
    std::lock_guard<std::mutex> settings(settingsLock);
    return format.format;
}

int32_t MicrophoneDevice::samplesPerFrame() {
    std::lock_guard<std::mutex> settings(settingsLock);
    return int32_t(format.sampleCount);
}

// Scales the mean level to 0 to 100 against the unit's maximum: a mean of 8192 with a maximum of
// 32768 gives 25. The result is -1 once the capture thread has ended or failed to open.
int32_t MicrophoneDevice::activityLevel() {
    const float level = activity.load();
    if (level < 0) return -1;
    return std::min(int32_t(level * 100 / float(unitMaxLevel.load())), 100);
}

// Gives the rate in Hz at which the unit is opened for a format. Only Speex looks at kHz, with the
// same split at 9 that openUnit uses when it writes rateKHz back.
int32_t MicrophoneDevice::sampleRateOf(uint32_t formatByte, int32_t kHz) {
    switch (soundCodec(formatByte)) {
        case kSoundNellymoser16k:
            return 16000;
        case kSoundNellymoser8k:
        case kSoundALaw:
        case kSoundMuLaw:
            return 8000;
        case kSoundSpeex:
            return kHz >= 9 ? 16000 : 8000;
        default:
            return soundRate(formatByte);
    }
}

int32_t MicrophoneDevice::sampleRate() {
    std::lock_guard<std::mutex> settings(settingsLock);
    return sampleRateOf(format.format, rateKHz);
}

// Callers hold settingsLock, since this reads frames and rateKHz as well as replacing the format.
void MicrophoneDevice::resetFormat(int32_t formatByte) {
    format.setFormat(uint32_t(formatByte), 0, true, frames, rateKHz);
}

int32_t MicrophoneDevice::consumers() {
    std::lock_guard<std::mutex> hold(clientsLock);
    int32_t count = 0;
    bool listener = false;
    for (MicrophoneClient* client : clients) {
        count += client->consumerCount();
        listener = listener || client->hasSampleDataListener();
    }
    // When a listener appears or the last one goes, old samples and their count are discarded, so
    // a new listener does not receive audio from before it.
    if (listener != sampleDataListener.load()) {
        sampleDataListener = listener;
        std::lock_guard<std::mutex> data(sampleDataLock);
        sampleDataUsed = 0;
        sampleCounter = 0;
    }
    return count;
}

// With leaving set, the departing consumer is still in the count, so capture goes on only if there
// is at least one more: a count of 1 stops the thread. Call it without clientsLock held, as
// consumers takes that lock and the joined thread may be waiting for it.
void MicrophoneDevice::updateCapture(bool leaving) {
    const int32_t count = consumers();
    const bool mustRun = leaving ? count > 1 : count > 0;
    // A thread that ended by itself is still joinable, so it has to be joined here before a new
    // one can replace it.
    if (captureThread.joinable() && threadEnded.load()) stopThread();
    if (mustRun && !captureThread.joinable()) {
        unit = options.makeUnit ? options.makeUnit() : std::make_unique<host::QueueCaptureUnit>();
        // Cleared before the thread starts; afterwards, it could overwrite the true set by a loop
        // that failed at once.
        threadEnded = false;
        captureThread = std::thread([this] { captureLoop(); });
    } else if (!mustRun && captureThread.joinable()) {
        stopThread();
    }
}

bool MicrophoneDevice::capturing() {
    return captureThread.joinable() && !threadEnded.load();
}

// The exit request must precede the join, because the loop leaves when read returns false. The
// unit is released only after the join, as the thread uses it until then.
void MicrophoneDevice::stopThread() {
    if (!captureThread.joinable()) return;
    unit->requestExit();
    captureThread.join();
    unit.reset();
}

// Opens the unit for the current format and then sets rateKHz to the rate that format really uses.
// The caller holds settingsLock. On failure the unit is closed again, so openCapture can retry
// with another format.
bool MicrophoneDevice::openUnit() {
    const int32_t samples = int32_t(format.sampleCount);
    frameBuffer.assign(size_t(samples), 0);
    if (!unit->open(sampleRateOf(format.format, rateKHz), 1, samples)) {
        closeCapture();
        return false;
    }
    unitMaxLevel = unit->maxLevel();
    loopRate =
        soundCodec(format.format) == kSoundSpeex ? 16000u : uint32_t(sampleRateOf(format.format, rateKHz));
    switch (soundCodec(format.format)) {
        case kSoundNellymoser16k:
            rateKHz = 16;
            break;
        case kSoundNellymoser8k:
        case kSoundALaw:
        case kSoundMuLaw:
            rateKHz = 8;
            break;
        case kSoundSpeex:
            rateKHz = rateKHz < 9 ? 8 : 16;
            break;
        default:
            rateKHz = soundRate(format.format) / 1000;
            break;
    }
    return true;
}

// Tries the pending format first and falls back to the last one that opened. pending is cleared
// even when both fail, so a rejected format is not tried again. settingsLock is held throughout,
// so setters wait until the open is finished.
bool MicrophoneDevice::openCapture() {
    std::lock_guard<std::mutex> settings(settingsLock);
    if (pending != -1) resetFormat(pending);
    bool opened = openUnit();
    if (opened) {
        if (pending != -1) lastGoodFormat = pending;
    } else {
        resetFormat(lastGoodFormat);
        opened = openUnit();
    }
    pending = -1;
    return opened;
}

void MicrophoneDevice::closeCapture() {
    unit->close();
    // Zero means no time base, so the next frame after a reopen starts a fresh one.
    clockBase = 0;
    samplesSinceBase = 0;
    std::lock_guard<std::mutex> data(sampleDataLock);
    sampleData.clear();
    sampleData.shrink_to_fit();
    sampleDataUsed = 0;
}

bool MicrophoneDevice::playerIsPlaying() {
    if (options.playerIsPlaying) return options.playerIsPlaying();
    return !LiveAudioOutputRegistry::allIdle();
}

// Runs on the capture thread under clientsLock, so a client must not add or remove clients from
// activityChanged.
void MicrophoneDevice::notifyActivityChanged() {
    std::lock_guard<std::mutex> hold(clientsLock);
    for (MicrophoneClient* client : clients) client->activityChanged();
}

void MicrophoneDevice::captureLoop() {
    if (!openCapture()) {
        activity = -1;
        threadEnded = true;
        return;
    }
    // Starting silent means the first loud frame reports a change to the clients.
    isSilent = true;
    uint32_t silenceStart = 0;
    std::vector<int16_t> read;
    for (;;) {
        bool gotData = false;
        if (!unit->read(read, gotData)) break;
        if (!gotData) continue;
        {
            std::unique_lock<std::mutex> settings(settingsLock);
            if (pending != -1) {
                // openCapture takes settingsLock itself, so it must be released here or the thread
                // would deadlock. The block just read belongs to the old format and is dropped.
                settings.unlock();
                closeCapture();
                if (!openCapture()) break;
                continue;
            }
        }
        const size_t n = std::min(read.size(), frameBuffer.size());
        if (n == 0) continue;
        std::copy_n(read.begin(), n, frameBuffer.begin());
        // A short read is padded with zeros to a full frame, since the encoders work on the whole
        // buffer; samples beyond a frame are dropped.
        std::fill(frameBuffer.begin() + std::ptrdiff_t(n), frameBuffer.end(), int16_t(0));
        const size_t count = frameBuffer.size();

        double k = 1.0;
        // Halves the input while the player makes sound, unless the unit already does voice
        // processing.
        if (echoSuppression.load() && !unit->isVoiceProcessing() && playerIsPlaying()) k = 0.5;
        const double factor = k * double(gainFactorValue.load());
        double sum = 0;
        for (int16_t& sample : frameBuffer) {
            // Clamping prevents wraparound: a sample of 5000 at factor 10 becomes 32767 instead of
            // overflowing int16_t.
            const double v = std::clamp(std::trunc(factor * sample), -32768.0, 32767.0);
            sample = int16_t(v);
            sum += std::fabs(v);
        }
        // Dividing by k takes the halving back out, so the reported level does not dip during
        // playback. The silence test below uses the halved level.
        activity = float(sum / double(count) / k);

        const uint32_t now = Zunder::platformTimerMillis();
        // Timestamps follow the sample count while frames arrive early, and the clock when they
        // arrive late. With a base of 1000 and 800 samples at 8000 Hz, 1100 is expected: a frame
        // at 1080 is stamped 1100, while one at 1130 keeps 1130 and becomes the new base.
        timestamp = std::max(now, timestamp);
        if (clockBase == 0) {
            clockBase = timestamp;
            samplesSinceBase = 0;
        } else {
            // The product needs 64 bits: at 8000 Hz it would pass 32 bits after about nine
            // minutes.
            const uint32_t expected = clockBase + uint32_t(uint64_t(samplesSinceBase) * 1000u / loopRate);
            if (expected <= timestamp) {
                clockBase = timestamp;
                samplesSinceBase = 0;
            } else {
                timestamp = expected;
            }
        }
        samplesSinceBase += int32_t(count);

        // The level is a percentage of the unit's maximum: 10 with a maximum of 32768 gives
        // 3276.8. At level 0 every frame passes, so the input never turns silent.
        const double threshold = silenceLevelValue.load() * unit->maxLevel() / 100.0;
        const double mean = sum / double(count);
        if (mean >= threshold) {
            if (isSilent.load()) {
                isSilent = false;
                notifyActivityChanged();
            }
            silenceStart = 0;
        } else if (!isSilent.load()) {
            // The first quiet frame only starts the timer, and a loud frame clears it. Even a
            // timeout of 0 therefore needs a second quiet frame.
            if (silenceStart == 0) {
                silenceStart = now;
            } else if (now - silenceStart >= uint32_t(silenceTimeoutValue.load())) {
                isSilent = true;
                notifyActivityChanged();
                // An empty message tells clients that the sound has stopped, since no packets
                // follow until the input is loud again.
                MicrophoneMessage empty;
                empty.timestamp = timestamp;
                deliver(std::move(empty));
            }
        }

        if (sampleDataListener.load()) {
            std::lock_guard<std::mutex> data(sampleDataLock);
            // Silent frames are counted too, though their samples are not stored, so the count can
            // exceed the samples that drainSampleData hands over.
            sampleCounter += int32_t(count);
        }
        if (!isSilent.load()) {
            if (sampleDataListener.load()) appendSampleData();
            encodeAndDeliver(timestamp);
        } else {
            // Sample counting pauses during silence, so the next loud frame must take a new base
            // from the clock.
            clockBase = 0;
        }
    }
    closeCapture();
    activity = -1;
    threadEnded = true;
}

// Room for four frames is made first and then doubled as needed: frames of 1024 bytes start at
// 4096, and the fifth grows it to 8192. Once the capacity is above kSampleDataDropAbove, frames
// that do not fit are dropped until the listener drains.
void MicrophoneDevice::appendSampleData() {
    const size_t bytes = frameBuffer.size() * 2;
    std::lock_guard<std::mutex> data(sampleDataLock);
    if (sampleData.empty()) sampleData.resize(4 * bytes);
    size_t capacity = sampleData.size();
    if (capacity < sampleDataUsed + bytes) {
        if (capacity > size_t(kSampleDataDropAbove)) return;
        while (capacity < sampleDataUsed + bytes) capacity *= 2;
        sampleData.resize(capacity);
    }
    std::memcpy(sampleData.data() + sampleDataUsed, frameBuffer.data(), bytes);
    sampleDataUsed += bytes;
}

// Replaces out with the stored bytes and returns the samples counted since the last drain. The
// buffer keeps its capacity for reuse.
int32_t MicrophoneDevice::drainSampleData(std::vector<uint8_t>& out) {
    std::lock_guard<std::mutex> data(sampleDataLock);
    out.assign(sampleData.begin(), sampleData.begin() + std::ptrdiff_t(sampleDataUsed));
    sampleDataUsed = 0;
    const int32_t counted = sampleCounter;
    sampleCounter = 0;
    return counted;
}

bool MicrophoneDevice::encodeG711(MicrophoneMessage& message) {
    const uint32_t codec = soundCodec(format.format);
    {
        std::lock_guard<std::mutex> settings(settingsLock);
        // A waiting format makes this frame obsolete; the loop reopens on its next pass.
        if (pending != -1) return false;
    }
    const size_t samples = frameBuffer.size();  // frames per packet x 80 when the format was set
    // One format byte, then one byte per sample: 160 samples make 161 bytes.
    message.bytes.resize(1 + samples);
    message.bytes[0] = uint8_t(format.format);
    for (size_t i = 0; i < samples; ++i)
        message.bytes[1 + i] =
            codec == kSoundALaw ? linearToALaw(frameBuffer[i]) : linearToMuLaw(frameBuffer[i]);
    return true;
}

void MicrophoneDevice::destroyNellymoser() {
    std::lock_guard<std::mutex> hold(nellymoserLock);
    if (nellymoserEncoder) nellymoserEncoderDestroy(&nellymoserEncoder);
}

// Every 256 samples of the frame become the next 64 bytes of the packet.
bool MicrophoneDevice::encodeNellymoser(MicrophoneMessage& message) {
    {
        std::lock_guard<std::mutex> settings(settingsLock);
        if (pending != -1) return false;
    }
    // Held during encoding because a setter on another thread may destroy the encoder through
    // setRateLocked.
    std::lock_guard<std::mutex> hold(nellymoserLock);
    if (!nellymoserEncoder && nellymoserEncoderCreate(&nellymoserEncoder) != kNellymoserOk) return false;
    // Only whole blocks are encoded: 512 samples give 2 blocks and 129 bytes, and a frame shorter
    // than one block yields no packet.
    const size_t blocks = frameBuffer.size() / kNellymoserBlockSamples;
    message.bytes.assign(1 + blocks * kNellymoserPacketBytes, 0);
    message.bytes[0] = uint8_t(format.format);
    for (size_t block = 0; block < blocks; ++block) {
        NellymoserBuffers buffers;
        buffers.pcm = frameBuffer.data() + block * kNellymoserBlockSamples;
        buffers.packet = message.bytes.data() + 1 + block * kNellymoserPacketBytes;
        buffers.packetLength = kNellymoserPacketBytes;
        if (nellymoserEncodeBlock(nellymoserEncoder, &buffers) != kNellymoserOk) return false;
    }
    return blocks > 0;
}

// Clearing the pointers allows repeated calls and makes encodeSpeex build a new pair.
void MicrophoneDevice::destroySpeex() {
    if (speexEncoder) speex_encoder_destroy(speexEncoder);
    if (speexPreprocessor) speex_preprocess_state_destroy(micPreprocessor(speexPreprocessor));
    speexEncoder = nullptr;
    speexPreprocessor = nullptr;
}

// Encodes several Speex frames into one bit stream behind a single format byte. Settings are
// copied or applied under settingsLock, and the encoding runs after it is released, so setters do
// not wait for it.
bool MicrophoneDevice::encodeSpeex(MicrophoneMessage& message) {
    int32_t packetFrames = 0;
    bool preprocess = false;
    {
        std::lock_guard<std::mutex> settings(settingsLock);
        if (pending != -1) return false;
        if (speexEncoder) {
            int32_t encoderRate = 0;
            speex_encoder_ctl(speexEncoder, SPEEX_GET_SAMPLING_RATE, &encoderRate);
            // The mode is fixed when an encoder is created, so a change of rate needs a new one.
            if (encoderRate != rateKHz * 1000) destroySpeex();
        }
        if (!speexEncoder) {
            speexEncoder = speex_encoder_init(rateKHz == 8 ? &speex_nb_mode : &speex_wb_mode);
            if (!speexEncoder) return false;
            int32_t encoderRate = 0;
            speex_encoder_ctl(speexEncoder, SPEEX_SET_QUALITY, &quality);
            speex_encoder_ctl(speexEncoder, SPEEX_GET_FRAME_SIZE, &speexFrameSize);
            speex_encoder_ctl(speexEncoder, SPEEX_GET_SAMPLING_RATE, &encoderRate);
            speex_encoder_ctl(speexEncoder, SPEEX_SET_VAD, &vad);
            speexPreprocessor = speex_preprocess_state_init(speexFrameSize, encoderRate);
            if (speexPreprocessor) {
                int32_t on = 1;
                speex_preprocess_ctl(micPreprocessor(speexPreprocessor), SPEEX_PREPROCESS_SET_DENOISE, &on);
                speex_preprocess_ctl(micPreprocessor(speexPreprocessor), SPEEX_PREPROCESS_SET_DEREVERB, &on);
                speex_preprocess_ctl(micPreprocessor(speexPreprocessor), SPEEX_PREPROCESS_SET_NOISE_SUPPRESS,
                                     &noiseLevel);
            }
        }
        // Applied for each packet, so changes of quality, VAD or noise level take effect without
        // reopening capture.
        speex_encoder_ctl(speexEncoder, SPEEX_SET_QUALITY, &quality);
        speex_encoder_ctl(speexEncoder, SPEEX_SET_VAD, &vad);
        if (speexPreprocessor)
            speex_preprocess_ctl(micPreprocessor(speexPreprocessor), SPEEX_PREPROCESS_SET_NOISE_SUPPRESS,
                                 &noiseLevel);
        preprocess = noiseLevel < 0 && speexPreprocessor;
        packetFrames = frames;
    }
    speex_bits_reset(speexBits);
    std::vector<int16_t> speexFrame;
    for (int32_t f = 0; f < packetFrames; ++f) {
        speex_encoder_ctl(speexEncoder, SPEEX_GET_FRAME_SIZE, &speexFrameSize);
        // The bound keeps the copy from comfortNoise below within its length.
        const size_t size = size_t(std::clamp(speexFrameSize, 0, kComfortNoiseLength));
        const size_t start = size_t(f) * size;
        if (size == 0 || start + size > frameBuffer.size()) break;
        speexFrame.assign(frameBuffer.begin() + std::ptrdiff_t(start),
                          frameBuffer.begin() + std::ptrdiff_t(start + size));
        if (preprocess) speex_preprocess_run(micPreprocessor(speexPreprocessor), speexFrame.data());
        double squares = 0;
        for (int16_t s : speexFrame) squares += double(s) * double(s);
        // Compares the mean square with 3: a frame of all ±1 samples gives 1 and is replaced,
        // while one of all ±2 gives 4 and is kept.
        if (squares / double(size) < 3.0) std::copy_n(comfortNoise.begin(), size, speexFrame.begin());
        speex_encode_int(speexEncoder, speexFrame.data(), speexBits);
    }
    const int bytes = speex_bits_nbytes(speexBits);
    message.bytes.resize(1 + size_t(bytes));
    message.bytes[0] = uint8_t(format.format);
    speex_bits_write(speexBits, reinterpret_cast<char*>(message.bytes.data() + 1), bytes);
    return true;
}

void MicrophoneDevice::encodeAndDeliver(uint32_t when) {
    MicrophoneMessage message;
    bool made = false;
    switch (soundCodec(format.format)) {
        case kSoundALaw:
        case kSoundMuLaw:
            made = encodeG711(message);
            break;
        case kSoundSpeex:
            made = encodeSpeex(message);
            break;
        case kSoundNellymoser16k:
        case kSoundNellymoser8k:
        case kSoundNellymoser:
            made = encodeNellymoser(message);
            break;
        default:
            break;
    }
    if (!made) return;
    message.timestamp = when;
    deliver(std::move(message));
}

// Each client gets its own copy, so a trailer added for one is not seen by the next. payloadSize
// is set before any trailer: a 65-byte packet goes out as 85 bytes with payloadSize 65, which is
// where the trailer starts.
void MicrophoneDevice::deliver(MicrophoneMessage message) {
    message.payloadSize = uint32_t(message.bytes.size());
    message.type = MicrophoneMessage::kAudioType;
    std::lock_guard<std::mutex> hold(clientsLock);
    for (MicrophoneClient* client : clients) {
        if (!client->takesMessages() || client->unavailable()) continue;
        MicrophoneMessage copy = message;
        SoundXform xform;
        if (client->transformFor(xform)) {
            copy.streamId = kMicTrailerStreamId;
            const size_t at = copy.bytes.size();
            copy.bytes.resize(at + kMicTrailerBytes);
            const int32_t values[] = {xform.volume, xform.leftToLeft, xform.rightToLeft, xform.leftToRight,
                                      xform.rightToRight};
            for (int i = 0; i < 5; ++i) micPutLittle32(copy.bytes.data() + at + size_t(4 * i), values[i]);
        }
        client->take(copy);
    }
    // Counts packets, not recipients, and leaves out the empty message that marks silence.
    if (message.payloadSize) delivered.fetch_add(1);
}

}  // namespace coreplayer
