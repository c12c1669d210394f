#include "media/stream/NetStreamBuffer.h"

#include <algorithm>

#include "media/stream/MediaTime.h"
#include "media/stream/NetStreamCore.h"

namespace coreplayer {

bool NetStreamBuffer::repeatsOrPrecedesTail(const net::RtmpMessage& message, const MessageList& list) {
    if (list.empty()) return false;
    const net::RtmpMessage& tail = *list.back();
    return mediaTimeBefore(message.timestamp, tail.timestamp) ||
           (message.timestamp == tail.timestamp && message.payload == tail.payload);
}

NetStreamBuffer::~NetStreamBuffer() {
    releaseAll();
}

void NetStreamBuffer::releaseMessage(StreamMessagePtr message) {
    m_core.releaseMessage(std::move(message));
}

void NetStreamBuffer::noteBytesChanged() {
    uint64_t total = 0;
    {
        std::lock_guard guard(m_lock);
        for (uint64_t bytes : m_bytes) total += bytes;
    }
    // The room lock is a leaf: a waiter holding it never takes the buffer lock.
    std::lock_guard room(m_roomLock);
    m_totalBytes = total;
    m_room.notify_all();
}

bool NetStreamBuffer::push(StreamMessagePtr message, bool force) {
    std::lock_guard guard(m_lock);
    const net::RtmpMessage& m = *message;
    const uint32_t queue = streamQueueOf(m);
    if (!force) {
        if (!m_core.inBufferPause()) {
            if (m_bufferTimeMs == 0) {
                releaseMessage(std::move(message));
                return false;
            }
        } else if (!(m_resumeTime != kNone && m.timestamp == uint32_t(m_resumeTime) &&
                     m_core.serverStream() && m_bufferTimeMs != 0)) {
            releaseMessage(std::move(message));
            return false;
        }
    }
    if (m_skipAudio && isAudioMessage(m)) {
        const int64_t lastAudio = m_core.lastSubmittedAudio();
        if (lastAudio != kNone && mediaTimeBefore(m.timestamp, uint32_t(lastAudio)) &&
            !isAacSequenceHeader(m)) {
            releaseMessage(std::move(message));
            return false;
        }
        m_skipAudio = false;
    }
    if (m_core.inBufferSeekAvailable() && repeatsOrPrecedesTail(m, m_queues[queue])) {
        releaseMessage(std::move(message));
        return false;
    }
    if (!force && m_core.serverStream()) {
        if (isVideoMessage(m) && !(isVideoInfoFrame(m) && m.timestamp == 1)) {
            m_lastVideoTime = m.timestamp;
            m_resumeTime = m.timestamp;
        } else if (m_resumeTime == kNone) {
            m_lastVideoTime = m.timestamp;
        }
    }
    if (isAudioMessage(m)) {
        if (m_core.audioDisabled() ||
            (!m.payload.empty() && !m_core.soundFormatSupported(m.payload[0] & 0xF0))) {
            releaseMessage(std::move(message));
            return false;
        }
    } else if (isVideoMessage(m) && m_waitForKeyFrame && !m.payload.empty()) {
        if (isKeyFrame(m)) {
            m_waitForKeyFrame = false;
        } else if (!isVideoInfoFrame(m)) {
            releaseMessage(std::move(message));
            return false;
        }
    }
    m_bytes[queue] += m.payload.size();
    m_queues[queue].push_back(std::move(message));
    checkFull(m_queues[queue].back().get());
    noteBytesChanged();
    return true;
}

bool NetStreamBuffer::pushData(StreamMessagePtr message) {
    if (message->type != StreamMessageType::kData) {
        releaseMessage(std::move(message));
        return false;
    }
    std::lock_guard guard(m_lock);
    m_bytes[StreamQueue::kData] += message->payload.size();
    m_queues[StreamQueue::kData].push_back(std::move(message));
    noteBytesChanged();
    return true;
}

void NetStreamBuffer::waitForRoom() {
    std::unique_lock room(m_roomLock);
    m_room.wait(room, [&] { return m_stopWaiting || m_totalBytes <= kByteBound; });
}

void NetStreamBuffer::stopWaiting() {
    std::lock_guard room(m_roomLock);
    m_stopWaiting = true;
    m_room.notify_all();
}

const net::RtmpMessage* NetStreamBuffer::head(uint32_t queue) const {
    std::lock_guard guard(m_lock);
    return m_queues[queue].empty() ? nullptr : m_queues[queue].front().get();
}

StreamMessagePtr NetStreamBuffer::popHead(uint32_t queue) {
    StreamMessagePtr message;
    {
        std::lock_guard guard(m_lock);
        if (m_queues[queue].empty()) return nullptr;
        message = std::move(m_queues[queue].front());
        m_queues[queue].pop_front();
        m_bytes[queue] -= message->payload.size();
    }
    noteBytesChanged();
    return message;
}

void NetStreamBuffer::popAndRelease(uint32_t queue) {
    if (StreamMessagePtr message = popHead(queue)) releaseMessage(std::move(message));
}

uint64_t NetStreamBuffer::bytesQueued(uint32_t queue) const {
    std::lock_guard guard(m_lock);
    return m_bytes[queue];
}

double NetStreamBuffer::queueDuration(uint32_t queue) const {
    std::lock_guard guard(m_lock);
    const auto& list = m_queues[queue];
    auto first = list.begin();
    if (queue == StreamQueue::kVideo && first != list.end() && isVideoInfoFrame(**first) &&
        (*first)->timestamp == 1)
        ++first;
    if (first == list.end()) return 1.0;
    const int32_t span = mediaTimeDifference(list.back()->timestamp, (*first)->timestamp);
    return span <= 0 ? 1.0 : double(span);
}

bool NetStreamBuffer::empty() const {
    std::lock_guard guard(m_lock);
    return std::all_of(m_queues.begin(), m_queues.end(), [](const auto& list) { return list.empty(); });
}

uint32_t NetStreamBuffer::bufferLength(bool useClock) const {
    std::lock_guard guard(m_lock);
    bool anyQueued = false;
    uint32_t smallestHead = 0;
    uint32_t largestTail = 0;
    bool haveTail = false;
    for (const auto& list : m_queues) {
        if (list.empty()) continue;
        const uint32_t headTime = list.front()->timestamp;
        const uint32_t tailTime = list.back()->timestamp;
        if (!anyQueued || mediaTimeBefore(headTime, smallestHead)) smallestHead = headTime;
        if (!haveTail || mediaTimeAfter(tailTime, largestTail)) largestTail = tailTime;
        anyQueued = haveTail = true;
    }
    // Media already handed to the decoder and not yet reached is still buffered: with
    // every queue empty, the length runs from the position to the last submitted time.
    bool haveHead = anyQueued;
    if (useClock && !m_core.stopped()) {
        const int64_t position =
            m_core.resyncPending() ? m_core.resyncTime() : int64_t(m_core.streamTimeMs());
        if (position != kNone && (!haveHead || mediaTimeBefore(uint32_t(position), smallestHead))) {
            smallestHead = uint32_t(position);
            haveHead = true;
        }
        const int64_t submitted = std::max(m_core.lastSubmittedVideo(), m_core.lastSubmittedAudio());
        if (submitted != kNone && (!haveTail || mediaTimeAfter(uint32_t(submitted), largestTail))) {
            largestTail = uint32_t(submitted);
            haveTail = true;
        }
    }
    if (!haveHead || !haveTail) return 0;
    const int32_t length = mediaTimeDifference(largestTail, smallestHead);
    if (!anyQueued) return uint32_t(std::max(length, 0));
    return uint32_t(std::max(length, 1));
}

uint32_t NetStreamBuffer::lastQueuedTime() const {
    std::lock_guard guard(m_lock);
    uint32_t latest = 0;
    for (uint32_t queue : {StreamQueue::kAudio, StreamQueue::kVideo}) {
        if (!m_queues[queue].empty() && mediaTimeAfter(m_queues[queue].back()->timestamp, latest))
            latest = m_queues[queue].back()->timestamp;
    }
    return latest;
}

void NetStreamBuffer::releaseAll() {
    releaseBackBuffer();
    std::array<std::deque<StreamMessagePtr>, StreamQueue::kCount> taken;
    {
        std::lock_guard guard(m_lock);
        taken.swap(m_queues);
        m_bytes = {};
    }
    for (auto& list : taken) {
        for (auto& message : list) releaseMessage(std::move(message));
    }
    noteBytesChanged();
}

std::deque<StreamMessagePtr> NetStreamBuffer::takeQueue(uint32_t queue) {
    std::deque<StreamMessagePtr> taken;
    {
        std::lock_guard guard(m_lock);
        taken.swap(m_queues[queue]);
        m_bytes[queue] = 0;
    }
    noteBytesChanged();
    return taken;
}

bool NetStreamBuffer::isFull(const net::RtmpMessage* message) const {
    if (!m_buffering) return false;
    const uint32_t length = bufferLength(true);
    if (m_endOfData || length >= m_bufferTimeMs) return true;
    return message && isAudioMessage(*message) && message->payload.empty() && length >= kLiveFullMs &&
           !m_recordedStream;
}

void NetStreamBuffer::checkFull(const net::RtmpMessage* message) {
    std::lock_guard guard(m_lock);
    if (!m_buffering || !isFull(message)) return;
    m_buffering = false;
    m_fullTime = m_core.playerTimeMs();
}

void NetStreamBuffer::startBuffering() {
    std::lock_guard guard(m_lock);
    if (m_buffering || m_core.zeroBufferMode()) return;
    const uint32_t step = m_core.nextUnderrunStep();
    if (step > m_core.bufferTime()) m_core.setBufferTime(step);
    if (m_fullReported) m_emptyTime = m_core.playerTimeMs();
    if (!m_core.hasAudio()) {
        m_timeBaseSet = false;
        m_core.resyncAt(m_core.streamTimeMs());
    }
    m_buffering = true;
}

void NetStreamBuffer::latchSeekNotify(uint32_t ms) {
    std::lock_guard guard(m_lock);
    m_seekNotify = true;
    m_seekNotifyMs = ms;
    m_playStatus = true;
}

void NetStreamBuffer::latchStepNotify() {
    std::lock_guard guard(m_lock);
    m_stepNotify = true;
    m_playStatus = true;
}

void NetStreamBuffer::latchPauseNotify() {
    std::lock_guard guard(m_lock);
    m_pauseNotify = true;
}

void NetStreamBuffer::latchUnpauseNotify() {
    std::lock_guard guard(m_lock);
    m_unpauseNotify = true;
}

void NetStreamBuffer::latchPlayStatus(bool isStop) {
    std::lock_guard guard(m_lock);
    m_playStatus = true;
    m_playStatusIsStop = m_playStatusIsStop || isStop;
}

void NetStreamBuffer::setEndOfData() {
    std::lock_guard guard(m_lock);
    if (!m_endOfData) m_flushPending = true;
    m_endOfData = true;
}

std::vector<NetStreamBuffer::Status> NetStreamBuffer::takeLatchedStatus() {
    bool pause, unpause, seek, stepNotify, playStatus, isStop, flush;
    uint32_t seekMs;
    bool emptyFirst = false;
    bool sendEmpty = false;
    bool sendFull = false;
    {
        std::lock_guard guard(m_lock);
        m_lastPump = m_core.playerTimeMs();
        pause = std::exchange(m_pauseNotify, false);
        unpause = std::exchange(m_unpauseNotify, false);
        seek = std::exchange(m_seekNotify, false);
        seekMs = m_seekNotifyMs;
        stepNotify = std::exchange(m_stepNotify, false);
        playStatus = std::exchange(m_playStatus, false);
        isStop = std::exchange(m_playStatusIsStop, false);
        flush = std::exchange(m_flushPending, false);
        sendEmpty = m_emptyTime != kNone;
        sendFull = m_fullTime != kNone;
        emptyFirst = sendEmpty && sendFull && mediaTimeBefore(uint32_t(m_emptyTime), uint32_t(m_fullTime));
        if (sendFull) m_fullReported = true;
        m_emptyTime = m_fullTime = kNone;
    }
    if (playStatus && m_core.serverStream()) {
        m_core.setStreamBegun();
        m_core.setServerEnd(isStop);
    }
    std::vector<Status> out;
    if (pause) out.push_back({"NetStream.Pause.Notify", {}});
    if (unpause) out.push_back({"NetStream.Unpause.Notify", {}});
    if (seek)
        out.push_back(
            {"NetStream.Seek.Notify", "Seeking " + std::to_string(seekMs) + ";client-inBufferSeek"});
    if (stepNotify) out.push_back({"NetStream.Step.Notify", {}});
    if (playStatus) out.push_back({"NetStream.Play.Start", {}});
    const bool stopSent = playStatus && isStop;
    if (stopSent) out.push_back({"NetStream.Play.Stop", {}});
    if (emptyFirst) {
        out.push_back({"NetStream.Buffer.Empty", {}});
        out.push_back({"NetStream.Buffer.Full", {}});
    } else {
        if (sendFull) out.push_back({"NetStream.Buffer.Full", {}});
        if (sendEmpty) out.push_back({"NetStream.Buffer.Empty", {}});
    }
    if (flush || stopSent) out.push_back({"NetStream.Buffer.Flush", {}});
    return out;
}

void NetStreamBuffer::statusPump() {
    if (m_core.zeroBufferMode()) return;
    {
        std::lock_guard guard(m_lock);
        if (m_lastPump != kNone && m_core.playerTimeMs() - uint32_t(m_lastPump) < kPumpIntervalMs) return;
    }
    for (const Status& status : takeLatchedStatus())
        m_core.notifyStatus(status.code, "status", status.description);
}

void NetStreamBuffer::reset(bool flushPending, bool keepQueues) {
    {
        std::lock_guard guard(m_lock);
        m_skipAudio = false;
        m_timeBaseSet = false;
        if (keepQueues) {
            if (flushPending) {
                m_flushPending = true;
                return;
            }
            if (!m_buffering) {
                m_emptyTime = kNone;
                if (!m_core.paused()) m_fullTime = m_core.playerTimeMs();
                if (m_core.inBufferSeekAvailable() && m_core.paused()) m_flushPending = true;
            }
            return;
        }
        m_resumeTime = kNone;
        m_waitForKeyFrame = true;
        m_core.setInBufferPause(flushPending);
        m_emptyTime = m_fullTime = kNone;
        m_fullReported = false;
        m_buffering = true;
        m_endOfData = false;
        m_flushPending = false;
    }
    m_core.resyncAt(kNone);
    releaseAll();
}

void NetStreamBuffer::truncate(uint32_t timeMs, bool endSequence) {
    std::vector<StreamMessagePtr> dropped;
    {
        std::lock_guard guard(m_lock);
        m_skipAudio = true;
        for (uint32_t queue = 0; queue < StreamQueue::kCount; ++queue) {
            auto& list = m_queues[queue];
            auto first = std::find_if(list.begin(), list.end(), [&](const StreamMessagePtr& m) {
                return !mediaTimeBefore(m->timestamp, timeMs);
            });
            for (auto it = first; it != list.end(); ++it) {
                m_bytes[queue] -= (*it)->payload.size();
                dropped.push_back(std::move(*it));
            }
            list.erase(first, list.end());
        }
        auto& video = m_queues[StreamQueue::kVideo];
        if (endSequence && !video.empty() && isAvcVideoMessage(video.back().get())) {
            auto end = std::make_unique<net::RtmpMessage>(net::RtmpMessage::make(
                StreamMessageType::kVideo, video.back()->streamId, timeMs, {0x17, 0x02, 0, 0, 0, 0}));
            m_core.adoptMadeMessage(end.get());
            m_bytes[StreamQueue::kVideo] += end->payload.size();
            video.push_back(std::move(end));
        }
        m_resumeTime = kNone;
    }
    for (auto& message : dropped) releaseMessage(std::move(message));
    noteBytesChanged();
}

}  // namespace coreplayer
