#include "net/rtmp/RtmpChunkReader.h"

#include <algorithm>

namespace net {

namespace {

// From this count on, the received and acknowledged counts restart from their
// difference, before the 32-bit sequence number wraps.
constexpr uint32_t kSequenceRestart = 4026531840u;
// The most a payload grows ahead of one input call.
constexpr size_t kLargestPiece = 65536;

}  // namespace

RtmpChunkReader::RtmpChunkReader(Clock clock, uint32_t unfinishedBound, uint32_t awaitingBound)
    : m_clock(std::move(clock)), m_unfinishedBound(unfinishedBound), m_awaitingBound(awaitingBound) {}

bool RtmpChunkReader::fill(uint8_t* target, uint32_t need, bool& more) {
    while (m_have < need) {
        const size_t wanted = need - m_have;
        const size_t got = m_input ? m_input(target + m_have, wanted) : 0;
        if (got > wanted) {
            fail();
            more = false;
            return false;
        }
        if (got == 0) {
            more = false;
            return false;
        }
        m_have += uint32_t(got);
        m_received += uint32_t(got);
    }
    return true;
}

RtmpChunkReader::ChunkStream& RtmpChunkReader::streamFor(uint32_t id) {
    for (ChunkStream& stream : m_streams)
        if (stream.id == id) return stream;
    m_streams.emplace_front();
    m_streams.front().id = id;
    return m_streams.front();
}

void RtmpChunkReader::release(const RtmpMessage& message) {
    m_awaiting.fetch_sub(message.length);
}

std::unique_ptr<RtmpMessage> RtmpChunkReader::pump(bool& more) {
    more = true;
    while (more && !m_failed) {
        if (waiting()) {
            more = false;
            return nullptr;
        }
        switch (m_step) {
            case kS0: {
                uint8_t version;
                if (!fill(&version, 1, more)) break;
                m_have = 0;
                if (version >= 4) {
                    fail();
                    break;
                }
                m_version = version;
                report(kVersionIn, nullptr, 0, version);
                if (version != 3) {
                    m_acknowledgements = false;
                    report(kVersionRefused, nullptr, 0, version);
                }
                m_handshake.assign(rtmp::kHandshakeSize, 0);
                m_handshakeStart = m_clock();
                m_step = kS1;
                break;
            }
            case kS1:
            case kS2:
                if (!fill(m_handshake.data(), rtmp::kHandshakeSize, more)) break;
                m_have = 0;
                if (m_step == kS1) {
                    report(kS1In, m_handshake.data(), m_handshake.size(), m_clock() - m_handshakeStart);
                    m_step = kS2;
                } else {
                    report(kS2In, m_handshake.data(), m_handshake.size(), 0);
                    std::vector<uint8_t>().swap(m_handshake);
                    m_step = kBasic;
                }
                break;
            case kBasic:
                if (!fill(m_basic, 1, more)) break;
                m_have = 0;
                m_format = m_basic[0] >> 6;
                m_need = (m_basic[0] & 63) == 0 ? 1 : (m_basic[0] & 63) == 1 ? 2 : 0;
                m_step = kBasicRest;
                break;
            case kBasicRest: {
                if (!fill(m_basic + 1, m_need, more)) break;
                m_have = 0;
                const uint32_t field = m_basic[0] & 63;
                const uint32_t id = field == 0   ? m_basic[1] + 64u
                                    : field == 1 ? m_basic[1] + 256u * m_basic[2] + 64u
                                                 : field;
                m_current = &streamFor(id);
                if (m_format == 0) m_current->runningTimestamp = 0;
                m_step = kHeader;
                break;
            }
            case kHeader:
                if (!fill(m_current->lastHeader, rtmp::kMessageHeaderSize[m_format], more)) break;
                m_have = 0;
                m_step = readU24BE(m_current->lastHeader) == rtmp::kExtendedTimestamp ? kExtended : kPayload;
                if (m_step == kPayload) startChunk(more);
                break;
            case kExtended:
                if (!fill(m_current->extended, 4, more)) break;
                m_have = 0;
                m_step = kPayload;
                startChunk(more);
                break;
            case kPayload: {
                // The payload grows by what the input gives, never ahead of it.
                std::vector<uint8_t>& payload = m_current->message->payload;
                while (m_have < m_need) {
                    const size_t piece = std::min<size_t>(m_need - m_have, kLargestPiece);
                    const size_t start = payload.size();
                    payload.resize(start + piece);
                    const size_t got = m_input ? m_input(payload.data() + start, piece) : 0;
                    payload.resize(start + std::min(got, piece));
                    if (got > piece) fail();
                    if (got == 0 || got > piece) {
                        more = false;
                        break;
                    }
                    m_have += uint32_t(got);
                    m_received += uint32_t(got);
                }
                if (m_have < m_need) break;
                m_have = 0;
                m_unfinished += m_need;
                m_step = kBasic;
                if (auto complete = finishChunk()) return complete;
                break;
            }
        }
    }
    if (m_failed) more = false;
    return nullptr;
}

// Starts a message when the stream has none in progress, and makes room for this
// chunk's payload at its end.
void RtmpChunkReader::startChunk(bool& more) {
    ChunkStream& stream = *m_current;
    const uint8_t* header = stream.lastHeader;
    if (!stream.message) {
        const uint32_t length = readU24BE(header + 3);
        if (length > rtmp::kLargestMessage) {
            fail();
            more = false;
            return;
        }
        const uint32_t field = readU24BE(header);
        stream.runningTimestamp += field == rtmp::kExtendedTimestamp ? readU32BE(stream.extended) : field;
        stream.message = std::make_unique<RtmpMessage>();
        RtmpMessage& message = *stream.message;
        message.length = length;
        message.timestamp = stream.runningTimestamp;
        message.type = header[6];
        message.streamId = uint32_t(header[7]) | uint32_t(header[8]) << 8 | uint32_t(header[9]) << 16 |
                           uint32_t(header[10]) << 24;
    }
    RtmpMessage& message = *stream.message;
    const uint32_t done = uint32_t(message.payload.size());
    m_need = std::min(m_chunkSize, message.length - done);
    if (m_unfinished + uint64_t(m_need) > m_unfinishedBound) {
        fail();
        more = false;
    }
}

std::unique_ptr<RtmpMessage> RtmpChunkReader::finishChunk() {
    ChunkStream& stream = *m_current;
    if (stream.message->payload.size() < stream.message->length) return nullptr;
    std::unique_ptr<RtmpMessage> message = std::move(stream.message);
    m_unfinished -= message->length;
    if (stream.id == rtmp::kControlChunkStream) {
        handleControl(*message);
        return nullptr;
    }
    m_awaiting.fetch_add(message->length);
    return message;
}

void RtmpChunkReader::handleControl(const RtmpMessage& message) {
    const std::vector<uint8_t>& payload = message.payload;
    const bool hasWord = payload.size() >= 4;
    switch (message.type) {
        case rtmp::kSetChunkSize: {
            const uint32_t size = hasWord ? readU32BE(payload.data()) : 0;
            // 0 would never move the reader on; the top bit is not a size.
            if (size == 0 || size > rtmp::kLargestChunkSize) return fail();
            m_chunkSize = size;
            return;
        }
        case rtmp::kAbortMessage: {
            if (!hasWord) return fail();
            const uint32_t id = readU32BE(payload.data());
            for (ChunkStream& stream : m_streams) {
                if (stream.id != id || !stream.message) continue;
                m_unfinished -= uint32_t(stream.message->payload.size());
                stream.message.reset();
            }
            return;
        }
        case rtmp::kAcknowledgement:
            if (!hasWord) return fail();
            report(kAcknowledgementIn, payload.data(), payload.size(), 0);
            return;
        case rtmp::kUserControl:
            if (payload.size() < 2) return fail();
            report(kUserControlIn, payload.data(), payload.size(), 0);
            return;
        case rtmp::kWindowAcknowledgementSize:
            if (!hasWord) return fail();
            m_window = readU32BE(payload.data());
            report(kWindowIn, nullptr, 0, m_window);
            acknowledgeIfDue(1);
            return;
        case rtmp::kSetPeerBandwidth:
            if (payload.size() < 5) return fail();
            report(kSetPeerBandwidthIn, payload.data(), payload.size(), 0);
            return;
        default:
            return fail();
    }
}

void RtmpChunkReader::acknowledgeIfDue(uint32_t shift) {
    if (!m_acknowledgements || m_received - m_acknowledged <= (m_window >> shift)) return;
    if (m_received >= kSequenceRestart) {
        m_received -= m_acknowledged;
        m_acknowledged = 0;
    }
    m_acknowledged = m_received;
    uint8_t payload[4];
    writeU32BE(payload, m_acknowledged);
    report(kAcknowledgementDue, payload, sizeof payload, 0);
}

void RtmpChunkReader::clearStreams() {
    m_streams.clear();
    m_current = nullptr;
    m_unfinished = 0;
}

}  // namespace net
