// The stream core's outgoing path and the messages a direct-connections publisher and its
// subscriber streams send each other's peers, and the fresh start of a group stream's play
// (NetStreamCore.h, PeerStreamRecord.h).

#include "media/stream/NetStreamCore.h"
#include "net/rtmp/Amf0Codec.h"
#include "net/rtmp/CommandWriter.h"

namespace coreplayer {

namespace {

// Builds the control, status and call-answer messages a stream sends and routes them all through
// sendMessage. An ordinary stream's messages go to its own connection, or into its publish queue
// when they are relayed and the queue is on. A direct publisher's go to its subscriber streams
// instead, each getting its own copy through its own sendMessage. The peer record holds the role,
// subscriber list and delivery settings that steer this, and its lock is taken before a
// subscriber's tap lock.
constexpr uint32_t kDirectPublisherStreamId = 1;
constexpr uint16_t kStreamBeginEvent = 0;

// The high four bits of an FLV video tag's first byte are the frame type, and 1 is a key frame:
// 0x17 gives 1 and passes, 0x27 gives 2 and does not. An empty payload counts as no key frame.
bool startsAtKeyFrame(const net::RtmpMessage& message) {
    return !message.payload.empty() && (message.payload[0] >> 4) == 1;
}

}  // namespace

void NetStreamCore::becomeDirectPublisher() {
    // From here on sendMessage takes its fan-out branch and no longer uses this stream's own
    // connection.
    m_peer.setRole(PeerStreamRecord::kDirectPublisher);
    registerStreamId(kDirectPublisherStreamId);
}

void NetStreamCore::restartGroupPlay(bool keepQueues) {
    m_buffer.reset(false, keepQueues);
    // When the queues are not kept, this flag is left as it was.
    if (keepQueues) m_flags.inBufferPause = false;
    m_flags.streamBegun = true;
    m_flags.serverEnd = false;
    m_flags.decodersPending = true;
    // Without a buffer time the group's stream plays live, as a server's does.
    if (m_bufferTimeMs == 0) m_directMode = true;
    resyncAt(-1);
}

// Lighter than restartGroupPlay: buffer, direct mode and pending decoders stay as they are.
void NetStreamCore::resyncForNewGroupStream() {
    m_flags.serverEnd = false;
    resyncAt(-1);
}

// A publisher's copies go out under its peer lock, so a subscriber taken off the list
// on the main thread gets nothing after it is off.
void NetStreamCore::sendMessage(uint32_t queue, net::RtmpMessage message, bool relayed) {
    if (!m_peer.directPublisher()) {
        // Only relayed messages can be queued; the stream's own status, answers and control
        // messages pass the queue by.
        if (relayed && m_publishQueue.isOn()) {
            m_publishQueue.push(std::move(message));
            return;
        }
        // Without a connection the message is dropped silently.
        if (m_connection) m_connection->sendStreamMessage(queue, std::move(message));
        return;
    }
    std::lock_guard guard(m_peer.lock());
    for (const auto& tap : m_peer.subscribers()) {
        std::lock_guard tapGuard(tap->lock);
        NetStreamCore* subscriber = tap->stream;
        // A tap can outlive its stream's use of it, so the pointer is tested under the tap's lock.
        if (!subscriber) continue;
        PeerStreamRecord& peer = subscriber->peer();
        if (peer.paused()) continue;
        if (queue == StreamQueue::kVideo && !peer.receiveVideo()) continue;
        if (queue == StreamQueue::kAudio && !peer.receiveAudio()) continue;
        // A subscriber whose flow is full loses video up to the next key frame, which
        // its decoder can start from again.
        if (queue == StreamQueue::kVideo) {
            // This also drops a key frame that arrives while the flow is full, so the wait then
            // lasts until a later one. Audio and data skip this test.
            if (!subscriber->m_connection || !subscriber->m_connection->canTakeMore(queue)) {
                peer.setWaitingForKeyFrame(true);
                continue;
            }
            if (peer.waitingForKeyFrame()) {
                if (!startsAtKeyFrame(message)) continue;
                peer.setWaitingForKeyFrame(false);
            }
        }
        // The original stays intact for the next subscriber, since each copy is stamped with its
        // receiver's stream id and then moved away.
        net::RtmpMessage copy = message;
        copy.streamId = subscriber->streamId();
        subscriber->sendMessage(queue, std::move(copy), true);
    }
}

// Copies the publisher's settings named in the mask to each subscriber, except those its own
// script has set. A mask holding only the audio bit leaves video and data alone.
void NetStreamCore::setPeerReliability(uint32_t mask) {
    std::lock_guard guard(m_peer.lock());
    for (const auto& tap : m_peer.subscribers()) {
        std::lock_guard tapGuard(tap->lock);
        NetStreamCore* subscriber = tap->stream;
        if (!subscriber || subscriber == this) continue;
        PeerStreamRecord& peer = subscriber->peer();
        if ((mask & PeerStreamRecord::kAudioReliability) &&
            !peer.setByScript(PeerStreamRecord::kAudioReliability))
            peer.setAudioReliable(m_peer.audioReliable());
        if ((mask & PeerStreamRecord::kVideoReliability) &&
            !peer.setByScript(PeerStreamRecord::kVideoReliability))
            peer.setVideoReliable(m_peer.videoReliable());
        if ((mask & PeerStreamRecord::kDataReliability) &&
            !peer.setByScript(PeerStreamRecord::kDataReliability))
            peer.setDataReliable(m_peer.dataReliable());
        // Hands over all three settings, including those the mask left out.
        subscriber->applyReliability();
    }
}

void NetStreamCore::applyReliability() {
    if (m_connection)
        m_connection->applyReliability(m_peer.audioReliable(), m_peer.videoReliable(), m_peer.dataReliable());
}

void NetStreamCore::sendOnStatus(const std::string& level, const std::string& code,
                                 const std::string& description) {
    net::CommandWriter writer(objectEncoding() >= 3 ? uint8_t(net::rtmp::kAmf3Command)
                                                    : uint8_t(net::rtmp::kAmf0Command));
    writer.writeString("onStatus");
    // Transaction id 0 marks a command that expects no answer.
    writer.writeNumber(0);
    writer.writeNull();
    if (description.empty())
        writer.writeStringObject({{"level", level}, {"code", code}});
    else
        writer.writeStringObject({{"level", level}, {"code", code}, {"description", description}});
    sendMessage(StreamQueue::kData,
                net::RtmpMessage::make(writer.type(), m_streamId, playerTimeMs(), std::move(writer.bytes)),
                false);
}

// A null answer means the call failed, while an empty one means it succeeded without a value and
// is sent as undefined. The transaction id lets the caller match the answer to its call.
void NetStreamCore::sendCallAnswer(uint32_t transactionId, const std::vector<uint8_t>* answer) {
    net::CommandWriter writer(objectEncoding() >= 3 ? uint8_t(net::rtmp::kAmf3Command)
                                                    : uint8_t(net::rtmp::kAmf0Command));
    writer.writeString(answer ? "_result" : "_error");
    writer.writeNumber(transactionId);
    writer.writeNull();
    if (!answer)
        writer.writeStringObject({{"code", "NetConnection.Call.Failed"}, {"level", "error"}});
    else if (answer->empty())
        writer.writeEncoded(std::vector<uint8_t>(1, net::amf0::kUndefined));
    else
        writer.writeEncoded(*answer);
    sendMessage(StreamQueue::kData,
                net::RtmpMessage::make(writer.type(), m_streamId, playerTimeMs(), std::move(writer.bytes)),
                false);
}

void NetStreamCore::sendStreamBegin() {
    sendSampleAccess();
    // Two bytes of event type, then four of stream id, both big-endian: stream 1 gives 00 00 00 00
    // 00 01.
    std::vector<uint8_t> payload(6);
    payload[0] = uint8_t(kStreamBeginEvent >> 8);
    payload[1] = uint8_t(kStreamBeginEvent);
    net::writeU32BE(payload.data() + 2, m_streamId);
    sendMessage(
        StreamQueue::kData,
        net::RtmpMessage::make(net::rtmp::kUserControl, m_streamId, playerTimeMs(), std::move(payload)),
        false);
}

// The AMF3 form is the data message of type 15, the AMF0 values behind a 0 byte.
void NetStreamCore::sendSampleAccess() {
    const bool amf3 = objectEncoding() >= 3;
    net::CommandWriter writer(StreamMessageType::kData);
    // Must come before the first value is written, as it leads the body.
    if (amf3) writer.bytes.push_back(0);
    writer.writeString("|RtmpSampleAccess");
    writer.writeBoolean(m_audioSampleAccess);
    writer.writeBoolean(m_videoSampleAccess);
    sendMessage(
        StreamQueue::kData,
        net::RtmpMessage::make(amf3 ? StreamMessageType::kDataAmf3 : StreamMessageType::kData, m_streamId,
                               m_clock.elapsedMs(playerTimeMs()), std::move(writer.bytes)),
        false);
}

}  // namespace coreplayer
