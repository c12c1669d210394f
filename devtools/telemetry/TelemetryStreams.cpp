#include "devtools/telemetry/TelemetryStreams.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

TelemetryBufferedOutput::TelemetryBufferedOutput(TelemetryRefContext* context, TelemetryByteSink* sink,
                                                 uint32_t capacity)
    : TelemetryWriter(context), m_sink(sink), m_buffer(capacity), m_requestedLength(capacity) {}

void TelemetryBufferedOutput::sendPending() {
    if (m_pending > 0 && m_sink) m_sink->sendBytes(m_buffer.data(), m_pending);
    m_pending = 0;
}

void TelemetryBufferedOutput::write(const uint8_t* bytes, size_t length) {
    if (length <= m_buffer.size() - m_pending) {
        std::memcpy(m_buffer.data() + m_pending, bytes, length);
        m_pending += uint32_t(length);
        return;
    }
    sendPending();
    if (length > m_buffer.size()) {
        if (m_sink) m_sink->sendBytes(bytes, length);
        return;
    }
    std::memcpy(m_buffer.data(), bytes, length);
    m_pending = uint32_t(length);
}

void TelemetryBufferedOutput::setBufferLength(uint32_t length) {
    m_requestedLength = length;
    const uint32_t capacity = std::clamp(length, kMinimumLength, kMaximumLength);
    if (capacity == m_buffer.size()) return;
    if (capacity < m_pending) sendPending();
    std::vector<uint8_t> buffer(capacity);
    std::memcpy(buffer.data(), m_buffer.data(), m_pending);
    m_buffer = std::move(buffer);
}

TelemetryRingInput::TelemetryRingInput(TelemetryRefContext* context, TelemetryInputOwner* owner,
                                       uint32_t capacity)
    : TelemetryReader(context), m_owner(owner), m_ring(capacity) {}

size_t TelemetryRingInput::store(const uint8_t* bytes, size_t length) {
    const size_t stored = std::min(length, m_ring.size() - m_count);
    for (size_t i = 0; i < stored; ++i) {
        m_ring[m_writeIndex] = bytes[i];
        m_writeIndex = (m_writeIndex + 1) % m_ring.size();
    }
    m_count += stored;
    return stored;
}

void TelemetryRingInput::receive(const uint8_t* bytes, size_t length) {
    size_t stored = store(bytes, length);
    while (stored < length) {
        if (m_owner) m_owner->processPendingInput();
        const size_t more = store(bytes + stored, length - stored);
        if (more == 0) {
            m_broken = true;
            return;
        }
        stored += more;
    }
}

size_t TelemetryRingInput::read(uint8_t* bytes, size_t length) {
    if (length > m_count) return 0;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = m_ring[m_readIndex];
        m_readIndex = (m_readIndex + 1) % m_ring.size();
    }
    m_count -= length;
    return length;
}

void TelemetryRingInput::grow() {
    std::vector<uint8_t> ring(m_ring.size() * 2);
    for (size_t i = 0; i < m_count; ++i) ring[i] = m_ring[(m_readIndex + i) % m_ring.size()];
    m_ring = std::move(ring);
    m_readIndex = 0;
    m_writeIndex = m_count;
}

TelemetryObject* TelemetryRingInput::parseNext() {
    TelemetryReaderRefTable& table = context()->readerTable;
    TelemetryObject* result = nullptr;
    bool completedAny = false;
    while (!m_broken && m_count > 0) {
        table.mark();
        const size_t savedReadIndex = m_readIndex;
        const size_t savedCount = m_count;
        const uint8_t marker = peekMarker();
        TelemetryValue value;
        const bool complete = value.read(*this);
        if (error() == TelemetryReadError::Malformed || error() == TelemetryReadError::CannotCreate)
            m_broken = true;
        if (complete) {
            completedAny = true;
            table.mark();
            if (marker == 0x0A) {
                result = value.as<TelemetryObject>();
                result->retainForValue();
            }
        } else {
            table.rollBack();
            m_readIndex = savedReadIndex;
            m_count = savedCount;
            dropPeeked();
        }
        value.clear();
        table.clearObjects();
        if (result || !complete) break;
    }
    if (!completedAny && !m_broken && m_count == m_ring.size()) grow();
    if (!m_broken) clearError();
    return result;
}

size_t TelemetryMemoryReader::read(uint8_t* bytes, size_t length) {
    if (length > m_length - m_position) return 0;
    std::memcpy(bytes, m_bytes + m_position, length);
    m_position += length;
    return length;
}

}  // namespace coreplayer
