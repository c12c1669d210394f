#include "media/stream/NetStreamCore.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <utility>

#include "media/sound/LiveAudioOutput.h"
#include "media/stream/DecoderSetup.h"
#include "media/stream/LiveOutputChannel.h"
#include "media/stream/MediaMarker.h"
#include "media/stream/MediaTime.h"
#include "media/stream/container/StreamDataMessage.h"
#include "media/video/StreamAudioDecoder.h"
#include "net/security/SecurityContextTable.h"
#include "net/security/VantorSecurity.h"

namespace coreplayer {

namespace {

constexpr uint32_t kUserControlType = 4;
constexpr uint16_t kSetBufferLength = 3;

bool isPlayFailure(const std::string& code) {
    return code == "NetStream.Play.NoSupportedTrackFound" || code == "NetStream.Play.FileStructureInvalid" ||
           code == "NetStream.Play.Failed" || code == "NetStream.Play.StreamNotFound";
}

MediaMarker* markerFor(const net::RtmpMessage& message) {
    const auto& payload = message.payload;
    if (isAudioMessage(message)) {
        if (payload.empty()) return new MediaMarker(MediaMarker::kAudioTimeMarker, message.timestamp, {});
        return new MediaMarker(
            MediaMarker::kAudioData, message.timestamp, payload,
            isAacSequenceHeader(message) ? uint32_t(MediaMarker::kCodecConfiguration) : 0u);
    }
    uint32_t frameClass = 0;
    if (isAvcSequenceHeader(&message) || (isAvcVideoMessage(&message) && payload[1] == 2)) {
        frameClass = MediaMarker::kCodecConfiguration;
    } else if (!payload.empty()) {
        const uint32_t type = payload[0] >> 4;
        frameClass = type >= 1 && type <= 3 ? type : 0;
    }
    return new MediaMarker(MediaMarker::kVideoData, presentationTime(message), payload, frameClass);
}

}  // namespace

// The live audio output of a stream with what it asks of its surroundings: the built-in
// decoders; the stream's transform comes with each message. Its output channel is made
// first and goes last, after the output has stopped telling it what it plays.
struct NetStreamCore::LiveAudio {
    explicit LiveAudio(LiveAudioOptions options) : output(host, withChannel(std::move(options))) {}
    LiveAudioOptions withChannel(LiveAudioOptions options) {
        options.played = [this](const int16_t* samples, int32_t frames, int32_t rate, int channels) {
            channel.takePlayed(samples, frames, rate, channels);
        };
        return options;
    }
    LiveAudioHost host;
    LiveOutputChannel channel;
    LiveAudioOutput output;
};

// ----- the decoder's reports

void NetStreamCore::Listener::drained(uint32_t) {
    m_core.m_listenerDrained = true;
    m_core.m_wake.signal();
}

void NetStreamCore::Listener::decoderEvent(uint32_t, uint32_t code) {
    if (code != 0) m_core.m_listenerFailed = true;
}

void NetStreamCore::Listener::resyncToSegments() {
    m_core.m_resyncToSegments = true;
}

// ----- construction and destruction

NetStreamCore::NetStreamCore(StreamConnection* connection, StreamEnvironment environment)
    : m_connection(connection),
      m_environment(std::move(environment)),
      m_buffer(*this),
      m_live(*this),
      m_publishQueue([this] { return playerTimeMs(); },
                     [this] {
                         if (m_connection) m_connection->wakeSender();
                     }) {
    m_peer.tap()->stream = this;
    for (uint32_t i = 0; i < kRateMeters; ++i) {
        m_meters[i] =
            i < kDecodedVideo ? std::make_unique<RateMeter>() : std::make_unique<PlaybackRateMeter>();
        m_meters[i]->setConnection(connection);
    }
    m_clock.setConnection(connection);
    m_wake.init(this);
    m_buffer.reset(true, false);
    resetPlayback(true, false);
    if (connection && connection->uri() && strcasecmp(connection->uri(), "null") != 0)
        m_connectionUri = connection->uri();
}

void NetStreamCore::reattach() {
    registerStreamId(0);
    const char* uri = m_connection ? m_connection->uri() : nullptr;
    if (uri && strcasecmp(uri, "null") != 0)
        m_connectionUri = uri;
    else
        m_playName.clear();
    if (!m_flags.paused) return;
    if (m_bufferTimeMs > 0 && m_controller && m_controller->serverPausePending()) return;
    if (!m_controller) m_controller = std::make_unique<ServerStreamController>(*this);
    m_controller->requestServerPause(true);
}

NetStreamCore::~NetStreamCore() {
    m_peer.closeTap();
    m_destroying = true;
    teardown();
    stopDataFeeder();
    releaseLiveAudioOutput();
    releaseDecoders();
    clearSegments();
    m_buffer.stopWaiting();
    m_buffer.releaseAll();
    m_live.clear();
    m_wake.destroy();
}

void NetStreamCore::teardown() {
    if (!m_connection) return;
    close(true);
    clearPlayRequest();
    std::vector<WeakNode> viewers;
    viewers.swap(m_viewers);
    for (const WeakNode& node : viewers) {
        if (node.backRef) *node.backRef = nullptr;
    }
    {
        std::lock_guard guard(m_audioListenerLock);
        for (const WeakNode& node : m_audioTimelines) {
            if (node.backRef) *node.backRef = nullptr;
        }
        m_audioTimelines.clear();
    }
    // Messages still held go back to the connection before it is forgotten.
    m_buffer.releaseAll();
    m_live.clear();
    m_connection = nullptr;
}

void NetStreamCore::clearPlayRequest() {
    m_playName.clear();
    m_metaData.clear();
    m_metaData.shrink_to_fit();
    m_xmpData.clear();
    m_xmpData.shrink_to_fit();
    if (m_scriptSide) m_scriptSide->dropCachedMetadata();
}

// ----- messages

void NetStreamCore::adoptMadeMessage(const net::RtmpMessage* message, PreSeekStamp stamp) {
    std::lock_guard guard(m_madeLock);
    m_madeMessages[message] = stamp;
}

PreSeekStamp NetStreamCore::preSeekStamp(const net::RtmpMessage* message) {
    std::lock_guard guard(m_madeLock);
    auto it = m_madeMessages.find(message);
    return it == m_madeMessages.end() ? PreSeekStamp{} : it->second;
}

void NetStreamCore::releaseMessage(StreamMessagePtr message) {
    if (!message) return;
    bool made;
    {
        std::lock_guard guard(m_madeLock);
        made = m_madeMessages.erase(message.get()) != 0;
    }
    if (!made && m_connection) m_connection->releaseReceived(*message);
}

uint32_t NetStreamCore::playerTimeMs() const {
    return m_connection ? m_connection->playerTimeMs() : 0;
}

bool NetStreamCore::soundFormatSupported(uint32_t soundFormat) const {
    return !m_environment.soundFormatSupported || m_environment.soundFormatSupported(soundFormat);
}

void NetStreamCore::countReceived(const net::RtmpMessage& message) {
    countBytes(uint32_t(message.payload.size()), message.type);
}

void NetStreamCore::countBytes(uint32_t bytes, uint8_t messageType) {
    if (messageType < 6) return;
    std::lock_guard guard(m_rateMeterLock);
    switch (messageType) {
        case 8:
        case 40:
            m_meters[kAudioBytes]->addSample(bytes, messageType);
            break;
        case 9:
        case 41:
            m_meters[kVideoBytes]->addSample(bytes, messageType);
            m_meters[kVideoMessages]->addSample(100, 51);
            break;
        default:
            m_meters[kDataBytes]->addSample(bytes, 18);
            break;
    }
    m_meters[kAllBytes]->addSample(bytes, 0);
}

void NetStreamCore::markTraffic(uint16_t marker) {
    std::lock_guard guard(m_rateMeterLock);
    m_meters[kAllBytes]->mark(marker);
}

namespace {

int32_t meterOfKind(uint32_t kind) {
    switch (kind) {
        case 0:
            return NetStreamCore::kAllBytes;
        case 8:
        case 40:
            return NetStreamCore::kAudioBytes;
        case 9:
        case 41:
            return NetStreamCore::kVideoBytes;
        case 18:
        case 50:
            return NetStreamCore::kDataBytes;
        case 51:
            return NetStreamCore::kVideoMessages;
        default:
            return -1;
    }
}

}  // namespace

double NetStreamCore::bytesPerSecond(uint32_t kind) {
    const int32_t meter = meterOfKind(kind);
    std::lock_guard guard(m_rateMeterLock);
    return meter < 0 ? 0 : m_meters[meter]->currentBytesPerSecond();
}

double NetStreamCore::byteCount(uint32_t kind) {
    const int32_t meter = meterOfKind(kind);
    std::lock_guard guard(m_rateMeterLock);
    return meter < 0 ? 0 : m_meters[meter]->totalBytes();
}

double NetStreamCore::maxBytesPerSecond() {
    std::lock_guard guard(m_rateMeterLock);
    return m_meters[kAllBytes]->maxBytesPerSecond();
}

double NetStreamCore::playbackBytesPerSecond() {
    std::lock_guard guard(m_rateMeterLock);
    return static_cast<PlaybackRateMeter&>(*m_meters[kDecodedVideo]).bytesPerSecond() +
           static_cast<PlaybackRateMeter&>(*m_meters[kDecodedAudio]).bytesPerSecond();
}

uint32_t NetStreamCore::bufferByteLength(uint32_t kind) {
    if (m_playState != kPlaying || kind > StreamQueue::kData) return 0;
    uint64_t bytes = 0;
    if (m_buffer.bufferTimeMs() != 0) {
        bytes = m_buffer.bytesQueued(kind);
    } else if (m_directMode) {
        bytes = m_live.bytesQueued(kind);
    }
    return uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFF));
}

double NetStreamCore::bufferLength(uint32_t kind) {
    if (m_playState != kPlaying || kind > StreamQueue::kData) return 0;
    uint32_t ms = 0;
    if (m_directMode) {
        ms = m_live.length();
    } else if (m_buffer.bufferTimeMs() != 0) {
        ms = m_buffer.bufferLength(false);
    }
    return ms / 1000.0;
}

void NetStreamCore::onServerStatus(const std::string& code, const std::string& level,
                                   const std::string& description, const std::string& details) {
    if (code == "NetStream.Play.Start") {
        setStreamBegun();
        setServerEnd(false);
    } else if (code == "NetStream.Play.Stop") {
        if (streamBegun()) setServerEnd(true);
    }
    if ((code == "NetStream.Play.Start" || code == "NetStream.Play.Transition") && !details.empty())
        setPlayName(details);
    notifyStatus(code, level, description, details);
}

bool NetStreamCore::takeDataMessageName(const std::string& name, const net::RtmpMessage& message) {
    const bool metaData = strcasecmp(name.c_str(), "onMetaData") == 0;
    const std::optional<std::string_view> body = StreamDataMessage::bodyOf(message);
    if (body && (metaData || strcasecmp(name.c_str(), "onXMPData") == 0)) {
        (metaData ? m_metaData : m_xmpData).assign(body->begin(), body->end());
        if (m_scriptSide) m_scriptSide->dropCachedMetadata();
    }
    if (body && metaData) takeLegacyMetaData(*body);
    if (strcasecmp(name.c_str(), "|RtmpSampleAccess") == 0) {
        const std::optional<StreamDataMessage::SampleAccess> access =
            body ? StreamDataMessage::sampleAccessOf(*body) : std::nullopt;
        m_audioSampleAccess = access && access->audio;
        m_videoSampleAccess = access && access->video;
        // A channel already playing, the buffered one or the live output's, reads the
        // new switch through its context.
        if (m_audioChannel || hasLiveAudioOutput()) audioSampleContext();
        return false;
    }
    return !StreamDataMessage::isReservedHandlerName(name);
}

// A size the decoder has not given yet comes from the metadata; a negative side leaves
// the stream without one.
void NetStreamCore::takeLegacyMetaData(std::string_view body) {
    const std::optional<StreamDataMessage::LegacyMetaData> read = StreamDataMessage::legacyMetaDataOf(body);
    if (!read) return;
    const auto side = [](double value) {
        return std::isfinite(value) ? int64_t(std::clamp(value, -2147483648.0, 2147483647.0)) : int64_t(0);
    };
    int64_t width = m_width, height = m_height;
    if (read->width && m_width == 0) width = side(*read->width);
    if (read->height && m_height == 0) height = side(*read->height);
    if (width < 0 || height < 0) width = height = 0;
    m_width = uint32_t(width);
    m_height = uint32_t(height);
    if (read->frameRate) m_metaDataFrameRate = *read->frameRate;
    for (const WeakNode& node : m_viewers) {
        auto* viewer = static_cast<StreamViewer*>(node.target);
        if (viewer->isVideoObject()) viewer->sourceChanged();
    }
}

SecurityContext* NetStreamCore::audioSampleContext() {
    if (isFileStream()) {
        ProgressiveFileSource* source = m_fileController->source();
        return source ? source->securityContext() : nullptr;
    }
    if (!serverStream() || !m_environment.securityContexts) return nullptr;
    const std::string uri = !m_connectionUri.empty()              ? m_connectionUri
                            : m_connection && m_connection->uri() ? std::string(m_connection->uri())
                                                                  : std::string();
    if (uri.empty()) return nullptr;
    SecurityContext* context = m_environment.securityContexts->getContextForUrl(uri);
    if (context)
        context->forcedAccessResult =
            m_audioSampleAccess ? net::kAccessAllowed : net::kAccessNoPolicyFileGranted;
    return context;
}

void NetStreamCore::requestClose() {
    if (m_statusInDelivery) {
        m_closeDeferred = true;
        return;
    }
    close(false);
}

void NetStreamCore::closeIfDeferred() {
    if (std::exchange(m_closeDeferred, false)) close(false);
}

bool NetStreamCore::takeReceived(StreamMessagePtr& message) {
    switch (message->type) {
        case net::rtmp::kAudio:
        case net::rtmp::kVideo:
        case StreamMessageType::kData:
        case StreamMessageType::kDataAmf3:
            enqueueMessage(std::move(message), true);
            return false;
        case net::rtmp::kAmf0Command:
        case net::rtmp::kAmf3Command:
            return true;
        case net::rtmp::kUserControl:
            // A peer's flows carry the stream's own events on the stream.
            if (message->payload.size() >= 2)
                onUserControl(uint16_t(message->payload[0] << 8 | message->payload[1]));
            releaseMessage(std::move(message));
            return false;
        default:
            releaseMessage(std::move(message));
            return false;
    }
}

void NetStreamCore::onUserControl(uint16_t event) {
    constexpr uint16_t kStreamBegin = 0, kStreamEnd = 1, kTrafficPause = 31, kTrafficResume = 32;
    if (event == kStreamBegin) {
        onStreamReset(false);
    } else if (event == kStreamEnd) {
        setServerEnd(true);
    } else if (event == kTrafficPause || event == kTrafficResume) {
        markTraffic(event);
    }
}

void NetStreamCore::enqueueMessage(StreamMessagePtr message, bool wake) {
    if (!message) return;
    countReceived(*message);
    if (m_directMode) {
        enqueueLive(std::move(message));
        return;
    }
    m_buffer.push(std::move(message), false);
    if (wake) m_wake.signal();
    // With no stream lock held: over the bound the network thread waits here.
    m_buffer.waitForRoom();
}

void NetStreamCore::enqueueDataMessage(StreamMessagePtr message, bool wake) {
    if (!message) return;
    m_buffer.pushData(std::move(message));
    if (wake) m_wake.signal();
}

StreamMessagePtr NetStreamCore::takeDueDataMessage() {
    static constexpr int64_t kSilentAudioMs = 500;
    const uint32_t clock = updateDataClock();
    // At buffer time 0 data waits for no clock once the audio is gone or has stalled.
    const int64_t heardAt = m_lastAudioPlayerMs;
    const bool early = m_directMode && (m_liveAudioFormat == kNoMediaCodec || heardAt == kNone ||
                                        int64_t(playerTimeMs()) - heardAt > kSilentAudioMs);
    std::lock_guard decode(m_decodeLock);
    std::lock_guard live(m_live.lock());
    std::lock_guard buffer(m_buffer.lock());
    const bool direct = m_directMode;
    const net::RtmpMessage* head =
        direct ? m_live.head(StreamQueue::kData) : m_buffer.head(StreamQueue::kData);
    if (!head) return nullptr;
    if (!m_flags.stopped && !early && mediaTimeAfter(head->timestamp, clock)) return nullptr;
    StreamMessagePtr message =
        direct ? m_live.pop(StreamQueue::kData, head->timestamp) : m_buffer.popHead(StreamQueue::kData);
    if (!message) return nullptr;
    const double seconds = message->timestamp / 1000.0;
    {
        std::lock_guard time(m_streamTimeLock);
        if (seconds > m_streamTime) m_streamTime = seconds;
    }
    if (!direct && inBufferSeekAvailable()) m_buffer.addToBackBuffer(*message);
    return message;
}

uint32_t NetStreamCore::dataClockMs() {
    std::lock_guard decode(m_decodeLock);
    const auto t = int64_t(streamTime() * 1000.0);
    int64_t clock;
    if (m_flags.paused || m_resync) {
        clock = t;
    } else if (m_listenerDrained && m_flags.stopped) {
        clock = std::max<int64_t>(m_lastPresentedVideo, m_buffer.lastVideoTime());
    } else if (m_buffer.bufferTimeMs() != 0) {
        clock = mediaClockMs();
    } else {
        std::lock_guard live(m_live.lock());
        if (m_liveAudioFormat != kNoMediaCodec && m_liveAudio) {
            clock = m_liveAudio->output.clockValid() ? int64_t(m_liveAudio->output.currentTimeMs())
                                                     : m_lastAudioTime.load();
        } else {
            clock = m_lastPresentedVideo;
        }
    }
    return uint32_t(std::clamp<int64_t>(clock, 0, INT32_MAX));
}

// A data-only stream's clock stands: what comes is delivered at once, unless it lies
// behind the clock. The end marker is stamped 0, and is delivered whatever the clock, so
// the state always ends.
bool NetStreamCore::deliverDataOnlyMessage() {
    StreamMessagePtr message;
    {
        const uint32_t clock = dataClockMs();
        std::lock_guard buffer(m_buffer.lock());
        const net::RtmpMessage* head = m_buffer.head(StreamQueue::kData);
        if (!head) return false;
        const bool endMarker = head->type == StreamMessageType::kData && head->payload.empty();
        if (!endMarker && mediaTimeBefore(head->timestamp, clock)) return false;
        message = m_buffer.popHead(StreamQueue::kData);
    }
    if (!message) return false;
    if (message->type == StreamMessageType::kData && message->payload.empty()) {
        if (m_fileHost) m_fileHost->playComplete();
        m_dataOnly = false;
        releaseMessage(std::move(message));
        return true;
    }
    if (message->type == StreamMessageType::kDataAmf3 && !message->payload.empty() &&
        message->payload[0] != 0) {
        releaseMessage(std::move(message));
        return false;
    }
    if (m_fileController) {
        m_fileController->deliverData(std::move(message));
    } else {
        releaseMessage(std::move(message));
    }
    return true;
}

uint32_t NetStreamCore::updateDataClock() {
    const uint32_t clock = dataClockMs();
    m_dataClock = clock;
    const int64_t video = std::max<int64_t>(m_lastPresentedVideo, m_buffer.lastVideoTime());
    const double candidate = double(std::min<int64_t>(clock, video)) / 1000.0;
    std::lock_guard time(m_streamTimeLock);
    if (candidate > m_streamTime) m_streamTime = candidate;
    return clock;
}

void NetStreamCore::enqueueLive(StreamMessagePtr message) {
    {
        std::lock_guard guard(m_live.lock());
        m_directMode = true;
        m_live.push(std::move(message));
    }
    m_wake.signal();
}

void NetStreamCore::deliverAudioToTimelines(StreamMessagePtr message) {
    if (!message) return;
    const bool supported = message->payload.empty() || soundFormatSupported(message->payload[0] & 0xF0);
    bool anyTimeline;
    {
        std::lock_guard guard(m_audioListenerLock);
        anyTimeline = !m_audioTimelines.empty();
    }
    // Without a sound path of the timelines' own the audio plays through the live queue.
    if (!supported || (!anyTimeline && !m_directMode)) {
        releaseMessage(std::move(message));
        return;
    }
    enqueueLive(std::move(message));
}

// ----- viewers and audio timelines

void NetStreamCore::attachVideo(StreamViewer* viewer, VideoSource** backRef, bool clearFirst) {
    if (clearFirst) {
        for (const WeakNode& node : m_viewers) {
            auto* other = static_cast<StreamViewer*>(node.target);
            if (other == viewer) continue;
            clearViewer(other);
            if (node.backRef) *node.backRef = nullptr;
        }
        std::erase_if(m_viewers, [&](const WeakNode& node) { return node.target != viewer; });
    }
    const bool present = std::any_of(m_viewers.begin(), m_viewers.end(),
                                     [&](const WeakNode& node) { return node.target == viewer; });
    if (!present) m_viewers.push_back({viewer, reinterpret_cast<void**>(backRef)});
    if (backRef) *backRef = this;
    m_videoAttached = true;
    std::lock_guard guard(m_decodeLock);
    if (m_hasCurrentFrame) viewer->showFrame(m_currentFrame);
}

void NetStreamCore::detachVideo(StreamViewer* viewer) {
    auto it = std::find_if(m_viewers.begin(), m_viewers.end(),
                           [&](const WeakNode& node) { return node.target == viewer; });
    if (it == m_viewers.end()) return;
    clearViewer(viewer);
    if (it->backRef) *it->backRef = nullptr;
    m_viewers.erase(it);
    if (m_flags.closed && m_viewers.empty()) resetPlayback(false, false);
}

StreamViewer* NetStreamCore::platformViewer() const {
    for (const WeakNode& node : m_viewers) {
        auto* viewer = static_cast<StreamViewer*>(node.target);
        if (viewer->showsStageVideo() || viewer->isTextureConsumer()) return viewer;
    }
    return nullptr;
}

StreamViewer* NetStreamCore::stageVideoViewer() const {
    StreamViewer* viewer = platformViewer();
    return viewer && viewer->showsStageVideo() ? viewer : nullptr;
}

StreamViewer* NetStreamCore::textureViewer() const {
    StreamViewer* viewer = platformViewer();
    return viewer && viewer->isTextureConsumer() ? viewer : nullptr;
}

void NetStreamCore::postStatus(const char* code, const char* level) {
    notifyStatus(code ? code : "", level ? level : "");
}

void NetStreamCore::setNativeVideoSize(int32_t width, int32_t height) {
    m_width = uint32_t(std::max(width, 0));
    m_height = uint32_t(std::max(height, 0));
    if (!m_fileController) return;
    m_fileController->markNativeMetaDataPending();
    if (NetStreamNativePlayback* view = m_fileController->nativeView()) view->sizeChanged = true;
}

void NetStreamCore::notifyNativePlaybackStarted() {
    if (!m_fileController) return;
    m_fileController->markTextureStarted();
    if (NetStreamNativePlayback* view = m_fileController->nativeView()) view->started = true;
}

void NetStreamCore::notifyNativeFrameReady() {
    if (!m_fileController) return;
    m_fileController->markTextureFramePending();
    if (NetStreamNativePlayback* view = m_fileController->nativeView()) view->newFrame = true;
}

void NetStreamCore::sendPlayStatusComplete() {
    if (m_fileHost && swfVersion() >= 12) m_fileHost->playComplete();
}

void NetStreamCore::clearViewer(StreamViewer* viewer) {
    viewer->clearImage();
}

void NetStreamCore::attachAudio(void* timeline, void** backRef, bool clearFirst) {
    std::lock_guard guard(m_audioListenerLock);
    if (clearFirst) {
        for (const WeakNode& node : m_audioTimelines) {
            if (node.backRef && node.target != timeline) *node.backRef = nullptr;
        }
        std::erase_if(m_audioTimelines, [&](const WeakNode& node) { return node.target != timeline; });
    }
    const bool present = std::any_of(m_audioTimelines.begin(), m_audioTimelines.end(),
                                     [&](const WeakNode& node) { return node.target == timeline; });
    if (!present) m_audioTimelines.push_back({timeline, backRef});
}

void NetStreamCore::detachAudio(void* timeline) {
    std::lock_guard guard(m_audioListenerLock);
    auto it = std::find_if(m_audioTimelines.begin(), m_audioTimelines.end(),
                           [&](const WeakNode& node) { return node.target == timeline; });
    if (it == m_audioTimelines.end()) return;
    if (it->backRef) *it->backRef = nullptr;
    m_audioTimelines.erase(it);
}

void* NetStreamCore::firstAudioTimeline() {
    std::lock_guard guard(m_audioListenerLock);
    return m_audioTimelines.empty() ? nullptr : m_audioTimelines.front().target;
}

// ----- status

bool NetStreamCore::notifyStatus(const std::string& code, const std::string& level,
                                 const std::string& description, const std::string& details,
                                 bool wantResult) {
    if (isPlayFailure(code)) clearPlayRequest();
    m_statusInDelivery = true;
    StreamScriptSide::Delivery delivery;
    if (m_scriptSide) delivery = m_scriptSide->deliverStatus(code, level, description, details);
    const bool noted = wantResult && delivery.resultTrue;
    bool result = noted;
    if (!delivery.handlerCalled && level == "error" && !noted && m_connection)
        result = m_connection->deliverStreamError(code.c_str(), level.c_str(), description.c_str());
    m_statusInDelivery = false;
    return result;
}

// ----- buffer time

uint32_t NetStreamCore::nextUnderrunStep() {
    m_adaptiveStepMs = ++m_underruns == 1 ? kFirstUnderrunStepMs : kLaterUnderrunStepMs;
    return m_adaptiveStepMs;
}

void NetStreamCore::startBuffering() {
    std::lock_guard live(m_live.lock());
    std::lock_guard buffer(m_buffer.lock());
    m_buffer.startBuffering();
}

void NetStreamCore::resyncAt(int64_t timeMs) {
    m_resyncTime = timeMs;
    m_resync = true;
}

void NetStreamCore::setBufferTimeMax(uint32_t ms) {
    const bool liveFromServer = !m_fileController && !m_buffer.recordedStream();
    if (m_bufferTimeMs != 0 && (m_dataGeneration || liveFromServer)) m_bufferTimeMaxMs = ms;
}

bool NetStreamCore::inBufferSeekAvailable() const {
    constexpr uint32_t kInBufferSeekCapability = 64;
    return m_inBufferSeek && !m_fileController && m_bufferTimeMs != 0 && m_connection &&
           (m_connection->serverCapabilities() & kInBufferSeekCapability) != 0;
}

void NetStreamCore::setBufferTime(uint32_t ms) {
    m_publishQueue.setBufferTime(ms);
    const uint32_t old = m_bufferTimeMs;
    if (ms == old) return;
    {
        std::lock_guard live(m_live.lock());
        std::lock_guard buffer(m_buffer.lock());
        m_flags.zeroBuffer = ms == 0;
        if (old == 0) {
            m_buffer.setWaitForKeyFrame(false);
            m_buffer.setBufferTimeMs(ms);
            for (uint32_t queue : {StreamQueue::kData, StreamQueue::kVideo}) {
                for (auto& message : m_live.takeQueue(queue)) m_buffer.push(std::move(message), true);
            }
            m_live.clear();
            if (!m_resync) resyncAt(streamTimeMs());
            m_directMode = false;
            m_resync = true;
        } else if (ms == 0 && serverStream() && m_buffer.bufferTimeMs() != 0) {
            for (uint32_t queue : {StreamQueue::kData, StreamQueue::kVideo, StreamQueue::kAudio}) {
                for (auto& message : m_buffer.takeQueue(queue)) m_live.push(std::move(message));
            }
            m_directMode = true;
            m_resync = true;
        }
        m_bufferTimeMs = ms;
        m_buffer.setBufferTimeMs(ms);
    }
    updateLiveAudioOutput();
    m_wake.signal();
    if (m_connection) {
        std::vector<uint8_t> payload(10);
        writeBigEndian(&payload[0], kSetBufferLength, 2);
        writeBigEndian(&payload[2], m_streamId, 4);
        writeBigEndian(&payload[6], ms, 4);
        m_connection->sendStreamMessage(StreamQueue::kOther,
                                        net::RtmpMessage::make(kUserControlType, 0, 0, std::move(payload)));
    }
    std::lock_guard decode(m_decodeLock);
    if (m_decoder) m_decoder->setQueueLimit(DecoderSetup::queueLimitForBufferTime(ms));
}

// ----- stream begin

void NetStreamCore::onStreamBegin(uint32_t timeMs, bool endSequence) {
    if (!isFileStream() && m_bufferTimeMs != 0) m_buffer.truncate(timeMs, endSequence);
}

void NetStreamCore::onStreamReset(bool keepSeek) {
    {
        std::lock_guard live(m_live.lock());
        std::lock_guard buffer(m_buffer.lock());
        // Without a controller that pauses within the buffer, every seek's stream begin
        // starts the buffer afresh.
        if (keepSeek) {
            m_buffer.reset(false, false);
            resyncAt(kNone);
            m_flags.seekResetPending = true;
        }
        m_flags.inBufferPause = false;
        m_flags.streamBegun = true;
    }
    if (m_directMode) {
        m_live.clear();
        updateLiveAudioOutput();
    }
    m_wake.signal();
}

// ----- time

uint32_t NetStreamCore::streamTimeMs() const {
    std::lock_guard guard(m_streamTimeLock);
    return uint32_t(int64_t(std::llround(m_streamTime * 1000.0)));
}

double NetStreamCore::streamTime() const {
    std::lock_guard guard(m_streamTimeLock);
    return m_streamTime;
}

void NetStreamCore::setStreamTime(double seconds) {
    std::lock_guard guard(m_streamTimeLock);
    m_streamTime = seconds;
}

uint32_t NetStreamCore::stepReferenceMs() const {
    return m_hasCurrentFrame ? m_lastPresentedVideo.load() : streamTimeMs();
}

// With a sound output the clock of a stream with audio is its channel's heard samples;
// without one the stream keeps the player's time.
uint32_t NetStreamCore::mediaClockMs() {
    MediaClock::Reading reading;
    reading.playerMs = playerTimeMs();
    reading.streamTimeMs = streamTimeMs();
    reading.resyncPending = m_resync;
    reading.endOfData = m_buffer.endOfData();
    reading.hasAudio = hasAudio() && m_environment.soundMix;
    reading.pausedFileStream = isFileStream() && m_flags.paused;
    reading.audioQueued = m_buffer.bytesQueued(StreamQueue::kAudio) != 0;
    std::lock_guard guard(m_clockLock);
    StreamAudioChannelClock channel;
    if (m_audioChannel) {
        channel = m_audioChannel->clockReading();
        reading.channel = &channel;
    }
    return m_mediaClock.mediaTime(reading);
}

uint32_t NetStreamCore::bufferLengthMs() const {
    if (m_playState == kPublishing) return m_publishQueue.length();
    return m_directMode ? m_live.length() : m_buffer.bufferLength(true);
}

uint32_t NetStreamCore::bufferedBytes() const {
    uint64_t bytes = 0;
    for (uint32_t queue = 0; queue < StreamQueue::kCount; ++queue)
        bytes += m_buffer.bytesQueued(queue) + m_live.bytesQueued(queue);
    return uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFF));
}

// ----- commands

void NetStreamCore::beginPlay(std::string name) {
    resetPlayback(false, false);
    m_playName = std::move(name);
    m_flags.inBufferPause = false;
    m_flags.stopped = false;
    m_flags.decodersPending = true;
    m_flags.closed = false;
}

void NetStreamCore::beginPublish(uint32_t state) {
    m_publishQueue.setBufferTime(m_bufferTimeMs);
    m_publishQueue.reset();
    m_flags.paused = false;
    {
        std::lock_guard guard(m_streamTimeLock);
        m_streamTime = 0;
    }
    m_playState = state;
}

void NetStreamCore::sendPublishedMedia(uint32_t queue, net::RtmpMessage message) {
    if (m_playState != kPublishing || m_streamId == 0 || !m_connection) return;
    message.streamId = m_streamId;
    // A direct-connections publisher's media goes to its subscribers, never to a queue
    // of its own connection.
    if (m_peer.directPublisher()) {
        sendMessage(queue, std::move(message), true);
        return;
    }
    if (m_publishQueue.isOn()) {
        m_publishQueue.push(std::move(message));
        return;
    }
    m_connection->sendStreamMessage(queue, std::move(message));
}

void NetStreamCore::setPaused(bool paused) {
    if (paused == m_flags.paused) return;
    m_flags.paused = paused;
    // The clock stands at the current time while paused and resyncs there on resuming.
    if (paused) {
        if (!m_resync) resyncAt(streamTimeMs());
    } else {
        m_resync = true;
    }
    m_wake.signal();
}

void NetStreamCore::call(const StreamCall& call) {
    // A connection without a server names itself "null".
    const char* uri = m_connection ? m_connection->uri() : nullptr;
    if (!uri || !*uri || strcasecmp(uri, "null") == 0) {
        if (!m_fileController) m_fileController = std::make_unique<FileStreamController>(*this, m_fileHost);
        m_fileController->call(call);
        return;
    }
    if (!m_controller) m_controller = std::make_unique<ServerStreamController>(*this);
    m_controller->call(call);
}

void NetStreamCore::seek(uint32_t ms) {
    // A seek the server carries out: what is buffered goes, and nothing is taken in
    // until the server begins the stream again at the target.
    const bool feeding = m_feederRunning;
    stopDataFeeder();
    {
        std::lock_guard decode(m_decodeLock);
        m_seekTarget = ms;
        m_flags.seekPending = true;
        m_flags.seekResetPending = true;
        resetSeekState(true);
    }
    m_buffer.reset(true, false);
    resyncAt(kNone);
    if (feeding) startDataFeeder();
}

void NetStreamCore::resetSeekState(bool clearSegmentQueue) {
    if (clearSegmentQueue) clearSegments();
    m_flags.endOfStreamSignalled = false;
    m_flags.drained = false;
    m_flags.endOfMediaReached = false;
    m_flags.completionHandled = false;
    m_flags.stopped = false;
    m_flags.serverEnd = false;
    m_listenerDrained = false;
    m_lastSubmittedAudio = kNone;
    m_lastSubmittedVideo = kNone;
}

void NetStreamCore::notifySeekStart(uint32_t ms) {
    if (swfVersion() >= 12)
        notifyStatus("NetStream.SeekStart.Notify", "status", "Start Seeking " + std::to_string(ms));
}

bool NetStreamCore::seekInBuffer(uint32_t ms, const StreamCall& call, bool forward, bool keepBuffer) {
    if (!inBufferSeekAvailable()) return false;
    {
        std::lock_guard live(m_live.lock());
        std::lock_guard buffer(m_buffer.lock());
        if (!m_buffer.seekTo(ms)) return false;
        m_resync = true;
        m_flags.seekPending = true;
        m_buffer.reset(false, true);
        if (!keepBuffer) m_buffer.latchSeekNotify(ms);
        if (const net::RtmpMessage* held = m_buffer.heldBackBufferMessage()) m_buffer.checkFull(held);
    }
    if (!m_controller) return true;
    m_controller->sendSeek(call);
    // What is left ahead of the new position decides whether the server sends on: a
    // forward seek that left less than the buffer time asks for more, a buffer grown far
    // past it asks the server to hold back.
    const uint32_t length = m_buffer.bufferLength(true);
    if (forward && length < m_bufferTimeMs && m_buffer.recordedStream()) {
        m_controller->setTransmit(true);
    } else if (length > std::max<uint32_t>(3 * m_bufferTimeMs, kTransmitHoldMs) && !m_flags.paused) {
        m_controller->setTransmit(false);
    }
    return true;
}

bool NetStreamCore::seekLocally(uint32_t ms, const StreamCall& call) {
    const bool feeding = m_feederRunning;
    const bool forward = !mediaTimeBefore(ms, streamTimeMs());
    stopDataFeeder();
    m_seekTarget = ms;
    const bool done = seekInBuffer(ms, call, forward, false);
    if (done) {
        std::lock_guard decode(m_decodeLock);
        if (m_decoder) m_decoder->seek(ms);
        resetSeekState(true);
        resyncAt(kNone);
    }
    if (feeding) startDataFeeder();
    return done;
}

// A step is a local seek to the frame found: the decoder restarts there, the clock stands
// at it, and the frame shown there completes the step.
void NetStreamCore::step(int32_t frames) {
    if (frames == 0 || !serverStream() || !inBufferSeekAvailable() || m_flags.seekPending) return;
    const bool feeding = m_feederRunning;
    stopDataFeeder();
    const bool enoughBehind = frames > 0 || m_buffer.backBufferCount() >= uint64_t(-int64_t(frames));
    const int64_t target = enoughBehind ? m_buffer.stepTarget(frames) : kNone;
    if (target != kNone) {
        m_seekTarget = target;
        const StreamCall call = {CommandValue::undefined(), CommandValue::of(std::string("step")),
                                 CommandValue::undefined(), CommandValue::of(double(target))};
        if (seekInBuffer(uint32_t(target), call, frames > 0, true)) {
            {
                std::lock_guard decode(m_decodeLock);
                if (m_decoder) m_decoder->seek(uint32_t(target));
            }
            resetSeekState(true);
            resyncAt(target);
            m_flags.seekPending = true;
            m_flags.stepPending = true;
            m_stepRequest = true;
            m_buffer.latchStepNotify();
        }
    }
    if (feeding) startDataFeeder();
}

// ----- the decode thread

void NetStreamCore::startDataFeeder() {
    if (m_feederRunning) return;
    m_feederRunning = true;
    if (!m_feeder.start(&NetStreamCore::feederEntry, this, Zunder::TSafeThread::kSchedulingNormal,
                        kDecodeThreadName, nullptr))
        m_feederRunning = false;
}

void NetStreamCore::stopDataFeeder() {
    m_feederRunning = false;
    m_wake.signal();
    m_feeder.waitForExit(kThreadStopWaitMs);
}

void NetStreamCore::feederEntry(void* core) {
    static_cast<NetStreamCore*>(core)->feederLoop();
}

void NetStreamCore::feederLoop() {
    while (m_feederRunning && !m_feeder.isExitRequested()) {
        feederPass();
        m_wake.wait(kFeederWaitMs);
    }
}

void NetStreamCore::feederPass() {
    std::lock_guard decode(m_decodeLock);
    std::lock_guard live(m_live.lock());
    std::lock_guard buffer(m_buffer.lock());
    if (m_directMode && m_flags.paused) return;
    // Live audio plays as it comes, whatever the decoders of the pictures are doing.
    if (m_directMode) feedLiveAudio();
    if (!m_decoder || m_flags.restartDecoders) return;
    if (m_resync && m_resyncTime == kNone) {
        const net::RtmpMessage* audio = m_buffer.head(StreamQueue::kAudio);
        const net::RtmpMessage* video = m_buffer.head(StreamQueue::kVideo);
        const net::RtmpMessage* data = m_buffer.head(StreamQueue::kData);
        int64_t time = kNone;
        if (serverStream() && m_seekTarget != kNone && !audio) {
            time = m_seekTarget;
        } else if (audio) {
            time = audio->timestamp;
        } else if (video || data) {
            time = (video ? video : data)->timestamp;
        } else if (!hasAudio()) {
            time = m_lastPresentedVideo;
        }
        if (time != kNone) {
            m_resyncTime = time;
            if (m_flags.seekResetPending.exchange(false)) m_decoder->seek(uint32_t(time));
        }
    }
    if (!offerPendingMarkers()) return;
    bool audioStopped = false;
    bool videoStopped = false;
    for (;;) {
        const net::RtmpMessage* audio = audioStopped ? nullptr : m_buffer.head(StreamQueue::kAudio);
        const net::RtmpMessage* video = videoStopped ? nullptr : m_buffer.head(StreamQueue::kVideo);
        if (!audio && !video) break;
        const bool audioFirst = audio && (!video || mediaTimeBefore(audio->timestamp, video->timestamp));
        const uint32_t queue = audioFirst ? StreamQueue::kAudio : StreamQueue::kVideo;
        if (!submitMessage(queue)) {
            (audioFirst ? audioStopped : videoStopped) = true;
            if (m_flags.restartDecoders) break;
        }
    }
    const bool queuesEmpty = !m_buffer.head(StreamQueue::kAudio) && !m_buffer.head(StreamQueue::kVideo);
    if (queuesEmpty && !m_flags.paused) {
        const bool endFlag = m_buffer.endOfData() || m_flags.serverEnd;
        if (endFlag && !m_flags.endOfStreamSignalled.exchange(true)) m_decoder->drain();
        if (!endFlag && m_bufferTimeMs != 0 && m_buffer.bufferLength(true) < 80 &&
            !m_buffer.head(StreamQueue::kData) && !m_flags.audioEndMarker && !m_resync)
            m_buffer.startBuffering();
    }
}

bool NetStreamCore::offerPendingMarkers() {
    if (m_markerList.empty()) return true;
    std::vector<MediaMarker*> pending;
    pending.swap(m_markerList);
    bool refused = false;
    for (bool video : {false, true}) {
        for (MediaMarker*& marker : pending) {
            if (!marker || (marker->kind() == MediaMarker::kVideoData) != video) continue;
            if (refused || !m_decoder->submit(marker)) {
                refused = true;
                continue;
            }
            marker = nullptr;
        }
    }
    for (MediaMarker* marker : pending)
        if (marker) m_markerList.push_back(marker);
    return !refused;
}

void NetStreamCore::clearSegments() {
    {
        std::lock_guard decode(m_decodeLock);
        for (MediaMarker* marker : m_markerList) marker->release();
        m_markerList.clear();
    }
    std::lock_guard live(m_live.lock());
    std::lock_guard buffer(m_buffer.lock());
    m_segments.clear();
}

// The decoder was made anew behind the stream's back (its host fell back to another
// decoder of the codec): it is moved to where the segment queue begins and fed again
// from there.
void NetStreamCore::resyncFromSegments() {
    std::lock_guard decode(m_decodeLock);
    std::lock_guard live(m_live.lock());
    std::lock_guard buffer(m_buffer.lock());
    if (!m_decoder || m_segments.byteCount() == 0) return;
    m_segments.trim(streamTimeMs());
    const int64_t resyncTime = m_segments.resyncTime();
    if (resyncTime == kNone) return;
    resyncAt(resyncTime);
    m_decoder->seek(uint32_t(resyncTime));
    m_segments.moveBack(m_markerList);
    m_wake.signal();
}

bool NetStreamCore::submitMessage(uint32_t queue) {
    const net::RtmpMessage* message = m_buffer.head(queue);
    if (!message) return false;
    if (!offerPendingMarkers()) return false;
    // A codec change: what was given before it is played out, then the decoders restart.
    if (!message->payload.empty() && !isVideoInfoFrame(*message)) {
        const uint32_t known = queue == StreamQueue::kAudio ? m_audioFormat.load() : m_videoCodec.load();
        const uint32_t seen = queue == StreamQueue::kAudio ? uint32_t(message->payload[0] & 0xF0)
                                                           : uint32_t(message->payload[0] & 0x0F);
        if (known != kNoMediaCodec && seen != known) {
            m_flags.restartDecoders = true;
            return false;
        }
    }
    MediaMarker* marker = markerFor(*message);
    if (marker->kind() == MediaMarker::kAudioTimeMarker) {
        m_flags.audioEndMarker = true;
    } else if (queue == StreamQueue::kAudio) {
        m_flags.audioEndMarker = false;
    }
    // The decoder may let go of the marker at once: the segment queue's reference is
    // taken while this one still holds it.
    marker->addRef();
    if (!m_decoder->submit(marker)) {
        marker->release();
        marker->release();
        return false;
    }
    if (inBufferSeekAvailable()) m_buffer.addToBackBuffer(*message);
    if (queue == StreamQueue::kAudio && isAacSequenceHeader(*message))
        m_heldAudioConfiguration = message->payload;
    m_segments.add(marker);
    marker->release();
    (queue == StreamQueue::kAudio ? m_lastSubmittedAudio : m_lastSubmittedVideo) = message->timestamp;
    {
        std::lock_guard guard(m_rateMeterLock);
        m_meters[queue == StreamQueue::kAudio ? kDecodedAudio : kDecodedVideo]->addTimedSample(
            uint32_t(message->payload.size()), message->timestamp, 0);
    }
    m_buffer.popAndRelease(queue);
    return true;
}

// ----- decoders

bool NetStreamCore::openDecoders() {
    std::optional<uint8_t> firstVideo;
    std::optional<DecoderSetup::AudioMessageSeen> firstAudio;
    std::optional<uint32_t> videoHead;
    bool audioHead;
    DecoderSetup::Readiness readiness;
    {
        std::lock_guard live(m_live.lock());
        std::lock_guard buffer(m_buffer.lock());
        if (const net::RtmpMessage* video = m_buffer.head(StreamQueue::kVideo)) {
            videoHead = video->timestamp;
            if (!video->payload.empty()) firstVideo = video->payload[0];
        }
        const net::RtmpMessage* audio = m_buffer.head(StreamQueue::kAudio);
        audioHead = audio != nullptr;
        if (audio && !audio->payload.empty())
            firstAudio = DecoderSetup::AudioMessageSeen{audio->payload[0], audio->timestamp, true};
        readiness.fileOrDataGeneration = !serverStream();
        readiness.streamBegun = m_flags.streamBegun;
        readiness.bufferTimeMs = m_bufferTimeMs;
        readiness.directMode = m_directMode;
        readiness.bufferedMs = bufferLengthMs();
        readiness.playBufferMs = m_buffer.bufferLength(false);
        readiness.endOfData = m_buffer.endOfData();
        readiness.audioHeadQueued = audioHead;
        readiness.videoHeadQueued = videoHead.has_value();
        readiness.buffering = m_buffer.buffering();
        readiness.msSinceLastLiveMessage = m_live.msSinceLastArrival();
    }
    if (!DecoderSetup::readyToOpenDecoders(readiness)) return false;
    const DecoderSetup::AudioProbe probe = DecoderSetup::probeAudioFormat(audioHead, firstAudio, videoHead);
    MediaConfig config;
    config.videoCodec = DecoderSetup::videoCodecOf(firstVideo);
    config.soundFormat = probe.formatByte == kNoMediaCodec ? kNoMediaCodec : (probe.formatByte & 0xF0);
    config.queueLimitMs = DecoderSetup::queueLimitForBufferTime(m_bufferTimeMs);
    config.listener = &m_listener;
    config.outputBridge = &m_bridge;
    m_viewerFlags = firstViewerFlags();
    config.videoFlags = m_viewerFlags;
    MediaFormat format;
    if (config.soundFormat != kNoMediaCodec) {
        const PcmLayout layout = soundFormatFromFlags(probe.formatByte & 0x0F);
        format.sampleRate = layout.rate;
        format.channels = uint8_t(layout.channels);
        format.bytesPerSample = uint8_t(layout.bytesPerSample);
    }
    std::vector<std::pair<std::string, std::string>> statuses;
    MediaDecoder* decoder = nullptr;
    bool audioDropped = false;
    if (m_environment.openDecoder) {
        decoder = m_environment.openDecoder(config, format);
        if (!decoder) {
            statuses.emplace_back("NetStream.Play.Failed", "status");
            statuses.emplace_back("NetStream.Play.Stop", "status");
        }
    } else {
        decoder = DecoderSetup::openDecoder(
            m_environment.player, config, m_environment.decoderSources, format,
            [&](const char* code, const char* level) { statuses.emplace_back(code, level); }, &audioDropped);
    }
    if (audioDropped) {
        config.soundFormat = kNoMediaCodec;
        dropAudio();
    }
    {
        std::lock_guard decode(m_decodeLock);
        m_flags.decodersPending = false;
        m_decoder = decoder;
        m_videoCodec = config.videoCodec;
        m_audioFormat = config.soundFormat;
        m_audioFormatWord = soundFlagsFromFormat(format.sampleRate, format.bytesPerSample, format.channels);
        m_listenerDrained = false;
        m_flags.endOfStreamSignalled = false;
        m_flags.closed = false;
        if (!m_resync) resyncAt(kNone);
    }
    for (const auto& [code, level] : statuses) {
        if (code == "NetStream.Play.Stop") m_flags.stopped = true;
        notifyStatus(code, level);
    }
    return decoder != nullptr;
}

void NetStreamCore::releaseDecoders() {
    releaseAudioChannel();
    std::lock_guard decode(m_decodeLock);
    if (!m_decoder) return;
    if (m_hasCurrentFrame) {
        m_decoder->releaseFrame(m_currentFrame);
        m_currentFrame = DecodedFrame{};
        m_hasCurrentFrame = false;
    }
    m_decoder->release();
    m_decoder = nullptr;
}

// ----- the decode step

bool NetStreamCore::decodeStep() {
    m_flags.framePresented = false;
    if (m_playState == kPublishing) {
        m_publishQueue.dispatchBufferEvents([this](const char* code) { notifyStatus(code, "status"); });
    }
    m_buffer.statusPump();
    // The platform's media player plays the stream: no decoder opens, and its notices
    // are told at every step.
    if (m_fileController && m_fileController->nativePlayback()) {
        m_fileController->onPlaybackStep();
        return false;
    }
    if (m_resyncToSegments.exchange(false)) resyncFromSegments();
    if (m_listenerFailed.exchange(false)) {
        stopDataFeeder();
        releaseDecoders();
        m_flags.stopped = true;
        notifyStatus("NetStream.Play.Failed", "error");
        return false;
    }
    if (m_flags.decodersPending || m_flags.restartDecoders) {
        // A decode thread that only feeds the live audio goes on while decoders open.
        if (m_decoder || m_flags.restartDecoders || !m_directMode) stopDataFeeder();
        if (m_flags.restartDecoders && m_decoder) {
            if (!m_flags.endOfStreamSignalled.exchange(true)) {
                std::lock_guard decode(m_decodeLock);
                m_decoder->drain();
                return false;
            }
            if (!m_listenerDrained || audioStillHeard()) return false;
            for (const WeakNode& node : m_viewers) clearViewer(static_cast<StreamViewer*>(node.target));
            releaseAudioChannel();
            releaseDecoders();
            // The held media no longer suits the decoder of the new codec.
            clearSegments();
            m_flags.restartDecoders = false;
            m_flags.decodersPending = true;
            m_videoCodec = kNoMediaCodec;
            m_audioFormat = kNoMediaCodec;
            if (!m_resync) resyncAt(kNone);
        }
        if (!openDecoders() || m_flags.decodersPending) {
            playLiveAudioWithoutDecoder();
            return false;
        }
        startDataFeeder();
    }
    if (m_flags.stopped) {
        if (!m_buffer.empty()) {
            m_flags.restartDecoders = true;
            m_videoCodec = kNoMediaCodec;
            m_audioFormat = kNoMediaCodec;
        }
        return false;
    }
    if (m_controller) m_controller->onPlaybackStep();
    if (m_fileController) m_fileController->onPlaybackStep();
    if (!m_decoder) {
        playLiveAudioWithoutDecoder();
        return false;
    }
    {
        std::lock_guard live(m_live.lock());
        std::lock_guard buffer(m_buffer.lock());
        m_segments.trim(streamTimeMs());
    }
    const bool endFlag = m_buffer.endOfData() || m_flags.serverEnd;
    if (m_resync && m_resyncTime != kNone) {
        m_wake.signal();
        const uint32_t resyncMs = uint32_t(m_resyncTime.load());
        if (!hasVideo() && m_flags.seekPending && m_seekTarget != kNone &&
            !mediaTimeBefore(mediaClockMs(), uint32_t(m_seekTarget.load()))) {
            m_flags.completionPending = true;
            m_seekTarget = kNone;
        }
        if (m_flags.paused) {
            std::lock_guard guard(m_streamTimeLock);
            m_streamTime = resyncMs / 1000.0;
        } else {
            updateLiveAudioOutput();
            {
                std::lock_guard guard(m_streamTimeLock);
                m_streamTime = resyncMs / 1000.0;
            }
            const bool deferred = m_buffer.buffering() && !endFlag;
            if (!deferred) {
                m_buffer.checkFull(nullptr);
                if (hasAudio()) {
                    startAudio();
                } else {
                    releaseAudioChannel();
                }
                std::lock_guard guard(m_clockLock);
                m_mediaClock.setTimeBase(playerTimeMs(), resyncMs);
                m_mediaClock.resetSamples();
                m_resyncTime = kNone;
                m_resync = false;
            }
        }
    }
    if (!m_resync && !m_flags.paused) {
        const uint32_t now = m_mediaClock.timeBaseSet() ? mediaClockMs() : streamTimeMs();
        std::lock_guard guard(m_streamTimeLock);
        m_streamTime = now / 1000.0;
    }
    if (m_bufferTimeMs != 0 && m_buffer.buffering() && !endFlag && !m_resync && !m_flags.audioEndMarker) {
        releaseAudioChannel();
        resyncAt(streamTimeMs());
    }
    uint32_t words[4] = {};
    {
        std::lock_guard decode(m_decodeLock);
        m_decoder->getStatus(words);
    }
    m_droppedFrames = words[2];
    const uint32_t t = streamTimeMs();
    const bool ranDry = (hasVideo() && m_lastSubmittedVideo != kNone &&
                         !mediaTimeAfter(uint32_t(m_lastSubmittedVideo.load()), t)) ||
                        (!hasVideo() && hasAudio() && m_lastSubmittedAudio != kNone &&
                         !mediaTimeAfter(uint32_t(m_lastSubmittedAudio.load()), t));
    if (ranDry && m_buffer.empty()) {
        if (!m_listenerDrained) {
            m_wake.signal();
        } else if (endFlag && !m_flags.completionHandled) {
            m_flags.endOfMediaReached = true;
        }
    }
    if (m_flags.endOfMediaReached && !m_flags.completionHandled.exchange(true)) {
        m_flags.stopped = true;
        // A file's source tells its own end.
        if (!isFileStream()) m_buffer.latchPlayStatus(true);
    }
    followViewerFlags();
    const bool presented = presentFrame(t);
    // Sent with no lock held: a handler may close the stream.
    if (m_dimensionChangePending.exchange(false)) notifyStatus("NetStream.Video.DimensionChange", "status");
    if (!m_decoder) return presented;
    if (presented && swfVersion() >= 10 && m_scriptSide) m_scriptSide->frameRendered();
    if (m_flags.completionPending.exchange(false)) {
        const int64_t target =
            m_flags.stepPending ? int64_t(m_lastPresentedVideo) : int64_t(m_lastSeekTarget);
        if (m_flags.stepPending.exchange(false)) {
            m_stepRequest = false;
            notifyStatus("NetStream.Step.Complete", "status", "Step Complete" + std::to_string(target));
        } else {
            notifyStatus("NetStream.Seek.Complete", "status", "Seek Complete " + std::to_string(target));
        }
        m_flags.seekPending = false;
    }
    return presented;
}

uint32_t NetStreamCore::firstViewerFlags() const {
    for (const WeakNode& node : m_viewers) {
        const auto* viewer = static_cast<const StreamViewer*>(node.target);
        if (viewer->isVideoObject()) return viewer->videoFlags();
    }
    return 0;
}

// The first Video's deblocking and smoothing bits reach the decoder whenever they change.
void NetStreamCore::followViewerFlags() {
    const uint32_t flags = firstViewerFlags();
    if (flags == m_viewerFlags) return;
    m_viewerFlags = flags;
    std::lock_guard decode(m_decodeLock);
    if (m_decoder) m_decoder->setVideoFlags(flags);
}

bool NetStreamCore::presentFrame(uint32_t timeMs) {
    const bool endFlag = m_buffer.endOfData() || m_flags.serverEnd;
    if (m_bufferTimeMs != 0 && m_buffer.buffering() && !endFlag && !m_flags.showNextFrameEarly) return false;
    if (m_resync && m_resyncTime == kNone) return false;
    if (m_directMode && !hasAudio()) timeMs = kNewestFrameTime;
    std::lock_guard decode(m_decodeLock);
    if (!m_decoder) return false;
    DecodedFrame record;
    if (!m_decoder->getFrame(timeMs, record, m_flags.showNextFrameEarly)) {
        updateFrameRate(false);
        return false;
    }
    if (m_seekTarget != kNone && !mediaTimeBefore(record.timestamp, uint32_t(m_seekTarget.load()))) {
        m_lastSeekTarget = m_seekTarget.load();
        if (m_flags.seekPending || m_flags.stepPending) m_flags.completionPending = true;
        m_seekTarget = kNone;
    }
    if (!record.hasPicture()) {
        m_decoder->releaseFrame(record);
        updateFrameRate(false);
        return false;
    }
    m_flags.framePresented = true;
    m_lastPresentedVideo = record.timestamp;
    m_flags.showNextFrameEarly = false;
    updateFrameRate(true);
    for (const WeakNode& node : m_viewers) static_cast<StreamViewer*>(node.target)->showFrame(record);
    if (m_hasCurrentFrame) m_decoder->releaseFrame(m_currentFrame);
    const bool sizeChanged =
        record.width != 0 && record.height != 0 && (record.width != m_width || record.height != m_height);
    m_currentFrame = record;
    m_hasCurrentFrame = true;
    if (sizeChanged) {
        m_width = record.width;
        m_height = record.height;
        m_dimensionChangePending = true;
    }
    return true;
}

void NetStreamCore::updateFrameRate(bool newFrame) {
    std::lock_guard guard(m_frameStatisticsLock);
    const uint32_t now = playerTimeMs();
    if (newFrame) {
        ++m_decodedFrames;
        ++m_frameCount;
        m_frameTimes[m_frameCount % kFrameTimes] = now;
        if (m_frameCount >= kFrameTimes) {
            m_minFrameTime = *std::min_element(std::begin(m_frameTimes), std::end(m_frameTimes));
            m_maxFrameTime = *std::max_element(std::begin(m_frameTimes), std::end(m_frameTimes));
            const uint32_t span = m_maxFrameTime - m_minFrameTime;
            m_currentFps = span == 0 ? 0 : 15000.0 / span;
        }
        return;
    }
    if (m_frameCount < kFrameTimes) return;
    if (now - m_maxFrameTime < 4001) {
        const uint32_t span = now - m_minFrameTime;
        m_currentFps = span == 0 ? 0 : 16000.0 / span;
    } else {
        m_currentFps = 0;
        m_frameCount = 0;
    }
}

// ----- close and reset

void NetStreamCore::close(bool deleteStream) {
    if (m_controller && m_playState != kIdle) m_controller->onClose(deleteStream);
    if (m_fileController) m_fileController->onClose();
    m_playState = kIdle;
    m_publishQueue.reset();
    stopDataFeeder();
    releaseLiveAudioOutput();
    releaseDecoders();
    clearSegments();
    m_flags.closed = true;
    m_buffer.reset(false, false);
    m_live.clear();
    std::lock_guard decode(m_decodeLock);
    m_flags.decodersPending = false;
    m_flags.restartDecoders = false;
}

void NetStreamCore::resetPlayback(bool detach, bool destroy) {
    if (m_controller) m_controller->onReset(detach);
    if (destroy) m_controller.reset();
    if (!detach) {
        stopDataFeeder();
        releaseDecoders();
        m_buffer.reset(false, false);
        m_live.clear();
    }
    {
        std::lock_guard guard(m_streamTimeLock);
        m_streamTime = 0;
    }
    resetSeekState(false);
    m_flags.closed = false;
    m_flags.seekPending = false;
    m_flags.stepPending = false;
    m_flags.completionPending = false;
    m_flags.audioEndMarker = false;
    m_flags.restartDecoders = false;
    m_seekTarget = kNone;
    m_lastDecodedAudio = kNone;
    m_lastPresentedVideo = 0;
    m_videoCodec = kNoMediaCodec;
    m_audioFormat = kNoMediaCodec;
    m_listenerDrained = false;
    m_audioDropped = false;
    m_dataOnly = false;
    {
        std::lock_guard live(m_live.lock());
        m_heldAudioConfiguration.clear();
    }
    {
        std::lock_guard guard(m_clockLock);
        m_mediaClock = MediaClock();
    }
    resyncAt(kNone);
    clearSegments();
}

// ----- stream audio

// A decoder that has drained may still hold PCM its output has not taken: a restart waits
// for the channel to end (at most two seconds of player time, in case the output stopped).
bool NetStreamCore::audioStillHeard() {
    static constexpr int64_t kLongestTailMs = 2000;
    if (!m_audioChannel || m_audioChannel->clockReading().ended || !m_environment.soundMix ||
        !m_environment.soundMix->isOutputOpen()) {
        m_tailWaitFrom = kNone;
        return false;
    }
    const int64_t now = playerTimeMs();
    if (m_tailWaitFrom == kNone) m_tailWaitFrom = now;
    if (now - m_tailWaitFrom < kLongestTailMs) return true;
    m_tailWaitFrom = kNone;
    return false;
}

// The channel joins the mixer outside every stream lock: the mixer's thread holds the
// sound lock when it pulls, and a pull takes the decode lock.
void NetStreamCore::startAudio() {
    releaseAudioChannel();
    SoundMix* mix = m_environment.soundMix;
    if (!mix) return;
    auto* channel = new StreamAudioChannel(m_environment.soundHost, this, m_audioFormatWord);
    if (m_soundTransform) channel->setTransform(*m_soundTransform);
    channel->content = this;
    channel->ownerContext = audioSampleContext();
    if (!mix->addChannel(channel, swfVersion())) {
        channel->release();
        dropAudio();
        return;
    }
    std::lock_guard guard(m_clockLock);
    m_audioChannel = channel;
}

void NetStreamCore::releaseAudioChannel() {
    StreamAudioChannel* channel;
    {
        std::lock_guard guard(m_clockLock);
        channel = std::exchange(m_audioChannel, nullptr);
    }
    if (!channel) return;
    if (SoundMix* mix = m_environment.soundMix) {
        Zunder::CriticalSectionLocker lock(&mix->soundLock());
        channel->detach();
    } else {
        channel->detach();
    }
    channel->stop();
    channel->release();
}

// The rest of the play is video only: audio that comes is dropped, what is queued goes.
void NetStreamCore::dropAudio() {
    m_audioDropped = true;
    std::lock_guard decode(m_decodeLock);
    std::lock_guard live(m_live.lock());
    std::lock_guard buffer(m_buffer.lock());
    while (m_buffer.head(StreamQueue::kAudio)) m_buffer.popAndRelease(StreamQueue::kAudio);
    m_audioFormat = kNoMediaCodec;
}

// The mixer's pull, with the sound lock held: the decoder's PCM, whose timestamps keep
// the clock on the decoded audio. Nothing comes while the stream is paused or resyncing.
// A pull that gets nothing while less than 200 ms is buffered starts buffering; once the
// decoder has drained, the channel has ended.
int32_t NetStreamCore::pullStreamAudio(uint8_t* out, int32_t frames, StreamAudioChannel& channel) {
    static constexpr uint32_t kUnderrunBufferMs = 200;
    std::lock_guard decode(m_decodeLock);
    if (!m_decoder || m_flags.paused || m_resync || frames < 1) return 0;
    const uint32_t word = channel.formatWord();
    const uint32_t frameBytes = MediaClock::bytesPerFrame(word);
    PcmRequest request{out, uint32_t(frames) * frameBytes, 0, 0};
    const uint32_t bytes = m_decoder->readSamples(request) ? request.bytesWritten : 0;
    const uint32_t delivered = bytes / frameBytes;
    if (delivered) {
        m_lastDecodedAudio = request.timestamp;
        std::lock_guard guard(m_clockLock);
        StreamAudioChannelClock reading = channel.clockReading();
        const uint32_t heard = reading.samplesPlayed;
        m_mediaClock.audioPulled(delivered, request.timestamp, word, reading);
        if (reading.samplesPlayed != heard) channel.rewindHeard(heard - reading.samplesPlayed);
        return int32_t(delivered);
    }
    if (m_bufferTimeMs != 0 && m_lastDecodedAudio != kNone) {
        std::lock_guard live(m_live.lock());
        std::lock_guard buffer(m_buffer.lock());
        if (bufferLengthMs() < kUnderrunBufferMs && !m_buffer.endOfData() && !m_flags.audioEndMarker &&
            !m_flags.serverEnd) {
            m_buffer.startBuffering();
            channel.markStarved();
            m_resync = true;
        }
    }
    if (m_listenerDrained) {
        channel.markEnded();
        m_lastDecodedAudio = m_lastSubmittedAudio.load();
    }
    return 0;
}

void NetStreamCore::setSoundTransform(const SoundXform& transform) {
    if (!m_soundTransform) m_soundTransform = std::make_unique<SoundXform>();
    *m_soundTransform = transform;
    // The channel changes only on this thread; the mixer's lock is taken outside the
    // clock lock, which a pull takes inside it.
    if (m_audioChannel) m_audioChannel->setTransform(transform);
    std::lock_guard live(m_live.lock());
    m_liveTransform = transform;
}

// ----- live audio (buffer time 0)

void NetStreamCore::setUseJitterBuffer(bool use) {
    m_useJitterBuffer = use;
    std::lock_guard live(m_live.lock());
    if (m_liveAudio) m_liveAudio->output.setForceJitterBuffer(use);
}

// The output's channel joins the mixer before the output is installed, outside the live
// queue's lock: the mixer's thread holds the sound lock when a buffered pull takes it.
void NetStreamCore::updateLiveAudioOutput() {
    if (!m_directMode) {
        releaseLiveAudioOutput();
        return;
    }
    if (hasLiveAudioOutput()) return;
    LiveAudioOptions options;
    options.forceJitterBuffer = m_useJitterBuffer;
    options.makeOutput = m_environment.makeLiveAudioOutput;
    auto made = std::make_unique<LiveAudio>(std::move(options));
    if (SoundMix* mix = m_environment.soundMix)
        made->channel.join(*mix, m_environment.soundHost, audioSampleContext(), swfVersion());
    std::unique_ptr<LiveAudio> spare;
    std::lock_guard live(m_live.lock());
    if (m_liveAudio)
        spare = std::move(made);
    else
        m_liveAudio = std::move(made);
}

// Taken out under the locks, so the decode thread no longer reaches it, and let go after
// them: stopping its platform output waits for the output's own thread.
void NetStreamCore::releaseLiveAudioOutput() {
    std::unique_ptr<LiveAudio> gone;
    {
        std::lock_guard live(m_live.lock());
        std::lock_guard buffer(m_buffer.lock());
        gone = std::move(m_liveAudio);
        m_liveAudioFormat = kNoMediaCodec;
        m_lastAudioTime = kNone;
        m_lastAudioPlayerMs = kNone;
    }
}

void NetStreamCore::emptyLiveAudio() {
    updateLiveAudioOutput();
    std::lock_guard live(m_live.lock());
    m_live.clear();
    if (!m_liveAudio) return;
    m_liveAudio->output.receive(LiveAudioMessage{});
    m_liveAudio->output.reset(true);
}

std::vector<uint8_t> NetStreamCore::heldAudioConfiguration() {
    std::lock_guard live(m_live.lock());
    return m_heldAudioConfiguration;
}

// At buffer time 0 the audio plays while the pictures wait for a decoder: the decode
// thread runs to feed the live output, which keeps its own time, so a resync has nothing
// to wait for.
void NetStreamCore::playLiveAudioWithoutDecoder() {
    if (!m_directMode || m_flags.paused) return;
    updateLiveAudioOutput();
    m_resync = false;
    startDataFeeder();
}

bool NetStreamCore::hasLiveAudioOutput() {
    std::lock_guard live(m_live.lock());
    return m_liveAudio != nullptr;
}

bool NetStreamCore::liveAudioIsAnalysed() {
    std::lock_guard live(m_live.lock());
    return m_liveAudio && m_liveAudio->channel.isListed();
}

bool NetStreamCore::liveAudioUsesJitterBuffer() {
    std::lock_guard live(m_live.lock());
    return m_liveAudio && m_liveAudio->output.usesJitterBuffer();
}

void NetStreamCore::feedLiveAudio() {
    if (!m_liveAudio) return;
    while (const net::RtmpMessage* head = m_live.head(StreamQueue::kAudio)) {
        StreamMessagePtr message = m_live.pop(StreamQueue::kAudio, head->timestamp);
        if (!message) break;
        if (message->payload.empty()) {
            m_liveAudioFormat = kNoMediaCodec;
        } else {
            m_liveAudioFormat = uint32_t(message->payload[0] & 0xF0);
            if (isAacSequenceHeader(*message)) m_heldAudioConfiguration = message->payload;
        }
        m_lastAudioTime = message->timestamp;
        m_lastAudioPlayerMs = playerTimeMs();
        LiveAudioMessage audio;
        audio.payloadSize = uint32_t(std::min<size_t>(message->payload.size(), 0xFFFFFF));
        audio.timestamp = message->timestamp;
        // Never the loopback's trailer mark: a received message carries no transform.
        audio.streamId = 0;
        audio.buffer = message->payload.data();
        audio.bufferSize = audio.payloadSize;
        m_liveAudio->output.receive(audio, m_liveTransform ? &*m_liveTransform : nullptr);
        releaseMessage(std::move(message));
    }
}

}  // namespace coreplayer
