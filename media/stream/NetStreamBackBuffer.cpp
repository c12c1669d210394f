// The play buffer's back buffer: what was handed on, kept for seeks and steps within the
// buffered data. Every function here runs under the buffer lock.

#include <algorithm>

#include "media/stream/MediaTime.h"
#include "media/stream/NetStreamBuffer.h"
#include "media/stream/NetStreamCore.h"

namespace coreplayer {

namespace {

// A key frame that pictures can be decoded from: not an H.264 sequence header or end.
bool isDecodableKeyFrame(const net::RtmpMessage& message) {
    return isKeyFrame(message) && !isAvcSequenceHeader(&message) && !isAvcEndOfSequence(&message);
}

}  // namespace

void NetStreamBuffer::recountBytes(uint32_t queue) {
    uint64_t bytes = 0;
    for (const StreamMessagePtr& message : m_queues[queue]) bytes += message->payload.size();
    m_bytes[queue] = bytes;
}

void NetStreamBuffer::releaseBackBuffer() {
    std::vector<StreamMessagePtr> released;
    {
        std::lock_guard guard(m_lock);
        for (MessageList& list : m_back) {
            for (StreamMessagePtr& message : list) released.push_back(std::move(message));
            list.clear();
        }
        if (m_heldBackKeyFrame) released.push_back(std::move(m_heldBackKeyFrame));
        if (m_heldMetaData) released.push_back(std::move(m_heldMetaData));
        m_seekTarget = kNone;
    }
    for (StreamMessagePtr& message : released) releaseMessage(std::move(message));
}

uint32_t NetStreamBuffer::playPosition() const {
    if (m_core.resyncPending() && m_core.resyncTime() != kNone) return uint32_t(m_core.resyncTime());
    return m_core.streamTimeMs();
}

// What the back buffer never keeps: seek-sequence commands, the repeats and time markers a
// local seek inserted, anything out of order, and what stands at a pending seek's target
// (the re-stamped copies there) unless H.264 pictures are at stake. A picture of the other
// codecs at the target is the frame sought, and stays.
bool NetStreamBuffer::keepsInBackBuffer(const net::RtmpMessage& message, uint32_t queue) const {
    if (isVideoInfoFrame(message) && (message.payload[1] == 2 || message.payload[1] == 3)) return false;
    if (m_core.preSeekStamp(&message).recorded() &&
        (isAvcSequenceHeader(&message) || queue == StreamQueue::kData ||
         (isAudioMessage(message) && message.payload.empty())))
        return false;
    if (repeatsOrPrecedesTail(message, m_back[queue])) return false;
    const bool otherCodecPicture = isVideoMessage(message) && !message.payload.empty() &&
                                   !isAvcVideoMessage(&message) && !isVideoInfoFrame(message);
    if (!otherCodecPicture && m_core.seekPending() && m_seekTarget != kNone &&
        message.timestamp == uint32_t(m_seekTarget)) {
        const MessageList& forward = m_queues[queue];
        const net::RtmpMessage* next =
            forward.size() >= 2 && forward.front().get() == &message ? forward[1].get() : nullptr;
        if (!isAvcPicture(&message) && !isAvcPicture(next)) return false;
    }
    return true;
}

void NetStreamBuffer::addToBackBuffer(const net::RtmpMessage& message) {
    std::lock_guard guard(m_lock);
    const uint32_t queue = streamQueueOf(message);
    if (!keepsInBackBuffer(message, queue)) return;
    const PreSeekStamp stamp = m_core.preSeekStamp(&message);
    auto copy = std::make_unique<net::RtmpMessage>(net::RtmpMessage::make(
        message.type, message.streamId, stamp.recorded() ? uint32_t(stamp.timestamp) : message.timestamp,
        message.payload));
    copy->length = message.length;
    if (stamp.hasCompositionOffset) setCompositionOffset(*copy, stamp.compositionOffset);
    MessageList& list = m_back[queue];
    if (repeatsOrPrecedesTail(*copy, list)) return;
    m_core.adoptMadeMessage(copy.get());
    const bool keyFrame = isDecodableKeyFrame(*copy);
    list.push_back(std::move(copy));

    const uint32_t position = playPosition();
    const uint32_t reference = mediaTimeBefore(message.timestamp, position) ? message.timestamp : position;
    if (queue == StreamQueue::kVideo) trimBackVideo(reference, keyFrame);
    trimBackAudio(reference);
    trimBackData(reference);
}

// The video list keeps backBufferTime before `referenceMs` and starts at a key frame: the
// first key frame within that time, or, when the list spans more than that and has none
// within it, the newest key frame. The last configuration cut off is held for a seek to
// the first kept key frame.
void NetStreamBuffer::trimBackVideo(uint32_t referenceMs, bool newKeyFrame) {
    MessageList& video = m_back[StreamQueue::kVideo];
    const int32_t window = int32_t(std::min<uint32_t>(m_core.backBufferTime(), INT32_MAX));
    const bool spansTooMuch =
        !video.empty() && mediaTimeDifference(referenceMs, video.front()->timestamp) > window;
    if (!spansTooMuch && !newKeyFrame) return;
    constexpr size_t kNoIndex = SIZE_MAX;
    size_t firstWithin = kNoIndex, newest = kNoIndex;
    for (size_t index = 0; index < video.size(); ++index) {
        if (!isDecodableKeyFrame(*video[index])) continue;
        newest = index;
        if (firstWithin == kNoIndex && mediaTimeDifference(referenceMs, video[index]->timestamp) <= window)
            firstWithin = index;
    }
    const size_t cut = firstWithin != kNoIndex ? firstWithin : spansTooMuch ? newest : kNoIndex;
    if (cut == kNoIndex || cut == 0) return;
    for (size_t index = 0; index < cut; ++index) {
        if (isAvcSequenceHeader(video[index].get())) {
            if (m_heldBackKeyFrame) releaseMessage(std::move(m_heldBackKeyFrame));
            m_heldBackKeyFrame = std::move(video[index]);
        } else {
            releaseMessage(std::move(video[index]));
        }
    }
    video.erase(video.begin(), video.begin() + ptrdiff_t(cut));
}

// Audio and data keep what the first kept video frame needs, or without video one
// message more than backBufferTime: the number of messages that go from the front.
size_t NetStreamBuffer::trimmableFront(uint32_t queue, uint32_t referenceMs) const {
    const MessageList& list = m_back[queue];
    const MessageList& video = m_back[StreamQueue::kVideo];
    const int32_t window = int32_t(std::min<uint32_t>(m_core.backBufferTime(), INT32_MAX));
    size_t drop = 0;
    if (!video.empty()) {
        while (drop < list.size() && mediaTimeBefore(list[drop]->timestamp, video.front()->timestamp)) ++drop;
    } else {
        while (drop + 1 < list.size() && mediaTimeDifference(referenceMs, list[drop + 1]->timestamp) > window)
            ++drop;
    }
    return drop;
}

// An AAC configuration cut off goes back in front, at the new head's time, so that the
// kept audio can still be decoded.
void NetStreamBuffer::trimBackAudio(uint32_t referenceMs) {
    MessageList& audio = m_back[StreamQueue::kAudio];
    const size_t drop = trimmableFront(StreamQueue::kAudio, referenceMs);
    if (drop == 0) return;
    StreamMessagePtr configuration;
    for (size_t index = 0; index < drop; ++index) {
        if (isAacSequenceHeader(*audio[index])) {
            if (configuration) releaseMessage(std::move(configuration));
            configuration = std::move(audio[index]);
        } else {
            releaseMessage(std::move(audio[index]));
        }
    }
    audio.erase(audio.begin(), audio.begin() + ptrdiff_t(drop));
    if (configuration) {
        if (!audio.empty()) configuration->timestamp = audio.front()->timestamp;
        audio.push_front(std::move(configuration));
    }
}

// The newest "onMetaData" cut off is held for a seek.
void NetStreamBuffer::trimBackData(uint32_t referenceMs) {
    MessageList& data = m_back[StreamQueue::kData];
    const size_t drop = trimmableFront(StreamQueue::kData, referenceMs);
    for (size_t index = 0; index < drop; ++index) {
        if (isMetaDataMessage(*data[index])) {
            if (m_heldMetaData) releaseMessage(std::move(m_heldMetaData));
            m_heldMetaData = std::move(data[index]);
        } else {
            releaseMessage(std::move(data[index]));
        }
    }
    data.erase(data.begin(), data.begin() + ptrdiff_t(drop));
}

StreamMessagePtr NetStreamBuffer::restampedCopy(const net::RtmpMessage& original, uint32_t timestampMs) {
    const PreSeekStamp originalStamp = m_core.preSeekStamp(&original);
    PreSeekStamp stamp;
    stamp.timestamp = originalStamp.recorded() ? originalStamp.timestamp : original.timestamp;
    if (isAvcVideoMessage(&original) && original.payload.size() >= 5) {
        stamp.hasCompositionOffset = true;
        stamp.compositionOffset = originalStamp.hasCompositionOffset ? originalStamp.compositionOffset
                                                                     : compositionOffset(original);
    }
    auto copy = std::make_unique<net::RtmpMessage>(
        net::RtmpMessage::make(original.type, original.streamId, timestampMs, original.payload));
    copy->length = original.length;
    m_core.adoptMadeMessage(copy.get(), stamp);
    return copy;
}

NetStreamBuffer::MessageList NetStreamBuffer::joinBackBuffer(uint32_t queue) {
    MessageList joined = std::move(m_back[queue]);
    m_back[queue].clear();
    for (StreamMessagePtr& message : m_queues[queue]) joined.push_back(std::move(message));
    m_queues[queue].clear();
    return joined;
}

void NetStreamBuffer::splitJoined(uint32_t queue, MessageList& joined, size_t cut) {
    for (size_t index = 0; index < joined.size(); ++index)
        (index < cut ? m_back[queue] : m_queues[queue]).push_back(std::move(joined[index]));
    joined.clear();
    recountBytes(queue);
}

bool NetStreamBuffer::seekTo(uint32_t targetMs) {
    {
        std::lock_guard guard(m_lock);
        auto covers = [&](uint32_t queue) {
            const MessageList& back = m_back[queue];
            const MessageList& forward = m_queues[queue];
            const net::RtmpMessage* earliest = !back.empty()      ? back.front().get()
                                               : !forward.empty() ? forward.front().get()
                                                                  : nullptr;
            const net::RtmpMessage* newest = !forward.empty() ? forward.back().get()
                                             : !back.empty()  ? back.back().get()
                                                              : nullptr;
            return earliest && !mediaTimeBefore(targetMs, earliest->timestamp) &&
                   !mediaTimeAfter(targetMs, newest->timestamp);
        };
        if (!covers(StreamQueue::kVideo) && !covers(StreamQueue::kAudio)) return false;
        m_seekTarget = targetMs;
        seekVideo(targetMs);
        m_core.setStreamTime(targetMs / 1000.0);
        seekAudio(targetMs);
        seekData(targetMs);
    }
    noteBytesChanged();
    return true;
}

// The queue restarts at the key frame at or before the target (else at the first frame
// after it), behind the configuration it needs; video info frames on the way go.
void NetStreamBuffer::seekVideo(uint32_t targetMs) {
    constexpr ptrdiff_t kNoIndex = -1;
    MessageList joined = joinBackBuffer(StreamQueue::kVideo);
    ptrdiff_t configuration = kNoIndex, keyFrame = kNoIndex, keyFrameConfiguration = kNoIndex;
    size_t index = 0;
    while (index < joined.size()) {
        const net::RtmpMessage& message = *joined[index];
        if (mediaTimeAfter(presentationTime(message), targetMs)) break;
        if (isVideoInfoFrame(message)) {
            releaseMessage(std::move(joined[index]));
            joined.erase(joined.begin() + ptrdiff_t(index));
            continue;
        }
        if (isAvcSequenceHeader(&message)) {
            configuration = ptrdiff_t(index);
        } else if (isDecodableKeyFrame(message)) {
            keyFrame = ptrdiff_t(index);
            keyFrameConfiguration = configuration;
        }
        ++index;
    }
    size_t start;
    if (keyFrame != kNoIndex) {
        start = size_t(keyFrame);
        configuration = keyFrameConfiguration;
    } else if (index < joined.size()) {
        start = index;
    } else {
        splitJoined(StreamQueue::kVideo, joined, joined.size());
        return;
    }
    size_t cut = start;
    if (configuration != kNoIndex && size_t(configuration) + 1 == start) {
        // The configuration already stands in front of the start: the queue begins with it.
        cut = size_t(configuration);
    } else {
        const net::RtmpMessage* source =
            configuration != kNoIndex ? joined[size_t(configuration)].get() : m_heldBackKeyFrame.get();
        if (source) {
            StreamMessagePtr copy = restampedCopy(*source, joined[start]->timestamp);
            setCompositionOffset(*copy, 0);
            joined.insert(joined.begin() + ptrdiff_t(start), std::move(copy));
        }
    }
    splitJoined(StreamQueue::kVideo, joined, cut);
}

// Audio restarts at the first message at or after the target, behind a copy of the AAC
// configuration met before it and an empty message at the target that restarts the clock.
void NetStreamBuffer::seekAudio(uint32_t targetMs) {
    MessageList joined = joinBackBuffer(StreamQueue::kAudio);
    const uint32_t streamId = !joined.empty() ? joined.front()->streamId : m_core.streamId();
    const net::RtmpMessage* configuration = nullptr;
    size_t index = 0;
    for (; index < joined.size() && mediaTimeBefore(joined[index]->timestamp, targetMs); ++index) {
        if (isAacSequenceHeader(*joined[index])) configuration = joined[index].get();
    }
    if (configuration) {
        auto copy = std::make_unique<net::RtmpMessage>(net::RtmpMessage::make(
            configuration->type, configuration->streamId, targetMs, configuration->payload));
        m_core.adoptMadeMessage(copy.get());
        joined.insert(joined.begin() + ptrdiff_t(index), std::move(copy));
    }
    splitJoined(StreamQueue::kAudio, joined, index);
    if (!m_core.hasAudio()) return;
    auto marker = std::make_unique<net::RtmpMessage>(
        net::RtmpMessage::make(StreamMessageType::kAudio, streamId, targetMs, {}));
    PreSeekStamp stamp;
    stamp.timestamp = targetMs;
    m_core.adoptMadeMessage(marker.get(), stamp);
    m_queues[StreamQueue::kAudio].push_front(std::move(marker));
}

// Data restarts at the target behind a copy of the stream's metadata; without any
// metadata the joined messages stay queued as they are.
void NetStreamBuffer::seekData(uint32_t targetMs) {
    MessageList joined = joinBackBuffer(StreamQueue::kData);
    const net::RtmpMessage* metaData = nullptr;
    size_t index = 0;
    for (; index < joined.size() && mediaTimeBefore(joined[index]->timestamp, targetMs); ++index) {
        if (isMetaDataMessage(*joined[index])) metaData = joined[index].get();
    }
    if (!metaData) metaData = m_heldMetaData.get();
    if (!metaData) {
        splitJoined(StreamQueue::kData, joined, 0);
        return;
    }
    joined.insert(joined.begin() + ptrdiff_t(index), restampedCopy(*metaData, targetMs));
    splitJoined(StreamQueue::kData, joined, index);
}

double NetStreamBuffer::backBufferLength() const {
    std::lock_guard guard(m_lock);
    bool any = false;
    uint32_t earliest = 0, latest = 0;
    for (uint32_t queue : {StreamQueue::kAudio, StreamQueue::kVideo}) {
        const MessageList& list = m_back[queue];
        if (list.empty()) continue;
        if (!any || mediaTimeBefore(list.front()->timestamp, earliest)) earliest = list.front()->timestamp;
        if (!any || mediaTimeAfter(list.back()->timestamp, latest)) latest = list.back()->timestamp;
        any = true;
    }
    if (!any) return 0.0;
    const uint32_t position = playPosition();
    if (mediaTimeAfter(position, latest)) latest = position;
    const int32_t span = mediaTimeDifference(latest, earliest);
    return span <= 0 ? 1.0 : double(span);
}

size_t NetStreamBuffer::backBufferCount() const {
    std::lock_guard guard(m_lock);
    size_t largest = 0;
    for (const MessageList& list : m_back) largest = std::max(largest, list.size());
    return largest;
}

int64_t NetStreamBuffer::backBufferFrontTime() const {
    std::lock_guard guard(m_lock);
    if (!m_core.inBufferSeekAvailable()) return kNone;
    for (uint32_t queue : {StreamQueue::kVideo, StreamQueue::kAudio}) {
        if (!m_back[queue].empty()) return m_back[queue].front()->timestamp;
    }
    return kNone;
}

const net::RtmpMessage* NetStreamBuffer::heldBackBufferMessage() const {
    std::lock_guard guard(m_lock);
    return m_heldBackKeyFrame ? m_heldBackKeyFrame.get() : m_heldMetaData.get();
}

// The back buffer and the queue after it are one sequence of frames. The search starts
// at the newest kept frame shown at or before the last one shown, backs up five frames
// (pictures may be stored out of presentation order), walks the long steps one message at
// a time and counts the last few off the next ten presentation times in order.
int64_t NetStreamBuffer::stepTarget(int32_t frames) const {
    std::lock_guard guard(m_lock);
    if (frames == 0) return kNone;
    const uint32_t reference = m_core.stepReferenceMs();
    // Before the codecs are known, the stream has video when video was handed on.
    const bool video = m_core.hasVideo() || (!m_core.hasAudio() && !m_back[StreamQueue::kVideo].empty());
    const uint32_t queue = video ? StreamQueue::kVideo : StreamQueue::kAudio;
    const MessageList& back = m_back[queue];
    const MessageList& forward = m_queues[queue];
    const ptrdiff_t total = ptrdiff_t(back.size() + forward.size());
    auto at = [&](ptrdiff_t index) -> const net::RtmpMessage& {
        return size_t(index) < back.size() ? *back[size_t(index)] : *forward[size_t(index) - back.size()];
    };
    ptrdiff_t current = -1;
    for (size_t index = back.size(); index-- > 0;) {
        if (!mediaTimeAfter(presentationTime(*back[index]), reference)) {
            current = ptrdiff_t(index);
            break;
        }
    }
    if (current < 0) return kNone;
    const ptrdiff_t direction = frames > 0 ? 1 : -1;
    for (int backUp = 0; backUp < 5 && current - direction >= 0 && current - direction < total; ++backUp)
        current -= direction;
    auto countsAsStep = [&](const net::RtmpMessage& message) {
        if (isAvcSequenceHeader(&message) || isAvcEndOfSequence(&message)) return false;
        const uint32_t time = presentationTime(message);
        return direction > 0 ? mediaTimeAfter(time, reference) : mediaTimeBefore(time, reference);
    };
    uint64_t remaining = frames > 0 ? uint64_t(frames) : uint64_t(-int64_t(frames));
    while (remaining >= 6) {
        if (countsAsStep(at(current))) --remaining;
        current += direction;
        if (current < 0 || current >= total) return kNone;
    }
    std::vector<uint32_t> times;
    for (ptrdiff_t index = current; index >= 0 && index < total && times.size() < 10; index += direction) {
        if (countsAsStep(at(index))) times.push_back(presentationTime(at(index)));
    }
    std::sort(times.begin(), times.end(), [&](uint32_t a, uint32_t b) {
        return direction > 0 ? mediaTimeBefore(a, b) : mediaTimeAfter(a, b);
    });
    if (times.size() < remaining) return kNone;
    return times[size_t(remaining) - 1];
}

}  // namespace coreplayer
