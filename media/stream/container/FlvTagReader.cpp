#include "media/stream/container/FlvTagReader.h"

namespace coreplayer {

bool FlvTagReader::readHeader() {
    m_stream.lock(false);
    bool error = false;
    if (!m_stream.seekTo(0)) error = true;
    readBigEndian(m_stream, 4, error);  // signature and version
    readBigEndian(m_stream, 1, error);  // flags
    const uint64_t headerLength = readBigEndian(m_stream, 4, error);
    if (!error && !m_stream.seekTo(int64_t(headerLength))) error = true;
    readBigEndian(m_stream, 4, error);  // the first previous-tag size
    m_stream.unlock(!error);
    return !error;
}

bool FlvTagReader::fileComplete() {
    int64_t length = 0;
    return m_totalLength > 0 && m_stream.getLength(length) && length >= m_totalLength;
}

// The end is reached at the known total, or when the position cannot be read.
bool FlvTagReader::positionAtEnd() {
    int64_t position = 0;
    if (!m_stream.getPosition(position)) return true;
    return m_totalLength >= 0 && position >= m_totalLength;
}

// Reads one tag: header, payload and the previous-tag size after it. A tag is delivered
// only when all of it was read; anything short leaves the remembered position at the
// tag's header so that the next step reads it again.
FlvTagReader::Step FlvTagReader::readNext() {
    Step step;
    m_stream.lock(true);
    const bool complete = fileComplete();
    int64_t tagStart = 0;
    m_stream.getPosition(tagStart);
    step.tagOffset = uint64_t(tagStart);

    uint8_t header[kTagHeaderSize];
    if (!m_stream.readExactly(header, kTagHeaderSize)) {
        step.readError = true;
        step.endReached = positionAtEnd() || complete;
        m_stream.unlock(false);
        return step;
    }
    const uint32_t dataSize = net::readU24BE(header + 1);
    int64_t position = 0, length = 0;
    if (!m_stream.getPosition(position) || !m_stream.getLength(length) || position + dataSize > length) {
        // Not there yet; a whole file that ends inside the tag has no more to give.
        step.endReached = complete;
        m_stream.unlock(false);
        return step;
    }

    net::RtmpMessage message;
    message.type = header[0];
    message.length = dataSize;
    message.timestamp = net::readU24BE(header + 4) | uint32_t(header[7]) << 24;
    message.streamId = net::readU24BE(header + 8);
    message.payload.resize(dataSize);
    bool error = !m_stream.readExactly(message.payload.data(), dataSize);
    const uint8_t* payload = message.payload.data();
    if (!error && dataSize >= 2) {
        if (message.type == net::rtmp::kAudio && payload[0] >> 4 == kSoundFormatAac && payload[1] == 0)
            step.tagConfigKind = kAacConfiguration;
        if (message.type == net::rtmp::kVideo) {
            m_videoCodec = payload[0] & 0x0F;
            if (m_videoCodec == kVideoCodecAvc && payload[1] == 0) step.tagConfigKind = kAvcConfiguration;
        }
    }
    readBigEndian(m_stream, 4, error);  // the previous-tag size
    if (error) {
        step.readError = true;
        step.tagConfigKind = 0;
        step.endReached = positionAtEnd() || complete;
        m_stream.unlock(false);
        return step;
    }
    if (positionAtEnd()) {
        step.endReached = true;
        if (m_videoCodec == kVideoCodecAvc && !m_eosPending) m_eosPending = true;
    }
    m_stream.unlock(true);
    step.tagTime = message.timestamp;

    if (message.type == net::rtmp::kVideo && dataSize >= 1) {
        m_hasVideo = true;
        step.tagIsKey = payload[0] >> 4 == 1;
        if ((payload[0] & 0x0F) == kVideoCodecAvc && dataSize >= 2) {
            if (payload[1] == 2)
                m_eosPending = false;
            else
                m_eosTime = step.tagTime + 1;
        }
    }
    m_sink.deliver(std::move(message));
    enterInIndex(step);
    return step;
}

void FlvTagReader::enterInIndex(const Step& step) {
    if (m_indexPosition == m_index.size()) {
        if (m_index.capacity() == 0) m_index.reserve(8192);
        m_index.push_back(
            {int32_t(step.tagTime), step.tagOffset, uint16_t(step.tagIsKey), step.tagConfigKind});
    }
    ++m_indexPosition;
}

void FlvTagReader::queueEndOfSequence(int swfVersion) {
    if (!m_eosPending) return;
    if (swfVersion >= 11)
        m_sink.deliver(
            net::RtmpMessage::make(net::rtmp::kVideo, 0, m_eosTime, {0x17, 0x02, 0x00, 0x00, 0x00}));
    m_eosPending = false;
}

}  // namespace coreplayer
