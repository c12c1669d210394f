/*
 * Turns FLV bytes appended by a script into messages for the stream's play buffer. appendBytes
 * adds to m_bytes and runs parseStep until a step makes no progress; a step reads an awaited file
 * header, lets nextTag finish one tag, rebases its time and hands it to queue. m_read is the place
 * reached in m_bytes and falls back to 0 after an append, while m_consumed counts on from the last
 * reset and gives seek points their position. Both a requested header and a clear m_ended are
 * needed before the first tag can be cut.
 */
#include "media/stream/AppendBytesFeeder.h"

#include <algorithm>
#include <cstring>

#include "media/stream/NetStreamCore.h"

namespace coreplayer {

// The stream adopts the message before the move, which leaves the pointer empty.
void AppendBytesFeeder::queue(StreamMessagePtr message) {
    m_stream.adoptMadeMessage(message.get());
    m_stream.buffer().push(std::move(message), false);
    m_stream.wakeDecodeThread();
}

void AppendBytesFeeder::appendBytes(const uint8_t* bytes, size_t length) {
    // m_busy turns away a nested call: seek points reach the host from inside the loop, and an
    // append from there would change m_bytes in mid-parse.
    if (m_ended || m_busy) return;
    m_busy = true;
    if (length) m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    while (parseStep()) {
    }
    // Only what was not consumed is kept.
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + std::ptrdiff_t(m_read));
    m_read = 0;
    m_busy = false;
}

// The times are cleared before reset, which may take m_lastTimestamp as the new base and stamps
// its marker with it; both are then 0.
void AppendBytesFeeder::restart() {
    m_rebase = true;
    m_baseTime = 0;
    m_offset = 0;
    m_lastTimestamp = 0;
    reset(false);
}

// Only arms the rebase; parseStep works out the offset from the next whole tag.
void AppendBytesFeeder::rebaseAtLastTime() {
    m_baseTime = m_lastTimestamp;
    m_rebase = true;
}

void AppendBytesFeeder::reset(bool expectHeader) {
    if (m_consumed != 0) rebaseAtLastTime();
    resetParser();
    m_bytes.clear();
    m_read = 0;
    m_consumed = 0;
    m_ended = false;
    // The end-of-audio marker at the last time: what was queued before plays out.
    queue(std::make_unique<net::RtmpMessage>(
        net::RtmpMessage::make(StreamMessageType::kAudio, m_stream.streamId(), m_lastTimestamp, {})));
    // Set but never cleared here, so a header still awaited from reset(true) stays awaited through
    // a later reset(false).
    if (expectHeader) m_expectHeader = true;
}

void AppendBytesFeeder::resetParser() {
    m_assembling.reset();
    m_skip = 0;
    m_payloadRead = 0;
}

void AppendBytesFeeder::endSequence() {
    if (m_ended) return;
    if (m_lastVideoCodec == kAvcCodec)
        queue(std::make_unique<net::RtmpMessage>(net::RtmpMessage::make(
            StreamMessageType::kVideo, m_lastVideoStreamId, m_lastTimestamp, {0x17, 0x02, 0, 0, 0, 0})));
    queue(std::make_unique<net::RtmpMessage>(
        net::RtmpMessage::make(StreamMessageType::kAudio, m_stream.streamId(), m_lastTimestamp, {})));
    resetParser();
    m_stream.buffer().setEndOfData();
}

// True only with the header consumed. `found` without `valid` makes parseStep end the feeder;
// neither means that more bytes are needed.
bool AppendBytesFeeder::readHeader(bool& found, bool& valid) {
    found = valid = false;
    if (available() < kHeaderSize) return false;
    found = true;
    const uint8_t* header = m_bytes.data() + m_read;
    if (std::memcmp(header, "FLV", 3) != 0) return false;
    valid = true;
    m_hasVideo = (header[4] & 1) != 0;
    const uint32_t dataOffset = net::readU32BE(header + 5);
    m_read += kHeaderSize;
    m_consumed += kHeaderSize;
    // The usual offset of 9 leaves 4 bytes to skip: the header is read already, but the previous
    // tag size before the first tag is not (9 - 9 + 4 = 9 - 5).
    m_skip = dataOffset >= 5 ? dataOffset - 5 : 0;
    return true;
}

StreamMessagePtr AppendBytesFeeder::nextTag() {
    if (m_skip) {
        const uint64_t skipped = std::min<uint64_t>(m_skip, available());
        m_read += size_t(skipped);
        m_consumed += skipped;
        m_skip -= skipped;
        if (m_skip) return nullptr;
    }
    if (!m_assembling) {
        if (available() < kTagHeaderSize) return nullptr;
        const uint8_t* header = m_bytes.data() + m_read;
        // Taken before the tag header is counted, so the seek point names the tag's first byte
        // even if the payload comes in later appends.
        m_tagPosition = m_consumed;
        auto message = std::make_unique<net::RtmpMessage>();
        message->type = header[0];
        message->length = net::readU24BE(header + 1);
        message->timestamp = net::readU24BE(header + 4) | uint32_t(header[7]) << 24;
        message->streamId = net::readU24BE(header + 8);
        m_read += kTagHeaderSize;
        m_consumed += kTagHeaderSize;
        m_payloadRead = 0;
        m_assembling = std::move(message);
    }
    net::RtmpMessage& message = *m_assembling;
    // The payload grows only with bytes that are there, never to the declared size at once.
    const size_t take = std::min<size_t>(message.length - m_payloadRead, available());
    message.payload.insert(message.payload.end(), m_bytes.begin() + std::ptrdiff_t(m_read),
                           m_bytes.begin() + std::ptrdiff_t(m_read + take));
    m_read += take;
    m_consumed += take;
    m_payloadRead += take;
    if (m_payloadRead < message.length) return nullptr;
    if (!m_hasVideo && isVideoMessage(message)) m_hasVideo = true;
    const bool seekPoint = !m_hasVideo || isKeyFrame(message);
    if (seekPoint && m_seekPoints) m_seekPoints(message.timestamp, m_tagPosition);
    // Skipped by the next call, so a finished tag does not wait for these 4 bytes.
    m_skip = kPreviousTagSize;
    return std::move(m_assembling);
}

bool AppendBytesFeeder::parseStep() {
    if (m_ended) return false;
    if (m_expectHeader) {
        bool found, valid;
        if (!readHeader(found, valid)) {
            if (found && !valid) m_ended = true;
            return false;
        }
        m_expectHeader = false;
        m_parserActive = true;
    }
    // No header found yet: nothing to cut tags with.
    if (!m_parserActive) return false;
    StreamMessagePtr message = nextTag();
    if (!message) return false;
    if (m_rebase) {
        // With a base of 5000 and a tag at 12000 the offset is 7000: this tag comes out at 5000,
        // one at 12040 at 5040.
        m_offset = int64_t(message->timestamp) - m_baseTime;
        m_rebase = false;
    }
    const int64_t rebased = int64_t(message->timestamp) - m_offset;
    m_lastTimestamp = rebased < 0 ? 0 : uint32_t(rebased);
    if (m_offset != 0) message->timestamp = m_lastTimestamp;
    if (isVideoMessage(*message) && !message->payload.empty()) {
        m_lastVideoCodec = message->payload[0] & 0x0F;
        m_lastVideoStreamId = message->streamId;
    }
    queue(std::move(message));
    return true;
}

}  // namespace coreplayer
