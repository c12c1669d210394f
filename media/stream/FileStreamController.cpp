/*
 * Carries out a script's stream commands by one of three routes: a ProgressiveFileSource, the
 * platform's player behind a native view or a texture, or bytes that the script appends through
 * m_feeder. call sorts the commands; play ends the earlier route, chooses the new one and prepares
 * the stream through startPlaying. m_source, m_nativePlayback and the stream's data generation
 * flag tell which route is in force, and seek, pause and the native queries branch on them.
 * frameStep delivers due data messages and the completion, while onPlaybackStep passes on pending
 * events of native playback.
 */
#include "media/stream/FileStreamController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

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
    // sizeof counts the closing zero, so one is taken off and 11 characters are compared.
    constexpr size_t kLength = sizeof kPrefix - 1;
    // start stops at the size at the latest, so the subtraction cannot wrap, even for a URL of
    // nothing but white space.
    if (url.size() - start < kLength) return false;
    for (size_t i = 0; i < kLength; ++i)
        if (std::tolower(static_cast<unsigned char>(url[start + i])) != kPrefix[i]) return false;
    return true;
}

// Only the text is lowered, so the suffix must be given in lower case. Equal lengths fail too:
// "a.mp4" matches ".mp4", but ".mp4" alone does not.
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() <= suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
    return true;
}

}  // namespace

// The name's text before any query; something must come before the extension.
bool FileStreamController::playsNatively(const std::string& name) {
    // "a.mp4?x=1" is judged as "a.mp4", and "a?f=.mp4" as "a". Without a query, find gives npos
    // and the whole name is kept.
    const std::string_view text = std::string_view(name).substr(0, name.find('?'));
    if (endsWithNoCase(text, ".m3u8")) return true;
    for (std::string_view extension : {".mov", ".m4v", ".mp4", ".f4v", ".3gp", ".3g2", ".m4a"})
        if (endsWithNoCase(text, extension)) return true;
    return false;
}

FileStreamController::FileStreamController(NetStreamCore& stream, FileStreamHost* host)
    : m_stream(stream), m_host(host), m_feeder(stream, [this](uint32_t timeMs, uint64_t position) {
          // The feeder counts in ms and the host takes seconds: 1500 becomes 1.5. The lambda holds
          // `this`, so the feeder is tied to this one controller object.
          if (m_host) m_host->seekPoint(timeMs / 1000.0, position);
      }) {}

FileStreamController::~FileStreamController() {
    abandonNative();
    releaseSource();
}

// The stream is going (its script object may be finalized, its player gone): the
// platform's playback ends without a report and without entering the player.
void FileStreamController::abandonNative() {
    if (VideoTexturePlayer* player = texturePlayer()) player->stop(true);
    m_nativeView.reset();
    m_nativeMetaDataPending = false;
    m_nativePlayback = false;
}

void FileStreamController::stopDownload() {
    if (m_host) m_host->cancelDownloads();
    releaseSource();
}

void FileStreamController::releaseSource() {
    // A held completion belongs to the file being dropped; left in place, it would be told at the
    // end of the next one.
    m_stream.releaseMessage(std::move(m_heldComplete));
    if (!m_source) return;
    // An explicit release, because frameStep or play may still hold a shared pointer and keep the
    // object alive after the reset.
    m_source->release();
    m_source.reset();
}

// The command's name is at index 1 and its arguments begin at index 3; a shorter call or an
// unknown name does nothing.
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
    // Rebuilt in the layout that play reads, with the stream name at index 3.
    StreamCall played = {call[0], CommandValue::of(std::string("play")), CommandValue::undefined(),
                         *streamName};
    // `start` is in seconds here and goes on in ms, so 2.5 becomes 2500; play itself only asks
    // whether the number is 0.
    if (const CommandValue* start = call[3].member("start"); start && start->isNumber())
        played.push_back(CommandValue::of(start->number * 1000));
    play(played);
}

void FileStreamController::startPlaying() {
    m_completionTold = false;
    // Worked out before the play state changes and set again after it, never below the adaptive
    // step.
    const uint32_t bufferTime = std::max(m_stream.bufferTime(), m_stream.adaptiveBufferStep());
    m_stream.setPlayState(NetStreamCore::kPlaying);
    m_stream.setBufferTime(bufferTime);
    {
        // One lock over both calls, so no other holder of it sees the reset buffer without its
        // recorded mark.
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
    if (m_nativeView) m_nativeView->stop();
    if (VideoTexturePlayer* player = texturePlayer()) player->stop(false);
    m_stream.beginPlay({});
    m_stream.setDataGeneration(true);
    startPlaying();
    // Comes after startPlaying: restart queues an end-of-audio marker, which belongs behind the
    // buffer's reset.
    m_feeder.restart();
    m_stream.setPaused(false);
}

void FileStreamController::appendBytes(const uint8_t* bytes, size_t length) {
    if (!m_stream.dataGeneration()) return;
    m_feeder.appendBytes(bytes, length);
}

// False when nothing was done: the stream is not fed by its script, or the action is not one of
// the three, matched by exact case.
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

// True once a file or native play is under way, the native one perhaps still awaiting its policy
// check. False covers a play of null as well as a call that was turned away.
bool FileStreamController::play(const StreamCall& call) {
    if (call.size() < 4) return false;
    // Below version 10 a null name falls through to the string test and returns before the present
    // playback is touched.
    if (call[3].kind == CommandValue::kNull && m_stream.swfVersion() >= 10) {
        playData();
        return false;
    }
    if (!call[3].isString()) return false;
    // Only a number 0 at index 4 makes this false; a missing value or one of another kind counts
    // as a start. It matters only to requestDownload.
    const bool start = !(call.size() >= 5 && call[4].isNumber() && call[4].number == 0);
    stopDownload();
    m_stream.beginPlay(call[3].text);
    m_stream.setDataGeneration(false);
    if (m_nativeView) m_nativeView->stop();
    if (VideoTexturePlayer* player = texturePlayer()) player->stop(false);
    // Without a stage video or texture the choice stays as it was.
    if (m_stream.stageVideoViewer() || m_stream.textureViewer())
        m_nativePlayback = playsNatively(call[3].text);

    // The local pointer keeps the new source alive through the host calls below, whatever becomes
    // of m_source meanwhile.
    std::shared_ptr<ProgressiveFileSource> source;
    if (!m_nativePlayback) {
        // The lambda copies the host pointer and does not hold the controller, since a shared
        // source can live on after m_source is reset. The host must outlive the source's use of
        // it.
        source = std::make_shared<ProgressiveFileSource>(
            m_stream, m_stream.swfVersion(), m_stream.objectEncoding() >= 3, [host = m_host] {
                return host ? host->makeTemporaryStream() : std::unique_ptr<MediaByteStream>();
            });
        m_source = source;
    }
    startPlaying();

    const std::string url = m_host ? m_host->resolveUrl(call[3].text) : call[3].text;
    // Both tests look at the resolved URL, not the name the script gave, and come before the
    // stream is given its play name.
    if (isScriptFunctionUrl(url)) return false;
    if (m_host && !m_host->allowUrl(url)) return false;
    m_stream.setPlayName(url);
    if (m_nativePlayback) {
        // The platform's player resolves application URLs itself; a local file needs no
        // policy file, and a check answered after a newer play has nothing to start.
        if (m_host && m_host->localPath(url).empty()) {
            m_host->afterPolicyCheck(url, [this, url] {
                if (m_nativePlayback) playNative(url, false);
            });
        } else {
            playNative(url, false);
        }
        return true;
    }
    // The source plays the player's replacement of the URL when it has one.
    std::string played = url;
    if (m_host)
        if (std::optional<std::string> mapped = m_host->mapMediaUrl(url)) played = std::move(*mapped);
    // An empty path means that the URL is not a local file, and the bytes are then asked for
    // through requestDownload. Without a host the URL itself serves as the path.
    const std::string path = m_host ? m_host->localPath(played) : played;
    source->open(played, path);
    if (m_host) source->setSecurityContext(m_host->mediaContext(played));
    if (path.empty() && m_host) m_host->requestDownload(played, start);
    m_stream.setPaused(false);
    return true;
}

void FileStreamController::seek(const StreamCall& call) {
    if (call.size() < 4 || !call[3].isNumber() || m_stream.playState() != NetStreamCore::kPlaying) return;
    // In ms, rounded to a whole number. A NaN stays a NaN here and fails each `>= 0` below, so it
    // never reaches a cast to an integer.
    const double requested = std::nearbyint(call[3].number);
    if (!m_source && !m_stream.dataGeneration() && m_nativePlayback) {
        if (requested >= 0) {
            // Converting a double beyond the integer's range is undefined, so large targets are
            // cut to the greatest int32_t first.
            const int32_t target = requested >= 2147483647.0 ? 2147483647 : int32_t(requested);
            if (m_nativeView)
                m_nativeView->seek(target);
            else if (VideoTexturePlayer* player = texturePlayer())
                player->seek(target);
            m_stream.notifySeekStart(uint32_t(target));
        }
        return;
    }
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
        // Reached for a negative target as well: that one skips the stream's seek but still ends
        // the feeder and gets the notice.
        m_feeder.setEnded();
        char seconds[32];
        // The notice carries the request unrounded and in seconds: 1500 is printed as 1.5. With 15
        // digits, sign and exponent the text fits the 32 characters.
        std::snprintf(seconds, sizeof seconds, "%.15g", call[3].number / 1000.0);
        m_stream.notifyStatus("NetStream.Seek.Notify", "status", {}, seconds);
        return;
    }
    // m_pendingSeeks counts the file seeks since the last onPlaybackStep, which sets it back to 0.
    // At the limit, further seeks fail until that step; written as `!(>= 0)`, the test catches NaN
    // too.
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
    // Woken last, when the new target has been requested and the data feeder started.
    m_source->wake();
}

void FileStreamController::pause(const StreamCall& call) {
    if (m_stream.playState() != NetStreamCore::kPlaying) return;
    const bool asked = call.size() >= 4 && call[3].kind == CommandValue::kBoolean;
    // Without a boolean argument the call toggles the present state.
    const bool paused = asked ? call[3].boolean : !m_stream.paused();
    m_stream.setPaused(paused);
    // The notice goes out for native playback that has a view or a texture, for script-fed
    // streams, and for any stream from version 12 on; older content playing a file gets none here.
    const bool nativeShown = m_nativePlayback && (m_nativeView || m_stream.textureViewer());
    if (m_stream.swfVersion() >= 12 || nativeShown || m_stream.dataGeneration())
        m_stream.notifyStatus(paused ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify", "status",
                              paused ? "Pausing" : "Unpausing");
    if (m_nativePlayback) {
        if (m_nativeView) m_nativeView->pause(paused);
        if (VideoTexturePlayer* player = texturePlayer()) player->pause(paused);
    }
    if (!paused) m_stream.wakeDecodeThread();
}

// Either way of ending native playback drops the view, so a later native play has to create a new
// one.
void FileStreamController::onClose() {
    if (m_stream.destroying())
        abandonNative();
    else
        stopNative(true);
    stopDownload();
    m_stream.setDataGeneration(false);
}

// Looked up at each use and not stored, since the stream's viewer may change between calls. Null
// is a normal answer that callers test for.
VideoTexturePlayer* FileStreamController::texturePlayer() {
    StreamViewer* viewer = m_stream.textureViewer();
    return viewer ? viewer->texturePlayer() : nullptr;
}

// A texture goes before a stage video. If the texture has no player, the stage video is not tried
// and false comes back with m_nativePlayback already set.
bool FileStreamController::playNative(const std::string& url, bool stopDownloadFirst) {
    if (StreamViewer* texture = m_stream.textureViewer()) {
        m_nativePlayback = true;
        if (stopDownloadFirst) stopDownload();
        VideoTexturePlayer* player = texture->texturePlayer();
        if (!player) return false;
        player->active = true;
        return player->play(url, m_stream);
    }
    StreamViewer* stageVideo = m_stream.stageVideoViewer();
    if (!stageVideo) return false;
    m_nativePlayback = true;
    if (stopDownloadFirst) stopDownload();
    // A view kept from an earlier play is used again; stopNative drops it only when told to
    // destroy.
    if (!m_nativeView) m_nativeView = stageVideo->createNativePlayback(m_stream);
    if (!m_nativeView) return false;
    m_nativeView->play(url);
    return true;
}

// A view of another stage video than the one showing the stream now still goes here:
// a stream has one view from its first native play until it closes.
void FileStreamController::stopNative(bool destroy) {
    if (VideoTexturePlayer* player = texturePlayer()) player->stop(destroy);
    if (m_nativeView) {
        m_nativeView->stop();
        if (destroy) m_nativeView.reset();
    }
    // Cleared so that the next onPlaybackStep does not report the size and duration of a playback
    // that has ended.
    m_nativeMetaDataPending = false;
    m_nativePlayback = false;
}

void FileStreamController::onPlaybackStep() {
    m_pendingSeeks = 0;
    // exchange clears each flag before its call, so an event raised during the call stays for the
    // next step. A texture's start is told before its frame when both are pending.
    if (std::exchange(m_nativeMetaDataPending, false)) sendNativeMetaData();
    if (std::exchange(m_textureStarted, false))
        if (StreamViewer* texture = m_stream.textureViewer()) texture->nativeTextureStarted();
    if (std::exchange(m_textureFramePending, false))
        if (StreamViewer* texture = m_stream.textureViewer()) texture->nativeTextureFrame();
}

// The texture's player answers over the view when both exist.
void FileStreamController::sendNativeMetaData() {
    VideoTexturePlayer* player = texturePlayer();
    if (!m_host || (!m_nativeView && !player)) return;
    double duration = 0;
    int32_t width = 0, height = 0;
    if (m_nativeView) {
        duration = m_nativeView->duration();
        width = m_nativeView->videoWidth();
        height = m_nativeView->videoHeight();
    }
    if (player) {
        duration = player->duration();
        width = player->videoWidth();
        height = player->videoHeight();
    }
    m_host->nativeMetaData(duration, width, height);
}

// Empty when a file source exists, playback is not native or there is no player to ask. The view
// answers before the texture's player here, the reverse of sendNativeMetaData.
std::optional<double> FileStreamController::nativeTime() {
    if (m_source || !m_nativePlayback) return std::nullopt;
    if (m_nativeView) return m_nativeView->time();
    if (VideoTexturePlayer* player = texturePlayer()) return player->time();
    return std::nullopt;
}

// Same conditions and order as nativeTime.
std::optional<int64_t> FileStreamController::nativeBytesTotal() {
    if (m_source || !m_nativePlayback) return std::nullopt;
    if (m_nativeView) return m_nativeView->bytesTotal();
    if (VideoTexturePlayer* player = texturePlayer()) return player->bytesTotal();
    return std::nullopt;
}

void FileStreamController::deliverDueData() {
    NetStreamBuffer& buffer = m_stream.buffer();
    // Becomes true only when no data message is left. Leaving the loop by its count or at a
    // message not yet due keeps it false, and the completion waits for a later step.
    bool queueEmpty = false;
    // As many as a frame delivers of a stream's data messages.
    for (int count = 0; count < 17; ++count) {
        StreamMessagePtr message;
        {
            // Held from the look at the head to its removal, so that the message tested is the one
            // taken, and let go before delivery enters the host.
            std::lock_guard guard(buffer.lock());
            const net::RtmpMessage* head = buffer.head(StreamQueue::kData);
            if (!head) {
                queueEmpty = true;
                break;
            }
            // At stream time 3000 a message stamped 3200 stays queued. Once the stream has
            // stopped, the rest goes out without regard to time.
            if (!m_stream.stopped() && mediaTimeAfter(head->timestamp, m_stream.streamTimeMs())) break;
            message = buffer.popHead(StreamQueue::kData);
        }
        const std::optional<std::string_view> body = StreamDataMessage::bodyOf(*message);
        if (body && StreamDataMessage::holdsPlayComplete(*body)) {
            if (!m_stream.stopped()) {
                // A completion met before the stop is put aside until the last picture has been
                // shown. A second one takes its place, and the earlier one is released.
                m_stream.releaseMessage(std::exchange(m_heldComplete, std::move(message)));
                continue;
            }
            // The file's own completion goes out in its turn here, and the mark keeps the end of
            // this method from telling another.
            m_completionTold = true;
        }
        deliverData(std::move(message));
    }
    // Once the last picture has been shown and every data message before the end was
    // told: the file's own play status, or in content of version 12 and later the
    // completion the stream tells itself.
    if (!m_stream.stopped() || !queueEmpty || m_completionTold) return;
    // Set before the calls below: a play or seek made from inside them clears the flag, and
    // setting it afterwards would undo that.
    m_completionTold = true;
    if (m_heldComplete)
        deliverData(std::move(m_heldComplete));
    else if (m_host && m_stream.swfVersion() >= 12)
        m_host->playComplete();
}

void FileStreamController::deliverData(StreamMessagePtr message) {
    if (const std::optional<std::string_view> body = StreamDataMessage::bodyOf(*message)) {
        const std::optional<std::string> name = StreamDataMessage::handlerName(*body);
        // A message without a handler name goes straight to the host; a named one goes there only
        // if takeDataMessageName says so.
        const bool forScript = !name || m_stream.takeDataMessageName(*name, *message);
        if (forScript && m_host) m_host->deliverData(*message);
    }
    // Released on each path, also when there was no body to deliver.
    m_stream.releaseMessage(std::move(message));
}

bool FileStreamController::frameStep() {
    if (m_stream.dataOnly()) {
        // At most 17 messages a step, the same bound as in deliverDueData.
        for (int count = 0; count < 17 && m_stream.deliverDataOnlyMessage(); ++count) {
        }
        if (m_source) {
            std::shared_ptr<ProgressiveFileSource> source = m_source;
            source->drainDataOnly();
        }
        return true;
    }
    deliverDueData();
    // Tested after the delivery, because script reached through the host may have closed the
    // stream or begun another play.
    if (!m_source) return true;
    // This copy keeps the source alive if a status it sends leads to a play or close that resets
    // m_source.
    std::shared_ptr<ProgressiveFileSource> source = m_source;
    return source->dispatchPendingStatus();
}

}  // namespace coreplayer
