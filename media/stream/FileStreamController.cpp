#include "media/stream/FileStreamController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "media/stream/MediaTime.h"
#include "media/stream/NetStreamCore.h"
#include "media/stream/container/StreamDataMessage.h"

namespace coreplayer {

namespace {

// "asfunction:" after leading white space, in any case.
bool isScriptFunctionUrl(const std::string& url) {
    size_t start = 0;
    while (start < url.size() && std::isspace(static_cast<unsigned char>(url[start]))) ++start;
    static constexpr char kPrefix[] = "asfunction:";
    constexpr size_t kLength = sizeof kPrefix - 1;
    if (url.size() - start < kLength) return false;
    for (size_t i = 0; i < kLength; ++i)
        if (std::tolower(static_cast<unsigned char>(url[start + i])) != kPrefix[i]) return false;
    return true;
}

}  // namespace

FileStreamController::FileStreamController(NetStreamCore& stream, FileStreamHost* host)
    : m_stream(stream), m_host(host), m_feeder(stream, [this](uint32_t timeMs, uint64_t position) {
          if (m_host) m_host->seekPoint(timeMs / 1000.0, position);
      }) {}

FileStreamController::~FileStreamController() {
    releaseSource();
}

void FileStreamController::stopDownload() {
    if (m_host) m_host->cancelDownloads();
    releaseSource();
}

void FileStreamController::releaseSource() {
    m_stream.releaseMessage(std::move(m_heldComplete));
    if (!m_source) return;
    m_source->release();
    m_source.reset();
}

void FileStreamController::call(const StreamCall& call) {
    if (call.size() < 2 || !call[1].isString()) return;
    const std::string& name = call[1].text;
    if (name == "play")
        play(call);
    else if (name == "play2" || name == "loadMetadata")
        play2(call);
    else if (name == "seek")
        seek(call);
    else if (name == "pause")
        pause(call);
}

void FileStreamController::play2(const StreamCall& call) {
    if (call.size() < 4 || call[3].kind != CommandValue::kObject) return;
    const CommandValue* streamName = call[3].member("streamName");
    if (!streamName || !streamName->isString()) return;
    StreamCall played = {call[0], CommandValue::of(std::string("play")), CommandValue::undefined(),
                         *streamName};
    if (const CommandValue* start = call[3].member("start"); start && start->isNumber())
        played.push_back(CommandValue::of(start->number * 1000));
    play(played);
}

void FileStreamController::startPlaying() {
    m_completionTold = false;
    const uint32_t bufferTime = std::max(m_stream.bufferTime(), m_stream.adaptiveBufferStep());
    m_stream.setPlayState(NetStreamCore::kPlaying);
    m_stream.setBufferTime(bufferTime);
    {
        std::lock_guard buffer(m_stream.buffer().lock());
        m_stream.buffer().reset(false, false);
        m_stream.buffer().setRecordedStream(true);
    }
    m_stream.liveQueue().clear();
    m_stream.resyncAt(NetStreamCore::kNone);
}

// A play of null: the script feeds the stream.
void FileStreamController::playData() {
    stopDownload();
    m_stream.beginPlay({});
    m_stream.setDataGeneration(true);
    startPlaying();
    m_feeder.restart();
    m_stream.setPaused(false);
}

void FileStreamController::appendBytes(const uint8_t* bytes, size_t length) {
    if (!m_stream.dataGeneration()) return;
    m_feeder.appendBytes(bytes, length);
}

bool FileStreamController::appendBytesAction(const std::string& action) {
    if (!m_stream.dataGeneration()) return false;
    if (action == "resetBegin")
        m_feeder.reset(true);
    else if (action == "resetSeek")
        m_feeder.reset(false);
    else if (action == "endSequence")
        m_feeder.endSequence();
    else
        return false;
    return true;
}

bool FileStreamController::play(const StreamCall& call) {
    if (call.size() < 4) return false;
    if (call[3].kind == CommandValue::kNull && m_stream.swfVersion() >= 10) {
        playData();
        return false;
    }
    if (!call[3].isString()) return false;
    const bool start = !(call.size() >= 5 && call[4].isNumber() && call[4].number == 0);
    stopDownload();
    m_stream.beginPlay(call[3].text);
    m_stream.setDataGeneration(false);

    auto source = std::make_shared<ProgressiveFileSource>(
        m_stream, m_stream.swfVersion(), m_stream.objectEncoding() >= 3,
        [host = m_host] { return host ? host->makeTemporaryStream() : std::unique_ptr<MediaByteStream>(); });
    m_source = source;
    startPlaying();

    const std::string url = m_host ? m_host->resolveUrl(call[3].text) : call[3].text;
    if (isScriptFunctionUrl(url)) return false;
    if (m_host && !m_host->allowUrl(url)) return false;
    m_stream.setPlayName(url);
    // The source plays the player's replacement of the URL when it has one.
    std::string played = url;
    if (m_host)
        if (std::optional<std::string> mapped = m_host->mapMediaUrl(url)) played = std::move(*mapped);
    const std::string path = m_host ? m_host->localPath(played) : played;
    source->open(played, path);
    if (m_host) source->setSecurityContext(m_host->mediaContext(played));
    if (path.empty() && m_host) m_host->requestDownload(played, start);
    m_stream.setPaused(false);
    return true;
}

void FileStreamController::seek(const StreamCall& call) {
    if (call.size() < 4 || !call[3].isNumber() || m_stream.playState() != NetStreamCore::kPlaying) return;
    const double requested = std::nearbyint(call[3].number);
    if (!m_source) {
        if (!m_stream.dataGeneration()) return;
        // The script appends from the new place: the next tag is rebased onto the last
        // time given out, and appended bytes wait for the next reset.
        if (requested >= 0) {
            m_stream.seek(uint32_t(std::min(requested, 4294967295.0)));
            m_stream.setInBufferPause(false);
            m_stream.liveQueue().clear();
            m_feeder.rebaseAtLastTime();
            m_stream.startDataFeeder();
            m_completionTold = false;
        }
        m_feeder.setEnded();
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.15g", call[3].number / 1000.0);
        m_stream.notifyStatus("NetStream.Seek.Notify", "status", {}, seconds);
        return;
    }
    if (!(requested >= 0) || m_pendingSeeks >= kMostPendingSeeks) {
        m_stream.notifyStatus("NetStream.Seek.Failed", "status");
        return;
    }
    ++m_pendingSeeks;
    m_completionTold = false;
    const uint32_t target = requested >= 4294967295.0 ? 4294967295u : uint32_t(requested);
    // What was read for the old position goes; the decoder restarts at the landing key
    // frame. The play buffer is emptied before the source's lock is taken (the frame's
    // work takes the buffer's lock first).
    m_stream.seek(target);
    // The file, not a server, gives the new position's messages: they are taken at once.
    m_stream.setInBufferPause(false);
    m_stream.liveQueue().clear();
    m_source->requestSeek(target);
    m_stream.startDataFeeder();
    m_source->wake();
}

void FileStreamController::pause(const StreamCall& call) {
    if (m_stream.playState() != NetStreamCore::kPlaying) return;
    const bool asked = call.size() >= 4 && call[3].kind == CommandValue::kBoolean;
    const bool paused = asked ? call[3].boolean : !m_stream.paused();
    m_stream.setPaused(paused);
    if (m_stream.swfVersion() >= 12 || m_stream.dataGeneration())
        m_stream.notifyStatus(paused ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify", "status",
                              paused ? "Pausing" : "Unpausing");
    if (!paused) m_stream.wakeDecodeThread();
}

void FileStreamController::onClose() {
    stopDownload();
    m_stream.setDataGeneration(false);
}

void FileStreamController::deliverDueData() {
    NetStreamBuffer& buffer = m_stream.buffer();
    bool queueEmpty = false;
    // As many as a frame delivers of a stream's data messages.
    for (int count = 0; count < 17; ++count) {
        StreamMessagePtr message;
        {
            std::lock_guard guard(buffer.lock());
            const net::RtmpMessage* head = buffer.head(StreamQueue::kData);
            if (!head) {
                queueEmpty = true;
                break;
            }
            if (!m_stream.stopped() && mediaTimeAfter(head->timestamp, m_stream.streamTimeMs())) break;
            message = buffer.popHead(StreamQueue::kData);
        }
        const std::optional<std::string_view> body = StreamDataMessage::bodyOf(*message);
        if (body && StreamDataMessage::holdsPlayComplete(*body)) {
            if (!m_stream.stopped()) {
                m_stream.releaseMessage(std::exchange(m_heldComplete, std::move(message)));
                continue;
            }
            m_completionTold = true;
        }
        deliverData(std::move(message));
    }
    // Once the last picture has been shown and every data message before the end was
    // told: the file's own play status, or in content of version 12 and later the
    // completion the stream tells itself.
    if (!m_stream.stopped() || !queueEmpty || m_completionTold) return;
    m_completionTold = true;
    if (m_heldComplete)
        deliverData(std::move(m_heldComplete));
    else if (m_host && m_stream.swfVersion() >= 12)
        m_host->playComplete();
}

void FileStreamController::deliverData(StreamMessagePtr message) {
    if (const std::optional<std::string_view> body = StreamDataMessage::bodyOf(*message)) {
        const std::optional<std::string> name = StreamDataMessage::handlerName(*body);
        const bool forScript = !name || m_stream.takeDataMessageName(*name, *message);
        if (forScript && m_host) m_host->deliverData(*message);
    }
    m_stream.releaseMessage(std::move(message));
}

bool FileStreamController::frameStep() {
    if (m_stream.dataOnly()) {
        for (int count = 0; count < 17 && m_stream.deliverDataOnlyMessage(); ++count) {
        }
        if (m_source) {
            std::shared_ptr<ProgressiveFileSource> source = m_source;
            source->drainDataOnly();
        }
        return true;
    }
    deliverDueData();
    if (!m_source) return true;
    std::shared_ptr<ProgressiveFileSource> source = m_source;
    return source->dispatchPendingStatus();
}

}  // namespace coreplayer
