/*
 * Runs a stream's decoding on two threads, between the caller that submits markers and the one
 * that fetches PCM and frames. `submit` sorts markers into two queues; the audio thread turns its
 * queue into blocks of `m_pcm`, while the video thread feeds the chosen decoder and can move its
 * pictures into `m_frames`. The decoders report to a sink, which passes events to the stream's
 * listener or keeps error codes for the video thread. `m_decoderLock` is taken again by a thread
 * that already holds it, as when `videoHandleMarker` calls `selectVideoDecoder`, so it must be
 * re-entrant.
 */
#include "media/video/VideoDecoderHost.h"

#include <cstring>

#include "media/stream/MediaMarker.h"
#include "media/stream/MediaTime.h"

namespace coreplayer {

namespace {

constexpr uint32_t kHostVideoCodecs[] = {4, 5, 2, kNoMediaCodec, 3, 6};
constexpr uint32_t kHostSoundFormats[] = {32, 224, 160, 96, 80, 64, 176, 16, 112, 128, 0, 48, kNoMediaCodec};
constexpr uint32_t kCapabilityRoom = 16;
constexpr uint32_t kAudioIdleMillis = 20;
constexpr uint32_t kVideoHeldWaitMillis = 5;
constexpr uint32_t kVideoIdleWaitMillis = 1000;

// `count` receives the full N even when the target is null or too small: with 6 codecs and a
// capacity of 4, four are copied and the count is 6.
template <size_t N>
void copyCapabilityList(const uint32_t (&source)[N], uint32_t* target, uint32_t capacity, uint32_t& count) {
    for (uint32_t index = 0; index < N && index < capacity && target; ++index) target[index] = source[index];
    count = N;
}

// In an FLV AVC packet the second payload byte is the packet type, and 0 marks the sequence
// header. A payload under 2 bytes has no such byte and does not count as one.
bool isAvcSequenceHeader(const MediaMarker& marker) {
    return marker.payloadSize() >= 2 && marker.payload()[1] == 0;
}

}  // namespace

// --- the sink ---

void DecoderEventSink::pictureWords(uint32_t first, uint32_t colourSpace) {
    // A zero word means no change: the stored value stays, and the listener still gets a full
    // pair. The pair is copied out so that the listener is called after the lock taken here is
    // given up.
    uint32_t pair[2];
    {
        std::lock_guard lock(m_host.m_decoderLock);
        if (first != 0) m_host.m_format.pictureWord = first;
        if (colourSpace != 0) m_host.m_format.colourSpaceWord = colourSpace;
        pair[0] = m_host.m_format.pictureWord;
        pair[1] = m_host.m_format.colourSpaceWord;
    }
    if (DecoderListener* listener = streamListener.load()) listener->pictureWords(pair[0], pair[1]);
}

void DecoderEventSink::drained(uint32_t kind) {
    // Dropped until `drain` has set the end of input, so a decoder that runs dry in mid-stream is
    // not reported as finished.
    if (!m_host.m_endOfInput.load()) return;
    if (DecoderListener* listener = streamListener.load()) listener->drained(kind);
}

void DecoderEventSink::nativePictureSize(uint32_t width, uint32_t height) {
    if (DecoderListener* listener = streamListener.load()) listener->nativePictureSize(width, height);
}

// Only stores the code. The video thread collects it in `videoHandleMarker` after a refused
// submit, when the call into the decoder has returned and the decoder can be released and
// replaced. A code of 0 reads as no error there.
void DecoderEventSink::decoderEvent(uint32_t kind, uint32_t code) {
    (kind == kAudioKind ? audioError : videoError).store(code);
}

void DecoderEventSink::decoderState(uint32_t state) {
    if (DecoderListener* listener = streamListener.load()) listener->decoderState(state);
}

void DecoderEventSink::report(uint32_t value) {
    if (DecoderListener* listener = streamListener.load()) listener->report(value);
}

void DecoderEventSink::framesFlushed() {
    {
        std::lock_guard lock(m_host.m_decoderLock);
        if (m_host.m_frames) m_host.m_frames->reset();
    }
    if (DecoderListener* listener = streamListener.load()) listener->framesFlushed();
}

void DecoderEventSink::redrawRequest() {
    if (DecoderListener* listener = streamListener.load()) listener->redrawRequest();
}

void DecoderEventSink::startAudio(uint8_t start) {
    if (DecoderListener* listener = streamListener.load()) listener->startAudio(start);
}

// --- the host ---

VideoDecoderHost::VideoDecoderHost(CorePlayer* player, DecoderSources sources)
    : m_player(player), m_sources(std::move(sources)) {
    m_videoWake.init(this);
    m_audioWake.init(this);
    m_config = MediaConfig{};
    m_format = MediaFormat{};
}

VideoDecoderHost::~VideoDecoderHost() {
    // The threads use the members freed after this, so they are ended first. `stopThreads` empties
    // the frame queue only when there is a video decoder; the queue itself goes here.
    stopThreads(false);
    std::lock_guard lock(m_decoderLock);
    m_frames.reset();
}

bool VideoDecoderHost::getCapabilities(VideoOutputBridge*, MediaDecoderCaps& caps) {
    copyCapabilityList(kHostVideoCodecs, caps.videoCodecs, caps.videoCapacity, caps.videoCount);
    copyCapabilityList(kHostSoundFormats, caps.soundFormats, caps.soundCapacity, caps.soundCount);
    caps.renderModes = MediaConfig::kModeDecodedToEngine;
    return true;
}

// Tries the rows from `startRow` on until a decoder of the codec opens, and records its row so
// that a fallback can continue at the next one. It returns true without a decoder when the
// configuration names no video codec, so true alone does not promise a non-null `m_videoDecoder`.
// A decoder already set is not released here; callers clear it first.
bool VideoDecoderHost::selectVideoDecoder(const MediaConfig& config, uint32_t startRow) {
    MediaConfig copy = config;
    copy.soundFormat = kNoMediaCodec;
    copy.listener = &m_sink;
    MediaFormat format;
    if (config.videoCodec == kNoMediaCodec) return true;
    MediaDecoder* chosen = nullptr;
    for (uint32_t row = startRow; row < kVideoFactoryRows && !chosen; ++row) {
        const VideoCodecFactoryEntry& entry = m_sources.videoRows[row];
        if (entry.codecId != config.videoCodec || (row == 0 && config.avoidHardware)) continue;
        std::lock_guard lock(m_decoderLock);
        MediaDecoder* decoder = entry.create(m_player, config.outputBridge);
        if (!decoder) continue;
        uint32_t codecs[kCapabilityRoom];
        uint32_t sounds[kCapabilityRoom];
        MediaDecoderCaps caps{codecs, kCapabilityRoom, 0, sounds, kCapabilityRoom, 0, 0, 0};
        decoder->getCapabilities(config.outputBridge, caps);
        format.decoderName[0] = 0;
        bool accepted = decoder->open(copy, format);
        if (accepted && (config.flags & MediaConfig::kFlagRefuseBroadcom)) {
            // The terminator is forced because the decoder writes this fixed array, and `strstr`
            // would run past a name that fills it.
            format.decoderName[sizeof format.decoderName - 1] = 0;
            accepted = std::strstr(format.decoderName, "Broadcom") == nullptr;
        }
        if (!accepted) {
            decoder->release();
            continue;
        }
        m_videoDecoder = decoder;
        m_currentRow = row;
        chosen = decoder;
    }
    if (!chosen) return false;
    std::lock_guard lock(m_decoderLock);
    m_format.colourSpaceWord = format.colourSpaceWord;
    m_format.decoderFlags = format.decoderFlags;
    m_sink.videoError.store(0);
    // A decoder chosen in mid-stream has missed the last seek, so it is told the position now.
    // `open` zeroes `m_seekTime` before its own choice, which therefore gets no seek.
    if (m_seekTime != 0) chosen->seek(m_seekTime);
    return true;
}

// Can be called again on a host already in use: the old threads and decoders go first, and the new
// threads start last, when the objects they read are in place. If a later step fails, a video
// decoder already chosen stays until the next `stopThreads(false)`.
bool VideoDecoderHost::open(const MediaConfig& config, MediaFormat& format) {
    if (config.decodeMode == MediaConfig::kModeNative) return false;
    stopThreads(false);
    m_playbackTime = 0;
    m_seekTime = 0;
    m_queueLimit = config.queueLimitMs;
    m_droppedMarkers = 0;
    m_noFrameSinceSeek = true;
    m_endOfInput = false;
    m_audioDrained = false;
    m_videoDrained = false;
    m_sink.streamListener = config.listener;
    {
        std::lock_guard lock(m_decoderLock);
        m_format = format;
    }
    if (!selectVideoDecoder(config, 0)) return false;
    {
        std::lock_guard lock(m_decoderLock);
        m_frames = std::make_unique<DecodedFrameQueue>(*this, 1);
    }
    // Made even when the stream has no sound format yet, because the audio thread needs a decoder
    // to run and a later configuration marker may bring a format.
    m_audioDecoder = m_sources.createAudioDecoder ? m_sources.createAudioDecoder() : nullptr;
    if (!m_audioDecoder) return false;
    m_sink.audioError = 0;
    m_sink.videoError = 0;
    MediaFormat audioFormat;
    {
        std::lock_guard lock(m_decoderLock);
        audioFormat = m_format;
    }
    if (config.soundFormat != kNoMediaCodec) {
        MediaConfig audioConfig = config;
        audioConfig.videoCodec = kNoMediaCodec;
        audioConfig.decodeMode = MediaConfig::kModeDecodedToEngine;
        audioConfig.listener = &m_sink;
        if (!m_audioDecoder->open(audioConfig, audioFormat)) return false;
    }
    {
        std::lock_guard lock(m_decoderLock);
        m_format.sampleRate = audioFormat.sampleRate;
        m_format.channels = audioFormat.channels;
        m_format.bytesPerSample = audioFormat.bytesPerSample;
        m_config = config;
        format = m_format;
    }
    auto pcm = std::make_unique<PcmBlockBuffer>(config.listener, kPcmBlocks, kPcmBlockBytes);
    // For example, 44100 Hz with 2 channels of 2 bytes gives 176400 bytes per second.
    pcm->setBytesPerSecond(audioFormat.sampleRate * audioFormat.channels * audioFormat.bytesPerSample);
    {
        std::lock_guard lock(m_pcmPointerLock);
        m_pcm = std::move(pcm);
    }
    startAudioThread();
    // With no video decoder the thread would leave at its first check; `reconfigure` starts it
    // once a video codec turns up.
    if (m_videoDecoder) startVideoThread();
    return true;
}

void VideoDecoderHost::startAudioThread() {
    m_audioRun = true;
    m_audioThread.start(&VideoDecoderHost::audioThreadEntry, this, Zunder::TSafeThread::kSchedulingNormal,
                        "DecoderAudio", nullptr);
}

void VideoDecoderHost::startVideoThread() {
    m_videoRun = true;
    m_videoThread.start(&VideoDecoderHost::videoThreadEntry, this, Zunder::TSafeThread::kSchedulingNormal,
                        "DecoderVideo", nullptr);
}

// The flags are cleared before the signals, or a woken thread could still see its flag set and go
// back to waiting. Do not call this with `m_decoderLock` held: the threads may need that lock to
// reach their exit.
void VideoDecoderHost::stopRunning() {
    m_audioRun = false;
    m_videoRun = false;
    m_videoWake.signal();
    m_audioWake.signal();
    m_audioThread.waitForExit(kThreadStopWaitMillis);
    m_videoThread.waitForExit(kThreadStopWaitMillis);
}

// With `keepVideoDecoder`, as `suspend` asks, the video decoder and its queued pictures survive.
// The PCM buffer, the audio decoder and the kept AVC sequence header are dropped either way.
void VideoDecoderHost::stopThreads(bool keepVideoDecoder) {
    stopRunning();
    {
        std::lock_guard lock(m_pcmPointerLock);
        m_pcm.reset();
    }
    if (m_audioDecoder) {
        m_audioDecoder->release();
        m_audioDecoder = nullptr;
    }
    std::lock_guard lock(m_decoderLock);
    if (!keepVideoDecoder && m_videoDecoder) {
        // Pictures still queued go back to the decoder that made them first.
        if (m_frames) m_frames->reset();
        m_videoDecoder->release();
        m_videoDecoder = nullptr;
    }
    if (m_avcSequenceHeader) {
        m_avcSequenceHeader->release();
        m_avcSequenceHeader = nullptr;
    }
}

// True means the host has taken the marker; false leaves it with the caller to offer again. A
// limit of 0 means the queues are not limited.
bool VideoDecoderHost::submit(MediaMarker* marker) {
    const int32_t limit = int32_t(m_queueLimit.load());
    switch (marker->kind()) {
        case MediaMarker::kAudioData:
        case MediaMarker::kAudioTimeMarker:
        case MediaMarker::kAudioConfiguration:
            if (limit != 0 && m_audioQueue.duration() >= limit) return false;
            m_audioQueue.push(marker);
            return true;
        case MediaMarker::kVideoData:
        case MediaMarker::kVideoConfiguration:
            // A full queue refuses only markers that lie ahead of playback. With a limit of 1000,
            // 1200 ms queued and playback at 5000, a marker at 5040 is refused but one at 4900 is
            // taken, so late data is not held back.
            if (limit != 0 && m_videoQueue.duration() >= limit &&
                mediaTimeAfter(marker->timestamp(), m_playbackTime.load())) {
                return false;
            }
            m_videoQueue.push(marker);
            // A duration of 0 or less means the queue held next to nothing before this marker, so
            // the video thread may be in its long idle wait.
            if (m_videoQueue.duration() <= 0) m_videoWake.signal();
            return true;
        default:
            // Other kinds are discarded but reported as taken, so the caller does not offer them
            // for ever.
            marker->release();
            return true;
    }
}

void VideoDecoderHost::getStatus(uint32_t words[4]) {
    std::lock_guard lock(m_decoderLock);
    if (m_videoDecoder) m_videoDecoder->getStatus(words);
    words[0] = m_audioQueue.byteCount();
    words[1] = m_videoQueue.byteCount();
    // Added to what the decoder wrote, while the other three words are overwritten. Without a
    // decoder the caller's own value in this word is the base of the sum.
    words[2] += (m_frames ? m_frames->droppedCount() : 0) + m_droppedMarkers.load();
    words[3] = 0;
}

// Only sets flags. Each thread drains its own decoder once its queue is empty, so markers already
// queued are still decoded.
void VideoDecoderHost::drain() {
    std::lock_guard lock(m_decoderLock);
    m_videoDrained = false;
    m_endOfInput = true;
}

void VideoDecoderHost::setQueueLimit(uint32_t milliseconds) {
    const uint32_t previous = m_queueLimit.exchange(milliseconds);
    // Going from no limit to a limit brings back an audio thread that has ended. The old run is
    // waited for before the same thread object is started again.
    if (milliseconds != 0 && previous == 0 && streamHasSound() && !m_audioThread.isRunning()) {
        m_audioThread.waitForExit(kThreadStopWaitMillis);
        startAudioThread();
    }
}

// Handles video that turns up after `open`; with a video decoder already present nothing changes
// here. The check copies its answer and gives up the lock, because the video thread may need that
// lock before it can end. The result of the selection is not passed on: without a decoder the new
// thread simply leaves.
bool VideoDecoderHost::reconfigure(const MediaConfig& config, MediaFormat&) {
    if (config.soundFormat == SoundFormat::kAac) return false;
    bool hasVideoDecoder;
    {
        std::lock_guard lock(m_decoderLock);
        hasVideoDecoder = m_videoDecoder != nullptr;
    }
    if (!hasVideoDecoder && config.videoCodec != kNoMediaCodec) {
        std::lock_guard control(m_threadControlLock);
        m_videoRun = false;
        m_videoWake.signal();
        m_videoThread.waitForExit(kThreadStopWaitMillis);
        {
            std::lock_guard lock(m_decoderLock);
            m_config = config;
        }
        selectVideoDecoder(config, 0);
        startVideoThread();
    }
    return true;
}

bool VideoDecoderHost::setVideoFlags(uint32_t flags) {
    std::lock_guard lock(m_decoderLock);
    m_config.videoFlags = flags;
    if (m_videoDecoder) m_videoDecoder->setVideoFlags(flags);
    return true;
}

// The threads are stopped before anything is cleared, so that neither can add a marker, block or
// picture from the old position afterwards. A marker a thread was holding is released as it exits.
// The end-of-input and drained flags are reset so that the stream can be played to its end and
// drained again.
void VideoDecoderHost::seek(uint32_t milliseconds) {
    std::lock_guard control(m_threadControlLock);
    stopRunning();
    m_audioQueue.clear(true);
    m_videoQueue.clear(true);
    {
        std::lock_guard lock(m_pcmPointerLock);
        if (m_pcm) m_pcm->reset();
    }
    {
        std::lock_guard lock(m_decoderLock);
        if (m_frames) m_frames->reset();
        if (m_audioDecoder) m_audioDecoder->seek(milliseconds);
        if (m_videoDecoder) m_videoDecoder->seek(milliseconds);
    }
    m_endOfInput = false;
    m_audioDrained = false;
    m_videoDrained = false;
    m_noFrameSinceSeek = true;
    m_playbackTime = milliseconds;
    // Kept for decoders chosen later, which start from this position.
    m_seekTime = milliseconds;
    startAudioThread();
    startVideoThread();
}

bool VideoDecoderHost::suspend(bool keepThreads) {
    if (!keepThreads) stopThreads(true);
    std::lock_guard lock(m_decoderLock);
    return m_videoDecoder ? m_videoDecoder->suspend(keepThreads) : true;
}

bool VideoDecoderHost::streamHasSound() const {
    std::lock_guard lock(m_decoderLock);
    return m_config.soundFormat != kNoMediaCodec;
}

bool VideoDecoderHost::streamHasVideo() const {
    std::lock_guard lock(m_decoderLock);
    return m_config.videoCodec != kNoMediaCodec;
}

// Tells whether pictures wait in the host's queue or stay in the decoder until asked for.
// `getFrame` and the video thread both ask this, so in either mode only one of them pulls pictures
// from the decoder.
bool VideoDecoderHost::usesFrameQueue() const {
    std::lock_guard lock(m_decoderLock);
    return m_config.decodeMode == MediaConfig::kModeDecodedToEngine &&
           !(m_format.decoderFlags & MediaFormat::kFlagDecoderHandsOutFrames);
}

bool VideoDecoderHost::getFrame(uint32_t playbackMs, DecodedFrame& frame, bool force) {
    // This clock drives the limit check in `submit` and the choice of the next video marker, so a
    // request for any frame must not move it.
    if (playbackMs != kAnyFrameTime) m_playbackTime = playbackMs;
    if (usesFrameQueue()) {
        if (!m_frames || !m_frames->take(playbackMs, frame, force)) return false;
        // The slot it held is free: the video thread may decode the next picture now
        // rather than at the end of its idle wait.
        m_videoWake.signal();
        return true;
    }
    std::lock_guard lock(m_decoderLock);
    if (!m_videoDecoder || !m_videoDecoder->getFrame(playbackMs, frame, force)) return false;
    // The frame carries its own reference to its decoder, so it can still be handed back there
    // after the host has switched to another one.
    frame.owner = m_videoDecoder;
    m_videoDecoder->addRef();
    m_noFrameSinceSeek = false;
    return true;
}

void VideoDecoderHost::releaseFrame(DecodedFrame& frame) {
    // The clearing below removes the owner, so releasing the same frame twice does nothing the
    // second time.
    if (!frame.owner) return;
    {
        std::lock_guard lock(m_decoderLock);
        MediaDecoder* owner = frame.owner;
        // The picture goes back before the reference is dropped, since that reference may be the
        // decoder's last.
        owner->releaseFrame(frame);
        frame = DecodedFrame{};
        owner->release();
    }
    m_videoWake.signal();
}

bool VideoDecoderHost::readSamples(PcmRequest& request) {
    // Held for the whole read, so that `stopThreads` cannot free the buffer while it is being
    // copied from.
    std::lock_guard lock(m_pcmPointerLock);
    if (!m_pcm) return false;
    request.bytesWritten = m_pcm->read(request.buffer, request.capacity, request.timestamp);
    return request.bytesWritten > 0;
}

bool VideoDecoderHost::queryTwoWords(uint32_t first, uint32_t second) {
    std::lock_guard lock(m_decoderLock);
    return m_videoDecoder && m_videoDecoder->queryTwoWords(first, second);
}

void VideoDecoderHost::setVideoSize(uint32_t width, uint32_t height) {
    std::lock_guard lock(m_decoderLock);
    if (m_videoDecoder) m_videoDecoder->setVideoSize(width, height);
}

bool VideoDecoderHost::getDescription(std::string& description) {
    std::lock_guard lock(m_decoderLock);
    return m_videoDecoder && m_videoDecoder->getDescription(description);
}

void VideoDecoderHost::reportPictureWords() {
    uint32_t pair[2];
    {
        std::lock_guard lock(m_decoderLock);
        pair[0] = m_format.pictureWord;
        pair[1] = m_format.colourSpaceWord;
    }
    if (DecoderListener* listener = m_sink.streamListener.load()) listener->pictureWords(pair[0], pair[1]);
}

// A fallback event replaces the video decoder with one from a later row: a failure in row 0
// searches from row 1. When no later row opens, the host is left without a video decoder and the
// event goes on to the listener, like other events.
void VideoDecoderHost::onDecoderEvent(uint32_t kind, uint32_t code) {
    if (kind == DecoderListener::kVideoKind && code == DecoderListener::kFallbackCode) {
        std::unique_lock lock(m_decoderLock);
        if (m_videoDecoder) {
            m_videoDecoder->release();
            m_videoDecoder = nullptr;
            MediaConfig config = m_config;
            if (selectVideoDecoder(config, m_currentRow + 1)) {
                if (m_avcSequenceHeader) {
                    // The new decoder has not seen the AVC sequence header, which came earlier in
                    // the stream. A successful submit takes a reference, so one is added for it
                    // and the host keeps its own; a refusal gives the extra one back.
                    m_avcSequenceHeader->addRef();
                    if (!m_videoDecoder->submit(m_avcSequenceHeader)) m_avcSequenceHeader->release();
                }
                m_fallback = true;
                lock.unlock();
                reportPictureWords();
                if (DecoderListener* listener = m_sink.streamListener.load()) listener->resyncToSegments();
                return;
            }
        }
    }
    if (DecoderListener* listener = m_sink.streamListener.load()) listener->decoderEvent(kind, code);
}

// --- the audio thread ---

void VideoDecoderHost::audioThreadEntry(void* host) {
    static_cast<VideoDecoderHost*>(host)->audioThreadMain();
}

// Each pass first empties the decoder into free PCM blocks and only then offers it another marker,
// as it takes none while one is active. A marker that cannot be placed stays in `held` and goes
// before the queue next time, which keeps the order.
void VideoDecoderHost::audioThreadMain() {
    MediaMarker* held = nullptr;
    while (m_audioRun) {
        if (!m_audioDecoder) break;
        PcmBlockBuffer* pcm;
        {
            std::lock_guard lock(m_pcmPointerLock);
            pcm = m_pcm.get();
        }
        if (!pcm) break;
        bool busy = false;
        if (pcm->freeCapacity() > 0) {
            while (m_audioRun && pcm->freeCapacity() > 0) {
                bool produced = false;
                for (;;) {
                    uint8_t* data = nullptr;
                    const uint32_t room = pcm->acquireWriteBlock(data);
                    if (!room) break;
                    PcmRequest request{data, room, 0, 0};
                    if (!m_audioDecoder->readSamples(request)) request.bytesWritten = 0;
                    // Committed even with 0 bytes, to close the block acquired above; 0 also ends
                    // the inner loop.
                    pcm->commitPcm(request.timestamp, request.bytesWritten);
                    if (!request.bytesWritten) break;
                    produced = true;
                    if (pcm->freeCapacity() <= 0) break;
                }
                if (produced) {
                    busy = true;
                    continue;
                }
                MediaMarker* marker = held ? held : m_audioQueue.pop();
                held = nullptr;
                if (!marker) break;
                if (marker->kind() == MediaMarker::kAudioData) {
                    if (!m_audioDecoder->submit(marker)) {
                        held = marker;
                        break;
                    }
                    busy = true;
                    continue;
                }
                uint8_t* data = nullptr;
                // Gaps and format changes take a block of their own, so they reach the output in
                // order with the samples around them.
                if (!pcm->acquireWriteBlock(data)) {
                    held = marker;
                    break;
                }
                if (marker->kind() == MediaMarker::kAudioTimeMarker) {
                    pcm->commitGap(marker->timestamp());
                    marker->release();
                    busy = true;
                    continue;
                }
                // An audio configuration: the decoder takes the new format, and the
                // sound output learns it at the marker's time.
                const uint32_t timestamp = marker->timestamp();
                MediaConfig audioConfig;
                {
                    std::lock_guard lock(m_decoderLock);
                    m_config.soundFormat = marker->soundFormat;
                    m_audioFormatWord = marker->formatWord;
                    audioConfig = m_config;
                }
                MediaFormat audioFormat;
                if (marker->soundFormat != kNoMediaCodec) {
                    audioConfig.videoCodec = kNoMediaCodec;
                    audioConfig.listener = &m_sink;
                    if (m_audioDecoder->reconfigure(audioConfig, audioFormat)) {
                        std::lock_guard lock(m_decoderLock);
                        m_format.sampleRate = audioFormat.sampleRate;
                        m_format.channels = audioFormat.channels;
                        m_format.bytesPerSample = audioFormat.bytesPerSample;
                    }
                }
                // The marker may be gone once this succeeds, which is why its timestamp was read
                // beforehand.
                if (!m_audioDecoder->submit(marker)) {
                    // The block acquired for the format change is closed empty. The whole
                    // configuration step runs again when the held marker is retried.
                    pcm->commitPcm(0, 0);
                    held = marker;
                    break;
                }
                {
                    std::lock_guard lock(m_decoderLock);
                    audioFormat = m_format;
                }
                pcm->commitFormat(timestamp, audioFormat.sampleRate, audioFormat.channels,
                                  audioFormat.bytesPerSample);
                reportPictureWords();
                busy = true;
            }
        }
        if (busy) continue;
        // Drains once, after the queue has run empty; `m_audioDrained` keeps later idle passes
        // from repeating it until a seek or `open` clears it.
        if (m_endOfInput && !m_audioDrained && m_audioQueue.byteCount() == 0 && streamHasSound()) {
            m_audioDecoder->drain();
            m_audioDrained = true;
        }
        m_audioWake.wait(kAudioIdleMillis);
    }
    if (held) held->release();
    m_audioRun = false;
}

// --- the video thread ---

void VideoDecoderHost::videoThreadEntry(void* host) {
    static_cast<VideoDecoderHost*>(host)->videoThreadMain();
}

// Works only while the frame queue has a free slot, so decoding is paced by how fast pictures are
// taken. In each round finished pictures are moved out first, then one marker is offered.
void VideoDecoderHost::videoThreadMain() {
    MediaMarker* held = nullptr;
    while (m_videoRun) {
        {
            std::lock_guard lock(m_decoderLock);
            if (!m_videoDecoder || !m_frames) break;
        }
        while (m_videoRun && m_frames->hasFreeSlot()) {
            if (usesFrameQueue()) {
                std::lock_guard lock(m_decoderLock);
                while (m_videoDecoder && m_frames->hasFreeSlot()) {
                    DecodedFrame frame;
                    const uint32_t now = m_playbackTime.load();
                    if (!m_videoDecoder->getFrame(now, frame, true)) break;
                    frame.owner = m_videoDecoder;
                    m_videoDecoder->addRef();
                    // If the queue refuses the picture, both the picture and the reference just
                    // added for it are given back.
                    if (!m_frames->push(frame, now)) {
                        m_videoDecoder->releaseFrame(frame);
                        m_videoDecoder->release();
                        break;
                    }
                    m_noFrameSinceSeek = false;
                }
            }
            if (!held) {
                uint32_t dropped = 0;
                // Markers skipped as out of date for the playback time are counted and show up in
                // `getStatus`.
                held = m_videoQueue.popForTime(m_playbackTime.load(), dropped);
                m_droppedMarkers += dropped;
            }
            if (!held || !videoHandleMarker(held)) break;
        }
        if (m_endOfInput && !m_videoDrained && m_videoQueue.byteCount() == 0 && streamHasVideo()) {
            std::lock_guard lock(m_decoderLock);
            if (m_videoDecoder) {
                m_videoDecoder->drain();
                m_videoDrained = true;
            }
        }
        // A refused marker with a free slot is retried after 5 ms. Otherwise the thread sleeps up
        // to 1000 ms, unless `submit`, `getFrame` or `releaseFrame` wakes it sooner.
        m_videoWake.wait(held && m_frames->hasFreeSlot() ? kVideoHeldWaitMillis : kVideoIdleWaitMillis);
    }
    if (held) held->release();
    m_videoRun = false;
}

// Offers the held marker to the video decoder. False when the thread should wait
// before the next try; `held` is null once the marker is gone.
bool VideoDecoderHost::videoHandleMarker(MediaMarker*& held) {
    std::unique_lock lock(m_decoderLock);
    if (!m_videoDecoder) return false;
    if (held->kind() == MediaMarker::kVideoConfiguration) {
        const bool sameCodec = held->videoCodec == m_config.videoCodec;
        const bool reselectAfterFallback = sameCodec && m_format.colourSpaceWord == 1 && m_fallback;
        if (sameCodec && !reselectAfterFallback) {
            if (!m_videoDecoder->submit(held)) return false;
            held = nullptr;
            return true;
        }
        // A new codec (or a configuration after a fallback) starts again from the first
        // row; the marker is offered to the new decoder on the next pass. The fallback is
        // over either way, so the same marker cannot send the search round again.
        m_fallback = false;
        m_config.videoCodec = held->videoCodec;
        m_videoDecoder->drain();
        m_videoDecoder->release();
        m_videoDecoder = nullptr;
        m_currentRow = 0;
        MediaConfig config = m_config;
        selectVideoDecoder(config, 0);
        lock.unlock();
        reportPictureWords();
        return true;
    }
    if (m_config.videoCodec == VideoCodec::kAvc && isAvcSequenceHeader(*held)) {
        // Kept before the submit, so a fallback caused by this very marker can replay it. If the
        // same marker is offered again, releasing first is harmless because `held` still has its
        // own reference.
        if (m_avcSequenceHeader) m_avcSequenceHeader->release();
        held->addRef();
        m_avcSequenceHeader = held;
    }
    if (m_videoDecoder->submit(held)) {
        held = nullptr;
        return true;
    }
    // Taking the code also clears it, so one error is acted on once. `held` stays set, and a
    // replacement decoder is offered the same marker on the next pass.
    const uint32_t code = m_sink.videoError.exchange(0);
    if (code != 0) {
        // Given up first because `onDecoderEvent` calls the listener after releasing only its own
        // hold on the lock.
        lock.unlock();
        onDecoderEvent(DecoderListener::kVideoKind, code);
    }
    return false;
}

}  // namespace coreplayer
