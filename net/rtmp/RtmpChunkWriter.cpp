#include "net/rtmp/RtmpChunkWriter.h"

#include <algorithm>

namespace net {

namespace {

constexpr uint32_t kControlWeight = 1000;
constexpr uint32_t kLargestTimestampField = 0xFFFFFE;
constexpr uint32_t kLargestAudioChunk = 1024;
constexpr uint32_t kSmallestWindow = 1000;
constexpr uint8_t kVersion = 3;

std::vector<uint8_t> wordPayload(uint32_t value) {
    std::vector<uint8_t> payload(4);
    writeU32BE(payload.data(), value);
    return payload;
}

}  // namespace

RtmpChunkWriter::RtmpChunkWriter(Clock clock)
    : m_clock(std::move(clock)), m_timestampBase(m_clock()), m_lastAcknowledgementTime(m_timestampBase) {
    ChunkStream control;
    control.id = rtmp::kControlChunkStream;
    control.weight = kControlWeight;
    control.source = [this] { return pullControl(); };
    m_streams.push_back(std::move(control));
    m_totalWeight = kControlWeight;
}

uint32_t RtmpChunkWriter::addStream(Source source, uint32_t weight) {
    uint32_t id = 3;
    auto position = m_streams.begin();
    for (; position != m_streams.end(); ++position) {
        if (position->id < id) continue;
        if (position->id > id) break;
        ++id;
    }
    ChunkStream stream;
    stream.id = id;
    stream.source = std::move(source);
    stream.weight = weight;
    m_streams.insert(position, std::move(stream));
    m_totalWeight += weight;
    resetSchedule();
    return id;
}

void RtmpChunkWriter::closeStream(uint32_t id) {
    for (ChunkStream& stream : m_streams)
        if (stream.id == id) stream.closing = true;
}

void RtmpChunkWriter::resetSchedule() {
    for (ChunkStream& stream : m_streams) stream.recent = 0;
    std::fill(std::begin(m_ring), std::end(m_ring), 0);
    m_ringIndex = 0;
}

void RtmpChunkWriter::removeClosedStreams() {
    bool removed = false;
    for (auto stream = m_streams.begin(); stream != m_streams.end();) {
        if (!stream->closing || &*stream == m_current) {
            ++stream;
            continue;
        }
        if (stream->message && stream->bytesDone > 0)
            queueControl(rtmp::kAbortMessage, wordPayload(stream->id));
        m_totalWeight -= stream->weight;
        stream = m_streams.erase(stream);
        removed = true;
    }
    if (removed) resetSchedule();
}

void RtmpChunkWriter::queueControl(uint8_t type, std::vector<uint8_t> payload) {
    m_protocolControl.push_back(
        std::make_unique<RtmpMessage>(RtmpMessage::make(type, 0, 0, std::move(payload))));
}

void RtmpChunkWriter::sendUserControl(const uint8_t* bytes, size_t count) {
    m_userControl.push_back(std::make_unique<RtmpMessage>(
        RtmpMessage::make(rtmp::kUserControl, 0, 0, std::vector<uint8_t>(bytes, bytes + count))));
}

std::unique_ptr<RtmpMessage> RtmpChunkWriter::pullControl() {
    auto& queue = !m_protocolControl.empty() ? m_protocolControl : m_userControl;
    if (queue.empty()) return nullptr;
    std::unique_ptr<RtmpMessage> message = std::move(queue.front());
    queue.pop_front();
    return message;
}

void RtmpChunkWriter::clearQueues() {
    m_protocolControl.clear();
    m_userControl.clear();
}

RtmpChunkWriter::ChunkStream* RtmpChunkWriter::pickNext() {
    removeClosedStreams();
    for (ChunkStream& stream : m_streams) stream.skip = false;
    ChunkStream* chosen = nullptr;
    for (;;) {
        chosen = nullptr;
        double chosenRatio = 0;
        for (ChunkStream& stream : m_streams) {
            if (stream.skip || stream.weight == 0) continue;
            const double ratio = stream.recent / (double(stream.weight) / double(m_totalWeight));
            if (!chosen || ratio < chosenRatio) {
                chosen = &stream;
                chosenRatio = ratio;
            }
        }
        if (!chosen) return nullptr;
        if (chosen->message) break;
        std::unique_ptr<RtmpMessage> message =
            chosen->closing || !chosen->source ? nullptr : chosen->source();
        if (!message) {
            chosen->skip = true;
            continue;
        }
        if (chosen->id != rtmp::kControlChunkStream) message->timestamp -= m_timestampBase;
        message->length = uint32_t(message->payload.size());
        chosen->message = std::move(message);
        chosen->bytesDone = 0;
        break;
    }
    ++chosen->recent;
    if (const uint32_t old = m_ring[m_ringIndex]) {
        for (ChunkStream& stream : m_streams)
            if (stream.id == old) --stream.recent;
    }
    m_ring[m_ringIndex] = chosen->id;
    m_ringIndex = (m_ringIndex + 1) % 100;
    return chosen;
}

void RtmpChunkWriter::buildHeader(ChunkStream& stream) {
    RtmpMessage& message = *stream.message;
    uint8_t format = 3;
    if (stream.bytesDone == 0) {
        const uint32_t timestamp = message.timestamp;
        if (message.streamId == stream.lastStreamId && timestamp >= stream.runningTimestamp &&
            stream.runningTimestamp != 0) {
            const uint32_t delta = timestamp - stream.runningTimestamp;
            if (message.length == stream.lastLength && message.type == stream.lastType)
                format = delta == stream.lastTimestampValue ? 3 : 2;
            else
                format = 1;
            stream.lastTimestampValue = delta;
        } else {
            format = 0;
            stream.lastTimestampValue = timestamp;
            stream.lastStreamId = message.streamId;
        }
        stream.lastLength = message.length;
        stream.lastType = message.type;
    }
    m_head.clear();
    const uint32_t id = stream.id;
    if (id < 64) {
        m_head.push_back(uint8_t(format << 6 | id));
    } else if (id < 320) {
        m_head.push_back(uint8_t(format << 6));
        m_head.push_back(uint8_t(id - 64));
    } else {
        m_head.push_back(uint8_t(format << 6 | 1));
        m_head.push_back(uint8_t((id - 64) & 0xFF));
        m_head.push_back(uint8_t((id - 64) >> 8));
    }
    const uint32_t value = stream.lastTimestampValue;
    const uint32_t field = value > kLargestTimestampField ? rtmp::kExtendedTimestamp : value;
    uint8_t bytes[11];
    writeU24BE(bytes, field);
    writeU24BE(bytes + 3, message.length);
    bytes[6] = message.type;
    for (int i = 0; i < 4; ++i) bytes[7 + i] = uint8_t(message.streamId >> (8 * i));
    m_head.insert(m_head.end(), bytes, bytes + rtmp::kMessageHeaderSize[format]);
    if (field == rtmp::kExtendedTimestamp) {
        uint8_t extended[4];
        writeU32BE(extended, value);
        m_head.insert(m_head.end(), extended, extended + 4);
    }
    m_headDone = 0;
    m_payloadDue = std::min(m_chunkSize, message.length - stream.bytesDone);
}

bool RtmpChunkWriter::writeOut(const std::vector<uint8_t>& bytes, uint32_t& done, bool& more) {
    while (done < bytes.size()) {
        const size_t wanted = bytes.size() - done;
        const size_t taken = std::min(m_output ? m_output(bytes.data() + done, wanted) : 0, wanted);
        if (taken == 0) {
            more = false;
            return false;
        }
        done += uint32_t(taken);
        m_sent += uint32_t(taken);
    }
    return true;
}

std::unique_ptr<RtmpMessage> RtmpChunkWriter::takeMessage() {
    while (ChunkStream* stream = pickNext()) {
        std::unique_ptr<RtmpMessage> message = std::move(stream->message);
        if (stream->id != rtmp::kControlChunkStream) return message;
    }
    return nullptr;
}

std::unique_ptr<RtmpMessage> RtmpChunkWriter::pump(bool& more) {
    more = true;
    while (more) {
        if (m_handshakeState == 1) {
            if (m_head.empty()) {
                const uint32_t time = m_clock();
                m_head.assign(1 + rtmp::kHandshakeSize, 0);
                m_head[0] = kVersion;
                writeU32BE(m_head.data() + 1, time);
                uint8_t value = uint8_t(time);
                for (uint32_t offset = 8; offset < rtmp::kHandshakeSize; offset += 2) {
                    value = uint8_t(int32_t(int8_t(value)) * 12111221 + 1);
                    m_head[1 + offset] = value;
                }
                m_headDone = 0;
            }
            if (!writeOut(m_head, m_headDone, more)) return nullptr;
            m_head.clear();
            m_handshakeState = 2;
            continue;
        }
        if (m_handshakeState == 2) {
            if (m_c2.empty()) {
                more = false;
                return nullptr;
            }
            while (m_c2Done < m_c2.size()) {
                const size_t wanted = m_c2.size() - m_c2Done;
                const size_t taken =
                    std::min(m_output ? m_output(m_c2.data() + m_c2Done, wanted) : 0, wanted);
                if (taken == 0) {
                    more = false;
                    return nullptr;
                }
                m_c2Done += uint32_t(taken);
                m_sent += uint32_t(taken);
            }
            std::vector<uint8_t>().swap(m_c2);
            m_handshakeState = 3;
            continue;
        }
        if (!m_current) {
            if (m_flowControl && !m_acknowledgementPending &&
                uint64_t(m_sent) > uint64_t(m_credit) + 10 * uint64_t(m_window)) {
                more = false;
                return nullptr;
            }
            m_current = pickNext();
            if (!m_current) {
                more = false;
                return nullptr;
            }
            buildHeader(*m_current);
            m_inPayload = false;
        }
        if (!m_inPayload) {
            if (!writeOut(m_head, m_headDone, more)) return nullptr;
            m_inPayload = true;
        }
        ChunkStream& stream = *m_current;
        RtmpMessage& message = *stream.message;
        while (m_payloadDue > 0) {
            const size_t taken =
                std::min(m_output ? m_output(message.payload.data() + stream.bytesDone, m_payloadDue) : 0,
                         size_t(m_payloadDue));
            if (taken == 0) {
                more = false;
                return nullptr;
            }
            stream.bytesDone += uint32_t(taken);
            m_sent += uint32_t(taken);
            m_payloadDue -= uint32_t(taken);
        }
        m_current = nullptr;
        if (stream.bytesDone < message.length) {
            const uint32_t wanted = std::min(message.length, kLargestAudioChunk);
            if (message.isAudio() && m_chunkSize < wanted && !m_chunkSizeQueued) {
                queueControl(rtmp::kSetChunkSize, wordPayload(wanted));
                m_chunkSizeQueued = true;
            }
            continue;
        }
        stream.runningTimestamp = message.timestamp;
        std::unique_ptr<RtmpMessage> done = std::move(stream.message);
        if (stream.id != rtmp::kControlChunkStream) return done;
        if (done->type == rtmp::kAcknowledgement) m_acknowledgementPending = false;
        if (done->type == rtmp::kSetChunkSize) {
            m_chunkSize = readU32BE(done->payload.data());
            m_chunkSizeQueued = false;
        }
    }
    return nullptr;
}

bool RtmpChunkWriter::onReaderEvent(RtmpChunkReader::Event event, const uint8_t* data, size_t size,
                                    uint32_t value) {
    switch (event) {
        case RtmpChunkReader::kAcknowledgementDue:
            queueControl(rtmp::kAcknowledgement, std::vector<uint8_t>(data, data + size));
            m_acknowledgementPending = true;
            return true;
        case RtmpChunkReader::kAcknowledgementIn:
            onAcknowledgement(readU32BE(data));
            return true;
        case RtmpChunkReader::kVersionIn:
            return value > 2;
        case RtmpChunkReader::kS1In:
            prepareC2(data, value);
            return true;
        case RtmpChunkReader::kS2In:
        case RtmpChunkReader::kWindowIn:
            return true;
        case RtmpChunkReader::kSetPeerBandwidthIn:
            setPeerBandwidth(readU32BE(data), 0, data[4]);
            return true;
        default:
            return false;
    }
}

void RtmpChunkWriter::prepareC2(const uint8_t* s1, uint32_t milliseconds) {
    m_c2.assign(s1, s1 + rtmp::kHandshakeSize);
    writeU32BE(m_c2.data() + 4, milliseconds);
    m_c2Done = 0;
}

void RtmpChunkWriter::onAcknowledgement(uint32_t sequence) {
    const uint32_t old = m_peerAcknowledged;
    const uint32_t sinceLast = m_sent - m_sentAtLastAcknowledgement;
    m_sentAtLastAcknowledgement = m_sent;
    m_peerAcknowledged = sequence;
    if (sequence < old) {  // the peer's count restarted
        m_sent -= old;
        m_credit = 0;
    }
    const int64_t window = m_window;
    const uint32_t now = m_clock();
    // Both factors fit 32 bits, so their product fits 64 unsigned ones.
    const auto allowed = int64_t(uint64_t(m_window) * (now - m_lastAcknowledgementTime) / 1000);
    const int64_t excess = std::max<int64_t>(int64_t(sinceLast) - allowed, 0);
    const int64_t sent = m_sent;
    const int64_t credit =
        sent + std::max(window - sent + int64_t(sequence) - window / 2 + 1, window - excess);
    m_credit = uint32_t(std::clamp<int64_t>(credit, 0, UINT32_MAX));
    m_lastAcknowledgementTime = now;
}

void RtmpChunkWriter::setPeerBandwidth(uint32_t window, uint32_t outgoing, uint8_t limitType) {
    if (window >= 1) {
        const uint32_t value = std::max(window, kSmallestWindow);
        const uint32_t before = m_window;
        if (limitType == 0) {
            m_window = value;
            m_lastLimitHard = true;
        } else if (limitType == 1) {
            m_window = std::min(m_window, value);
            m_lastLimitHard = false;
        } else if (limitType == 2 && m_lastLimitHard && m_window != value) {
            m_window = value;
        }
        if (m_window != before) {
            m_credit += m_window;
            queueControl(rtmp::kWindowAcknowledgementSize, wordPayload(m_window));
        }
    }
    if (outgoing >= 1) {
        std::vector<uint8_t> payload = wordPayload(std::max(outgoing, kSmallestWindow));
        payload.push_back(limitType);
        queueControl(rtmp::kSetPeerBandwidth, std::move(payload));
    }
}

}  // namespace net
