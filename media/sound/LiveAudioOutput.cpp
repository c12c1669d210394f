/*
 * Turns incoming audio messages into 16-bit buffers for a platform output, by one of two routes
 * picked from the codec and the options. `receive` checks a message, may drop or transcode it,
 * brings `record` to its format, then either stores the packet for `pullJitter` to decode later on
 * the callback or decodes it at once in `decodeDirect`. Both routes add to `buffered`, the
 * milliseconds handed over, and `bufferDone` takes them off again; on the direct route that figure
 * decides starting, speeding up and dropping. A format change must stop the output and free its
 * buffers before `record` is rewritten, since the callback reads `record` too.
 */
#include "media/sound/LiveAudioOutput.h"

#include <speex/speex_jitter.h>

#include <algorithm>
#include <cstring>

#include "base/vmpi/ClockSource.h"

namespace coreplayer {

namespace {

// Monotonic, so a change of the system's wall time cannot make the playback clock jump. Its
// readings are used as differences from `clockWallMs`.
int64_t liveAudioNowMs() {
    return int64_t(Zunder::clockSource().monotonicNanos() / 1000000);
}

bool isVoiceCodec(uint32_t codec) {
    return codec == kSoundALaw || codec == kSoundMuLaw || codec == kSoundSpeex;
}

// The caller must have three readable bytes at `p`. Bytes 00 01 2C give 300.
uint32_t readBigEndian24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

void writeBigEndian24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

// Unsigned 8-bit frames at the front of `bytes` become 16-bit frames, back to front.
void widenTo16Bit(uint8_t* bytes, int32_t samples) {
    // Sample i is written to bytes 2i and 2i+1, so going forwards would overwrite input not yet
    // read. The midpoint 128 becomes 0, 0 becomes -32768 and 255 becomes 32512. The storage needs
    // room for `samples` 16-bit values.
    auto* out = reinterpret_cast<int16_t*>(bytes);
    for (int32_t i = samples - 1; i >= 0; --i) out[i] = int16_t((int32_t(bytes[i]) - 128) * 256);
}

// A function-local static is built on first use, under the language's own guard, so an output made
// during static initialisation still finds the lock and the list ready.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

std::vector<LiveAudioOutput*>& registryList() {
    static std::vector<LiveAudioOutput*> outputs;
    return outputs;
}

}  // namespace

JitterPull jitterPullFor(const SoundRecord& record) {
    const uint32_t codec = soundCodec(record.format);
    const int32_t rate = LiveAudioOutput::sampleRate(record.format);
    switch (codec) {
        case kSoundSpeex:
            return {320, 20};
        case kSoundALaw:
        case kSoundMuLaw:
            return {80, 10};
        case kSoundAac:
        case kSoundMp3:
            // At 44100 Hz this is 882 frames for each 20 ms pull.
            return {rate / 50, 20};
        default: {
            // A record with no sample count is taken as 256 frames. At 22050 Hz that is 11 ms
            // after truncation. The two lower bounds keep the division defined and the step above
            // zero, so a pull cannot stand for no time.
            const int32_t frames = int32_t(record.sampleCount ? record.sampleCount : 256u);
            return {frames, std::max<int32_t>(1, int32_t(int64_t(frames) * 1000 / std::max(rate, 1)))};
        }
    }
}

// The trailer sum is made in 64 bits, so a payload size near the 32-bit limit cannot wrap and
// pass. Without a trailer, an empty payload with no buffer fits, which lets a bare end-of-audio
// message through.
bool LiveAudioMessage::fits() const {
    if (payloadSize > bufferSize || (payloadSize && !buffer)) return false;
    if (!hasTrailer()) return true;
    return buffer && uint64_t(payloadSize) + kTrailerBytes <= bufferSize;
}

// Call this only when `hasTrailer()` and `fits()` hold; nothing is checked here. The trailer is
// read from the last 20 bytes of the buffer, not from the end of the payload, so bytes lying
// between the two are ignored.
SoundXform LiveAudioMessage::trailerTransform() const {
    const uint8_t* at = buffer + bufferSize - kTrailerBytes;
    int32_t values[5];
    for (int i = 0; i < 5; ++i) {
        const uint8_t* p = at + 4 * i;
        values[i] =
            int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    return SoundXform{values[0], values[1], values[2], values[3], values[4]};
}

// Success means just that the header was there: the declared payload size may still exceed the
// bytes that follow, which is for `fits` to find. `out.buffer` points into `bytes`, which must
// outlive the message. On failure `out` is left as it was.
bool LiveAudioMessage::parse(const uint8_t* bytes, size_t size, LiveAudioMessage& out) {
    if (!bytes || size < kHeaderBytes) return false;
    out = LiveAudioMessage{};
    out.payloadSize = readBigEndian24(bytes);
    // The extension byte supplies the top bits: 00 00 01 followed by 02 gives 0x02000001.
    out.timestamp = readBigEndian24(bytes + 3) | uint32_t(bytes[6]) << 24;
    out.streamId = readBigEndian24(bytes + 7);
    out.buffer = bytes + kHeaderBytes;
    out.bufferSize = uint32_t(std::min<size_t>(size - kHeaderBytes, 0xFFFFFFFFu));
    return true;
}

// The size field holds 24 bits, so `payloadSize` must stay below 16777216. Passing a trailer
// replaces `streamId` with the trailer id, because that id is how a reader learns that the trailer
// is there.
std::vector<uint8_t> LiveAudioMessage::encode(uint32_t timestamp, uint32_t streamId, const uint8_t* payload,
                                              uint32_t payloadSize, const SoundXform* trailer) {
    std::vector<uint8_t> bytes(kHeaderBytes + payloadSize + (trailer ? kTrailerBytes : 0));
    writeBigEndian24(bytes.data(), payloadSize);
    writeBigEndian24(bytes.data() + 3, timestamp & 0xFFFFFF);
    bytes[6] = uint8_t(timestamp >> 24);
    writeBigEndian24(bytes.data() + 7, trailer ? kTrailerStreamId : streamId & 0xFFFFFF);
    if (payloadSize) std::memcpy(bytes.data() + kHeaderBytes, payload, payloadSize);
    if (trailer) {
        const int32_t values[5] = {trailer->volume, trailer->leftToLeft, trailer->rightToLeft,
                                   trailer->leftToRight, trailer->rightToRight};
        uint8_t* at = bytes.data() + kHeaderBytes + payloadSize;
        // Little-endian, unlike the header. The cast to unsigned before the shift lets negative
        // values come back unchanged in `trailerTransform`.
        for (int i = 0; i < 5; ++i)
            for (int b = 0; b < 4; ++b) at[4 * i + b] = uint8_t(uint32_t(values[i]) >> (8 * b));
    }
    return bytes;
}

// Input with fewer than two samples, or a target no longer than the input, is left untouched.
void resampleLinearInPlace(int16_t* samples, int32_t n, int32_t m) {
    if (n < 2 || m <= n) return;
    samples[m - 1] = samples[n - 1];
    // Output k reads positions `at` and at most `at + 1`, and as m > n neither lies beyond k, so
    // going downwards reads samples not yet overwritten. With n = 4 and m = 8, output 5 sits at
    // 2.5 and becomes the mean of inputs 2 and 3.
    for (int32_t k = m - 2; k >= 2; --k) {
        const double x = double(k) * n / m;
        const auto at = int32_t(x);
        const int32_t next = std::min(at + 1, n - 1);
        samples[k] = int16_t(samples[at] + (x - at) * (samples[next] - samples[at]));
    }
}

// For the codecs named here the rate is fixed and the format word's rate bits are not consulted.
// Use this rather than `soundRate` when timing decoded audio, or voice streams get wrong
// durations.
int32_t LiveAudioOutput::sampleRate(uint32_t format) {
    switch (soundCodec(format)) {
        case kSoundNellymoser16k:
        case kSoundSpeex:
            return 16000;
        case kSoundNellymoser8k:
        case kSoundALaw:
        case kSoundMuLaw:
            return 8000;
        default:
            return soundRate(format);
    }
}

LiveAudioOutput::LiveAudioOutput(LiveAudioHost& host, LiveAudioOptions options)
    : host(host), options(std::move(options)) {
    // A format has to be set before `makeOutput`, which takes the output's rate and channel count
    // from `record`. The first message in another format goes through the full format change in
    // `receiveEnabled`.
    record.setFormat(kInitialFormat, 0, true, 2, 16);
    jitterBuffer = jitter_buffer_init(bufferStepMs);
    makeOutput();
    // Last, so that `suspendAll` and `resumeAll` on another thread cannot reach an output still
    // being built.
    LiveAudioOutputRegistry::add(this);
}

LiveAudioOutput::~LiveAudioOutput() {
    // Leaving the registry comes first: it waits for a running `suspendAll` or `resumeAll` to end,
    // and none can reach this object afterwards.
    LiveAudioOutputRegistry::remove(this);
    reset(true);
    if (platformOutput) {
        platformOutput->destroy();
        // Buffers are released while the platform object still exists, and their memory goes
        // later, with the `buffers` member.
        for (auto& buffer : buffers) platformOutput->releaseBuffer(*buffer);
        platformOutput.reset();
    }
    std::lock_guard<std::mutex> hold(jitterLock);
    if (jitterBuffer) jitter_buffer_destroy(jitterBuffer);
    jitterBuffer = nullptr;
}

void LiveAudioOutput::makeOutput() {
    const int32_t rate = sampleRate(record.format);
    const int count = soundChannels(record.format);
    // An existing output is reconfigured rather than replaced, so the buffers registered with it
    // stay with the same object through format changes and `resume`.
    if (platformOutput) {
        platformOutput->configure(rate, count);
        return;
    }
    platformOutput = options.makeOutput ? options.makeOutput(*this, rate, count)
                                        : createAudioQueueStreamOutput(*this, rate, count);
}

int32_t LiveAudioOutput::durationOfFrames(int32_t frames) const {
    // The product is made in 64 bits because frames times 1000 passes the 32-bit range above about
    // 2.1 million frames. The result is cut to whole milliseconds: 1152 frames at 44100 Hz count
    // as 26.
    return int32_t(int64_t(frames) * 1000 / std::max(sampleRate(record.format), 1));
}

// Takes the state lock itself, so it must not be called with that lock held. A message in another
// format is measured on a copy, leaving the stream's `record` alone. One in the current format is
// timed by the sample count `record` already holds, without a look at its own size.
int32_t LiveAudioOutput::messageDurationMs(const LiveAudioMessage& message) {
    std::lock_guard<std::mutex> hold(stateLock);
    SoundRecord probe = record;
    if (message.payloadSize && message.fits() && message.formatByte() != record.format)
        probe.setFormat(message.formatByte(), int32_t(message.payloadSize) - 1, true, 2, 16);
    return int32_t(int64_t(probe.sampleCount) * 1000 / std::max(sampleRate(probe.format), 1));
}

bool LiveAudioOutput::usesJitterBufferLocked() const {
    // Goes by the format in `record`, not by an incoming message's. Once a voice message is
    // transcoded `record` holds PCM, so the answer is then no unless the jitter buffer is forced.
    return options.forceJitterBuffer || isVoiceCodec(soundCodec(record.format));
}

bool LiveAudioOutput::usesJitterBuffer() {
    std::lock_guard<std::mutex> hold(stateLock);
    return usesJitterBufferLocked();
}

int32_t LiveAudioOutput::receive(const LiveAudioMessage& message, const SoundXform* transform) {
    // Runs `release` on every way out. It is declared before the lock guard and so destroyed after
    // it, which means the callback runs with the enable lock already let go.
    struct Releaser {
        const LiveAudioMessage& message;
        ~Releaser() {
            if (message.release) message.release();
        }
    } releaser{message};
    // A size that reaches past the message's bytes: dropped unread.
    if (!message.fits()) return 0;
    std::lock_guard<std::mutex> hold(enableLock);
    bool on;
    {
        // `suspend` and `resume` also take the enable lock, so the answer read here holds until
        // this call ends.
        std::lock_guard<std::mutex> state(stateLock);
        on = isEnabled;
    }
    if (!on) {
        std::lock_guard<std::mutex> state(stateLock);
        return int32_t(int64_t(record.sampleCount) * 1000 / std::max(sampleRate(record.format), 1));
    }
    return receiveEnabled(message, transform);
}

// Under the enable lock.
int32_t LiveAudioOutput::receiveEnabled(const LiveAudioMessage& original, const SoundXform* transform) {
    // Measured before `record` takes on this message, so in an unchanged format this is the
    // previous message's duration. It serves the drop accounting; the exact figure is taken again
    // further down.
    const int32_t incoming = messageDurationMs(original);
    {
        std::lock_guard<std::mutex> state(stateLock);
        isIdle = original.isEndOfAudio();
        // Each dropped message pays off its own duration. With 100 ms to discard, five messages of
        // 20 ms are dropped and the sixth is taken. The end of the audio is exempt and clears what
        // is left.
        if (!isIdle && discard > 0) {
            discard -= incoming;
            return 0;
        }
    }
    if (original.isEndOfAudio()) {
        bool startNow = false;
        {
            std::lock_guard<std::mutex> state(stateLock);
            discard = 0;
            // A sound shorter than the jitter estimate would otherwise wait for messages that are
            // not coming, so whatever is buffered starts now.
            startNow = waitingToStart && buffered > 0;
            if (startNow) waitingToStart = false;
            rateChanger.reset();
        }
        jitterEstimator.closeInterval();
        if (startNow && platformOutput) platformOutput->start();
        return 0;
    }

    bool jitterPath;
    {
        std::lock_guard<std::mutex> state(stateLock);
        // The path of this message's format (voice codecs are PCM once transcoded).
        const uint32_t codec = soundCodec(original.formatByte());
        jitterPath = options.forceJitterBuffer || (isVoiceCodec(codec) && options.transcodeOff);
        if (!jitterPath && buffered >= jitterEstimator.maximumDelay()) {
            // Too much piled up: drop until the delay is back at the estimate.
            discard = jitterEstimator.maximumDelay() - jitterEstimator.estimate() - incoming;
            return 0;
        }
    }
    if (!jitterPath && platformOutput) {
        bool wait;
        {
            std::lock_guard<std::mutex> state(stateLock);
            wait = waitingToStart;
        }
        // Direct buffers are queued on a paused output so that they gather there until
        // `decodeDirect` finds enough to start.
        if (wait && !platformOutput->isPaused()) platformOutput->pause();
    }

    // Its `buffer` points into `transcoder.bytes`, which stays valid until the next `transcode`.
    // It carries no `release`; the original's is run by `receive`.
    LiveAudioMessage transcoded;
    const LiveAudioMessage* message = &original;
    if (!options.transcodeOff) {
        const uint32_t codec = soundCodec(original.formatByte());
        if (codec == kSoundNellymoser16k || codec == kSoundNellymoser8k || isVoiceCodec(codec)) {
            if (!transcode(original, transcoded)) return 0;
            message = &transcoded;
        }
    }

    const uint32_t format = message->formatByte();
    uint32_t current;
    {
        std::lock_guard<std::mutex> state(stateLock);
        current = record.format;
    }
    if (format != current) {
        const uint32_t codec = soundCodec(format);
        // An AAC or codec-15 configuration message does not change the stream's format.
        if ((format == 0x0B || format == 0x0F) && message->payloadSize == 5) return 0;
        // Must come before `record` changes: the queued buffers hold PCM in the old rate and
        // channel layout, and their durations were worked out with it.
        resetState(true);
        const uint32_t oldCodec = soundCodec(current);
        const bool toSpeex = codec == kSoundSpeex && (oldCodec == kSoundALaw || oldCodec == kSoundMuLaw);
        const bool toG711 = (codec == kSoundALaw || codec == kSoundMuLaw) && oldCodec == kSoundSpeex;
        if (toSpeex || toG711) recreateJitterBuffer(toSpeex ? 10 : 20);
        // The platform output sees PCM only, so a change of codec at the same rate and channel
        // count needs no reconfiguring.
        const bool layoutChanged =
            sampleRate(format) != sampleRate(current) || soundChannels(format) != soundChannels(current);
        {
            std::lock_guard<std::mutex> state(stateLock);
            record.setFormat(format, int32_t(message->payloadSize) - 1, true, 2, 16);
            // Both are tied to the old format. The decoder is made again below, and the rate
            // changer when audio next piles up, with the new channel count.
            decoder.reset();
            rateChanger.reset();
        }
        jitterEstimator.resetAll();
        if (layoutChanged && platformOutput) makeOutput();
    } else {
        std::lock_guard<std::mutex> state(stateLock);
        record.setFormat(format, int32_t(message->payloadSize) - 1, false, 2, 16);
    }

    // `record` now describes this message, so this is its own duration, or that of its transcoded
    // PCM. Messages dropped above do not reach the estimator.
    const int32_t duration = messageDurationMs(*message);
    jitterEstimator.addMessage(message->timestamp, duration);

    // With nowhere to play, the stream counts as idle, so it does not hold back `allIdle`.
    if (!platformOutput || !platformOutput->isOpen()) {
        std::lock_guard<std::mutex> state(stateLock);
        discard = 0;
        isIdle = true;
        jitterEstimator.closeInterval();
        return 0;
    }

    int32_t result = 0;
    bool startJitter = false;
    {
        std::lock_guard<std::mutex> state(stateLock);
        jitterPath = usesJitterBufferLocked();
        if (!decoder) {
            SoundDecoderFactory* factory = host.decoderFactory();
            // Clearing the low four bits leaves the codec part of the word: 82 asks for 80.
            decoder = factory ? factory->createSoundDecoder(record.format & ~0xFu)
                              : createSoundDecoder(record.format & ~0xFu);
            // Bound at once, to no data: the jitter path decodes what a decoder still
            // holds before it hands it a packet, and a decoder never keeps a pointer
            // into a message, which is released when this call returns.
            record.data = nullptr;
            record.dataLength = 0;
            if (decoder) decoder->setup(&record, true, 0);
        }
        // Skips the format byte. The payload is not empty here, so the length cannot wrap. The
        // pointer is borrowed from the message and must be cleared before `receive` releases it;
        // the exits below and `decodeDirect` do so.
        record.data = message->buffer + 1;
        record.dataLength = message->payloadSize - 1;
        if (!decoder) {
            record.data = nullptr;
            record.dataLength = 0;
            return 0;  // no decoder for this codec: dropped
        }
        if (jitterPath && message->payloadSize - 1 > uint32_t(kJitterPacketBytes)) {
            // Longer than a packet the jitter buffer hands back whole: dropped.
            record.data = nullptr;
            record.dataLength = 0;
            return 0;
        }
        if (jitterPath) {
            // Kept for later, because the audio is decoded on the callback when this message is
            // gone. The newest message's transform therefore applies to whatever is pulled next.
            jitterXform = streamTransform(message, transform);
            // A message of no measurable length keeps the previous step, so a packet's span stays
            // above zero.
            if (duration > 0) step = duration;
            {
                std::lock_guard<std::mutex> jitter(jitterLock);
                JitterBufferPacket packet{};
                packet.data = const_cast<char*>(reinterpret_cast<const char*>(message->buffer + 1));
                packet.len = message->payloadSize - 1;
                packet.timestamp = message->timestamp;
                packet.span = uint32_t(step);
                // With no destroy callback set, the library copies the packet's bytes, so the
                // message may be released afterwards. Timestamp and span are both in milliseconds,
                // the unit `pullJitter` asks in.
                jitter_buffer_put(jitterBuffer, &packet);
            }
            record.data = nullptr;
            record.dataLength = 0;
            startJitter = waitingToStart || platformOutput->isPaused();
            waitingToStart = false;
            result = int32_t(record.sampleCount << soundRateShift(record.format));
        }
    }
    if (jitterPath) {
        // Done with the state lock released, as priming takes it again. This route starts on its
        // first message instead of waiting for the estimate.
        if (startJitter && platformOutput->isPaused()) primeJitterOutput();
        return result;
    }
    return decodeDirect(*message, transform);
}

void LiveAudioOutput::primeJitterOutput() {
    {
        std::lock_guard<std::mutex> state(stateLock);
        const JitterPull pull = jitterPullFor(record);
        const uint32_t bytes = uint32_t(pull.frames) * uint32_t(channels()) * 2;
        // Silence keeps the output busy while the jitter buffer fills. For mono Speex each buffer
        // is 320 frames or 640 bytes, and six of them give 120 ms.
        for (int i = 0; i < kJitterQueueBuffers; ++i) {
            LiveAudioBuffer* buffer = takeFreeBuffer(bytes);
            if (!buffer) break;
            std::memset(buffer->data.data(), 0, bytes);
            buffer->bytes = bytes;
            buffer->durationMs = pull.stepMs;
            buffer->timestamp = 0;
            buffered += pull.stepMs;
        }
    }
    // Queued outside the state lock: a refused buffer is reported done, which takes it.
    std::vector<LiveAudioBuffer*> priming;
    {
        std::lock_guard<std::mutex> state(stateLock);
        for (auto& buffer : buffers)
            if (!buffer->free && buffer->platform && buffer->bytes) priming.push_back(buffer.get());
    }
    for (LiveAudioBuffer* buffer : priming)
        if (!platformOutput->enqueue(*buffer)) bufferDone(*buffer);
    platformOutput->start();
}

// Under the enable lock. The buffer list grows as needed; every buffer is registered
// with the platform output.
LiveAudioBuffer* LiveAudioOutput::takeFreeBuffer(uint32_t bytes) {
    // Called with the state lock held as well. The first free buffer that is large enough is
    // taken; one without a platform handle is passed over.
    for (auto& buffer : buffers) {
        if (buffer->free && buffer->capacity() >= bytes && buffer->platform) {
            buffer->free = false;
            buffer->bytes = 0;
            return buffer.get();
        }
    }
    if (!platformOutput) return nullptr;
    // Each buffer is allocated separately so that its address stays put when the list grows: the
    // platform output and the callers keep pointers to it. The list does not shrink while the
    // output lives.
    buffers.push_back(std::make_unique<LiveAudioBuffer>(bytes));
    LiveAudioBuffer& made = *buffers.back();
    platformOutput->registerBuffer(made);
    made.free = false;
    return &made;
}

// Runs on the receiving thread in three steps: decode into buffers under the state lock, queue
// them with the lock released, then start. Queueing under the lock would deadlock on a refused
// buffer, because `bufferDone` takes it.
int32_t LiveAudioOutput::decodeDirect(const LiveAudioMessage& message, const SoundXform* transform) {
    const SoundXform xform = streamTransform(&message, transform);
    int32_t total = 0;
    std::vector<LiveAudioBuffer*> ready;
    bool startNow = false;
    {
        std::lock_guard<std::mutex> state(stateLock);
        decoder->setup(&record, false, 0);
        const bool mp3 = soundCodec(record.format) == kSoundMp3;
        const int32_t frames = int32_t(record.sampleCount ? record.sampleCount : 1152u);
        const int count = channels();
        // True for 8-bit samples that need widening before the transform. ADPCM and MP3 are left
        // out whatever their width bit says, as their output is handled as 16-bit already.
        const bool narrow = !soundIs16Bit(record.format) && soundCodec(record.format) != kSoundAdpcm &&
                            soundCodec(record.format) != kSoundMp3;
        // An MP3 message may hold several frames, so decoding repeats until nothing comes out;
        // other codecs get one pass. A buffer that stays empty goes back to the free list.
        for (;;) {
            // The slack gives the rate changer room beyond the decoded frames. For 1152 stereo
            // frames the request is 4608 + 2960 = 7568 bytes, or 1892 frames.
            const uint32_t bytes = uint32_t(frames) * uint32_t(count) * 2 + kDirectSlackBytes;
            LiveAudioBuffer* buffer = takeFreeBuffer(bytes);
            if (!buffer) break;
            const int32_t produced = decoder->decompress(buffer->data.data(), frames, 0);
            if (produced <= 0) {
                buffer->free = true;
                break;
            }
            if (narrow) widenTo16Bit(buffer->data.data(), produced * count);
            applyTransform(*buffer, produced, xform);
            const int32_t estimate = jitterEstimator.estimate();
            const int32_t capacityFrames = int32_t(buffer->capacity() / uint32_t(count * 2));
            auto* samples = reinterpret_cast<int16_t*>(buffer->data.data());
            int32_t played = produced;
            // Up to a fifth over the estimate plays at normal speed. An existing rate changer
            // still gets the samples, with factor 0, so the audio keeps passing through the same
            // object.
            if (buffered <= estimate * 6 / 5) {
                if (rateChanger)
                    played =
                        rateChanger->process(samples, produced, capacityFrames, 0, sampleRate(record.format));
            } else {
                // The factor falls as the pile grows. With an estimate of 500 ms, 601 to 800
                // buffered gives 128, above 800 gives 64, above 1100 gives 32 and above 1700 gives
                // 16.
                int factor = 128;
                if (buffered > estimate + 1200)
                    factor = 16;
                else if (buffered > estimate + 600)
                    factor = 32;
                else if (buffered > estimate + 300)
                    factor = 64;
                if (!rateChanger) rateChanger = createRateChanger(count == 2);
                played = rateChanger->process(samples, produced, capacityFrames, factor,
                                              sampleRate(record.format));
            }
            // `buffered` counts listening time, so the duration comes from the frames left after
            // speeding up; the timestamp follows stream time, so it uses the decoded frames. If
            // 1152 frames at 44100 Hz shrink to 1000, the duration is 22 ms and the timestamp
            // moves by 26.
            const int32_t duration = durationOfFrames(played);
            buffer->bytes = uint32_t(played) * uint32_t(count) * 2;
            buffer->durationMs = duration;
            buffer->timestamp = message.timestamp + uint32_t(durationOfFrames(produced));
            total += produced;
            // The rate changer may give back too little to fill a millisecond. Such a buffer is
            // not queued, since it would add nothing to `buffered`.
            if (duration > 0 && buffer->bytes > 0) {
                buffered += duration;
                tellPlayed(*buffer);
                ready.push_back(buffer);
            } else {
                buffer->free = true;
            }
            if (!mp3) break;
        }
        // The decision and the flag change under one lock, while the start itself waits until the
        // new buffers are queued.
        startNow = waitingToStart && buffered >= jitterEstimator.estimate();
        if (startNow) waitingToStart = false;
        record.data = nullptr;
        record.dataLength = 0;
    }
    for (LiveAudioBuffer* buffer : ready)
        if (!platformOutput->enqueue(*buffer)) bufferDone(*buffer);
    if (startNow) platformOutput->start();
    return total;
}

// The first source present wins: the caller's transform, then the trailer, then the timeline. The
// global transform is composed with whichever was chosen. A transcoded message still answers here
// because `transcode` carries the trailer over.
SoundXform LiveAudioOutput::streamTransform(const LiveAudioMessage* message, const SoundXform* transform) {
    SoundXform xform;
    if (transform)
        xform = *transform;
    else if (message && message->hasTrailer())
        xform = message->trailerTransform();
    else
        xform = host.timelineTransform();
    return composeSoundXform(xform, host.globalTransform());
}

void LiveAudioOutput::applyTransform(LiveAudioBuffer& buffer, int32_t frames, const SoundXform& xform) {
    // The buffer holds 16-bit PCM in the stream's channel layout.
    const uint32_t layout = kSound16Bit | (channels() == 2 ? uint32_t(kSoundStereo) : 0u);
    applySoundXform(layout, buffer.data.data(), uint32_t(frames), xform);
}

bool LiveAudioOutput::transcode(const LiveAudioMessage& in, LiveAudioMessage& out) {
    const uint32_t format = in.formatByte();
    const uint32_t codec = soundCodec(format);
    // The decoder is kept between messages of one format, so state it carries from packet to
    // packet survives; a new format byte builds another.
    if (transcoder.format != format) {
        transcoder.format = format;
        SoundDecoderFactory* factory = host.decoderFactory();
        transcoder.decoder =
            factory ? factory->createSoundDecoder(format & ~0xFu) : createSoundDecoder(format & ~0xFu);
        transcoder.record = SoundRecord{};
    }
    // A payload needs the format byte and at least one byte of codec data.
    if (!transcoder.decoder || in.payloadSize < 2) return false;
    const uint32_t codecBytes = in.payloadSize - 1;
    int32_t samples = 0;
    int32_t capacity = 0;
    switch (codec) {
        case kSoundNellymoser16k:
        case kSoundNellymoser8k:
            // Whole 64-byte blocks only, each giving 256 samples that later become 352. With 130
            // bytes, two blocks count: 512 samples, and room for 704.
            samples = int32_t(codecBytes & ~63u) * 4;
            capacity = int32_t(codecBytes / 64) * 352;
            break;
        case kSoundSpeex:
            samples = 3528;
            capacity = 3528 * 22050 / 16000 + 1;
            break;
        default:
            samples = int32_t(codecBytes);
            capacity = int32_t(int64_t(samples) * 88200 / 8000 / 8) + 1;
            break;
    }
    // The PCM is decoded and then stretched in the same storage, so it has to hold the larger of
    // the two lengths.
    capacity = std::max(capacity, samples);
    const uint32_t trailer = in.hasTrailer() ? LiveAudioMessage::kTrailerBytes : 0;
    transcoder.bytes.assign(1 + size_t(capacity) * 2 + trailer, 0);
    transcoder.record.setFormat(format, int32_t(codecBytes), true, 2, 16);
    transcoder.record.data = in.buffer + 1;
    transcoder.record.dataLength = codecBytes;
    transcoder.decoder->setup(&transcoder.record, false, 0);
    std::vector<int16_t> pcm(size_t(capacity), 0);
    const int32_t decoded = std::max(0, transcoder.decoder->decompress(pcm.data(), samples, 0));
    // The record outlives this call but the message's bytes do not, so the borrowed pointer is
    // dropped on success and failure alike.
    transcoder.record.data = nullptr;
    transcoder.record.dataLength = 0;
    if (decoded <= 0) return false;
    int32_t stretched;
    uint8_t newFormat;
    if (codec == kSoundSpeex) {
        // A 320-sample packet becomes 441 samples. In the last case below, 160 samples of G.711
        // become 220.
        stretched = int32_t(int64_t(decoded) * 22050 / 16000);
        newFormat = 10;
    } else if (codec == kSoundNellymoser16k) {
        stretched = decoded / 256 * 352;
        newFormat = 10;
    } else if (codec == kSoundNellymoser8k) {
        stretched = decoded / 256 * 352;
        newFormat = 6;
    } else {
        stretched = int32_t(int64_t(decoded) * 88200 / 8000 / 8);
        newFormat = 6;
    }
    // Keeps the length between what was decoded and what fits. A part block of 200 samples would
    // come to 0 by the block arithmetic; here it stays at 200 and is passed on unstretched.
    stretched = std::clamp(stretched, decoded, capacity);
    resampleLinearInPlace(pcm.data(), decoded, stretched);
    transcoder.bytes[0] = newFormat;
    // The samples begin at an odd offset after the format byte, so they are copied as bytes rather
    // than written through a 16-bit pointer.
    std::memcpy(transcoder.bytes.data() + 1, pcm.data(), size_t(stretched) * 2);
    const uint32_t payload = 1 + uint32_t(stretched) * 2;
    // `trailerTransform` looks at the end of the buffer, and `bufferSize` below ends exactly
    // behind this copy.
    if (trailer) std::memcpy(transcoder.bytes.data() + payload, in.buffer + in.bufferSize - trailer, trailer);
    out = LiveAudioMessage{};
    out.payloadSize = payload;
    out.timestamp = in.timestamp;
    out.streamId = in.streamId;
    out.buffer = transcoder.bytes.data();
    out.bufferSize = payload + trailer;
    return true;
}

// Runs on the output's callback. False leaves the buffer untouched; true means it was filled to
// the full pull length, with silence if need be, even when there is no decoder. Samples still held
// by the decoder come first, then the rest of an inserted gap, then a new packet.
bool LiveAudioOutput::pullJitter(LiveAudioBuffer& buffer) {
    std::lock_guard<std::mutex> state(stateLock);
    if (!usesJitterBufferLocked() || !jitterBuffer || !isEnabled) return false;
    const JitterPull pull = jitterPullFor(record);
    const int count = channels();
    const uint32_t bytes = uint32_t(pull.frames) * uint32_t(count) * 2;
    if (buffer.capacity() < bytes) return false;
    auto* out = reinterpret_cast<int16_t*>(buffer.data.data());
    int32_t produced = 0;
    if (decoder) {
        record.data = nullptr;
        record.dataLength = 0;
        produced = std::max(0, decoder->decompress(out, pull.frames, 0));
    }
    if (produced == 0 && decoder) {
        // The rest of an insertion is bridged without asking the jitter buffer for a packet. It
        // counts towards `missing`, so a long gap turns to silence once the limit is reached.
        if (insertLeftMs > 0) {
            if (missing < kMaxConcealed) produced = decoder->concealLoss(out, pull.frames);
            insertLeftMs -= pull.stepMs;
            cursorMs += uint32_t(pull.stepMs);
            ++missing;
        } else {
            JitterBufferPacket packet{};
            packet.data = reinterpret_cast<char*>(jitterPacket.data());
            // On entry the length is the room available; the library replaces it with the packet's
            // own length.
            packet.len = uint32_t(jitterPacket.size());
            int result;
            {
                std::lock_guard<std::mutex> jitter(jitterLock);
                result = jitter_buffer_get(jitterBuffer, &packet, pull.stepMs, nullptr);
            }
            if (result == JITTER_BUFFER_OK) {
                record.data = jitterPacket.data();
                record.dataLength = packet.len;
                decoder->setup(&record, false, 0);
                lastPacketTimestamp = packet.timestamp;
                missing = 0;
                produced = std::max(0, decoder->decompress(out, pull.frames, 0));
                // `jitterPacket` is overwritten by the next packet, so the record must not go on
                // pointing into it.
                record.data = nullptr;
                record.dataLength = 0;
                lastSpanMs = pull.stepMs;
            } else if (result == JITTER_BUFFER_MISSING) {
                // Gaps 1 to 5 in a row are concealed and from the sixth on the buffer is silent. A
                // packet that arrives sets the count back to 0.
                if (missing < kMaxConcealed) produced = decoder->concealLoss(out, pull.frames);
                ++missing;
            } else if (result == JITTER_BUFFER_INSERTION) {
                produced = decoder->concealLoss(out, pull.frames);
                // This pull covers the first step of the gap. A span of 60 ms with 20 ms steps
                // leaves 40, which is two more pulls.
                insertLeftMs = int32_t(packet.span) - pull.stepMs;
                cursorMs = packet.timestamp + uint32_t(pull.stepMs);
            }
        }
        std::lock_guard<std::mutex> jitter(jitterLock);
        // Updating the delay can insert or skip playing time, so it is asked for here when the
        // decoder's activity is below 30. The tick then tells the library that a step has passed.
        if (decoder->activity() < 30) jitter_buffer_update_delay(jitterBuffer, nullptr, nullptr);
        jitter_buffer_tick(jitterBuffer);
    }
    produced = std::clamp(produced, 0, pull.frames);
    // The output plays whole pulls, so the remainder must not keep samples from the buffer's last
    // use. With 200 of 320 mono frames produced, the last 240 bytes are cleared.
    if (produced < pull.frames)
        std::memset(out + produced * count, 0, size_t(pull.frames - produced) * size_t(count) * 2);
    applyTransform(buffer, produced, jitterXform);
    buffer.free = false;
    buffer.bytes = bytes;
    buffer.durationMs = pull.stepMs;
    buffer.timestamp = lastPacketTimestamp + uint32_t(pull.stepMs);
    buffered += pull.stepMs;
    tellPlayed(buffer);
    return true;
}

void LiveAudioOutput::tellPlayed(const LiveAudioBuffer& buffer) const {
    if (!options.played) return;
    const int count = channels();
    // The frame count is derived from `bytes`, so callers set that field first.
    options.played(reinterpret_cast<const int16_t*>(buffer.data.data()),
                   int32_t(buffer.bytes / uint32_t(count * 2)), sampleRate(record.format), count);
}

void LiveAudioOutput::bufferDone(LiveAudioBuffer& buffer) {
    std::lock_guard<std::mutex> state(stateLock);
    // `resetState` may have freed this buffer already; counting a late report would take its
    // duration off `buffered` twice.
    if (buffer.free) return;
    buffer.free = true;
    buffered = std::max(0, buffered - buffer.durationMs);
    // The clock is anchored to the buffer that just ended, and `currentTimeMs` counts on from
    // there.
    clockTimestamp = clockNow = buffer.timestamp;
    clockWallMs = liveAudioNowMs();
    // The direct route has run dry, so it goes back to gathering until the estimate is reached.
    // The jitter route keeps going, as its pulls supply silence when no audio is there.
    if (buffered <= 0 && !usesJitterBufferLocked()) {
        waitingToStart = true;
        clockTimestamp = 0;
    }
}

int32_t LiveAudioOutput::currentTimeMs() {
    std::lock_guard<std::mutex> state(stateLock);
    const bool playing =
        !isIdle && buffered > 0 && platformOutput && !platformOutput->isPaused() && clockWallMs >= 0;
    // If a buffer stamped 5000 ended 12 ms ago, the answer is 5012. While nothing plays, the last
    // answer is repeated, so the clock stands still instead of running ahead.
    if (playing) clockNow = clockTimestamp + uint32_t(liveAudioNowMs() - clockWallMs);
    return int32_t(clockNow);
}

bool LiveAudioOutput::clockValid() {
    std::lock_guard<std::mutex> state(stateLock);
    return clockWallMs >= 0;
}

void LiveAudioOutput::setForceJitterBuffer(bool force) {
    // `receiveEnabled` picks its route twice, so the switch has to wait until a message in
    // progress is finished.
    std::lock_guard<std::mutex> hold(enableLock);
    std::lock_guard<std::mutex> state(stateLock);
    options.forceJitterBuffer = force;
}

void LiveAudioOutput::recreateJitterBuffer(int32_t newStep) {
    // The lock keeps `pullJitter` off the old buffer while it is destroyed. Packets still in it
    // are lost.
    std::lock_guard<std::mutex> jitter(jitterLock);
    if (jitterBuffer) jitter_buffer_destroy(jitterBuffer);
    bufferStepMs = newStep;
    jitterBuffer = jitter_buffer_init(newStep);
}

// Takes the lock that `resetState` expects. Code already holding the enable lock must call
// `resetState` directly, because the mutex is not recursive.
void LiveAudioOutput::reset(bool dropBuffers) {
    std::lock_guard<std::mutex> hold(enableLock);
    resetState(dropBuffers);
}

// Under the enable lock; the output is stopped before the state lock is taken.
void LiveAudioOutput::resetState(bool dropBuffers) {
    if (platformOutput) {
        if (dropBuffers)
            platformOutput->stop();
        else
            platformOutput->flush(true);
    }
    std::lock_guard<std::mutex> state(stateLock);
    if (dropBuffers) {
        // When buffers are not dropped they stay busy, and `bufferDone` counts them down as they
        // are reported.
        for (auto& buffer : buffers) buffer->free = true;
        buffered = 0;
    }
    waitingToStart = true;
    discard = 0;
    rateChanger.reset();
    insertLeftMs = 0;
    missing = 0;
    clockTimestamp = 0;
    std::lock_guard<std::mutex> jitter(jitterLock);
    if (jitterBuffer) jitter_buffer_reset(jitterBuffer);
}

void LiveAudioOutput::suspend() {
    std::lock_guard<std::mutex> hold(enableLock);
    {
        std::lock_guard<std::mutex> state(stateLock);
        // Cleared before the output is stopped, so that a callback arriving meanwhile is refused
        // by `pullJitter` instead of queueing more.
        isEnabled = false;
    }
    resetState(true);
    if (platformOutput) platformOutput->destroy();
}

void LiveAudioOutput::resume() {
    std::lock_guard<std::mutex> hold(enableLock);
    // The output is configured again from the format `record` still holds, before the flag lets
    // messages and pulls through.
    makeOutput();
    std::lock_guard<std::mutex> state(stateLock);
    isEnabled = true;
}

int32_t LiveAudioOutput::bufferedMs() {
    std::lock_guard<std::mutex> state(stateLock);
    return buffered;
}
bool LiveAudioOutput::needsStart() {
    std::lock_guard<std::mutex> state(stateLock);
    return waitingToStart;
}
bool LiveAudioOutput::idle() {
    std::lock_guard<std::mutex> state(stateLock);
    return isIdle;
}
bool LiveAudioOutput::enabled() {
    std::lock_guard<std::mutex> state(stateLock);
    return isEnabled;
}
// Can be below zero, since the last dropped message may be longer than what was left: 10 ms less a
// 30 ms message leaves -20. Values of zero or less drop nothing.
int32_t LiveAudioOutput::discardMs() {
    std::lock_guard<std::mutex> state(stateLock);
    return discard;
}
int32_t LiveAudioOutput::jitterStep() {
    // The step changes together with the jitter buffer in `recreateJitterBuffer`, so it is read
    // under that buffer's lock.
    std::lock_guard<std::mutex> jitter(jitterLock);
    return bufferStepMs;
}
int LiveAudioOutput::missingCount() {
    std::lock_guard<std::mutex> state(stateLock);
    return missing;
}
uint32_t LiveAudioOutput::currentFormat() {
    std::lock_guard<std::mutex> state(stateLock);
    return record.format;
}

// The list holds plain pointers and owns nothing; the constructor adds an output and its
// destructor takes it off.
void LiveAudioOutputRegistry::add(LiveAudioOutput* output) {
    std::lock_guard<std::mutex> hold(registryLock());
    registryList().push_back(output);
}

void LiveAudioOutputRegistry::remove(LiveAudioOutput* output) {
    std::lock_guard<std::mutex> hold(registryLock());
    auto& list = registryList();
    list.erase(std::remove(list.begin(), list.end(), output), list.end());
}

// True when there are no outputs. A new output is not idle until an end of audio, or a message
// that finds its platform output closed, makes it so.
bool LiveAudioOutputRegistry::allIdle() {
    std::lock_guard<std::mutex> hold(registryLock());
    return std::all_of(registryList().begin(), registryList().end(),
                       [](LiveAudioOutput* output) { return output->idle(); });
}

void LiveAudioOutputRegistry::suspendAll() {
    // Held through the whole loop, so an output being destroyed on another thread waits in
    // `remove` until the loop is over. The registry lock comes before an output's own locks, so
    // code holding one of those must not call the registry.
    std::lock_guard<std::mutex> hold(registryLock());
    for (LiveAudioOutput* output : registryList()) output->suspend();
}

void LiveAudioOutputRegistry::resumeAll() {
    std::lock_guard<std::mutex> hold(registryLock());
    for (LiveAudioOutput* output : registryList()) output->resume();
}

size_t LiveAudioOutputRegistry::count() {
    std::lock_guard<std::mutex> hold(registryLock());
    return registryList().size();
}

}  // namespace coreplayer
