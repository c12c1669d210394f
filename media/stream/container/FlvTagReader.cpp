/*
 * Turns an FLV file into messages, one tag a step, and keeps an index of the tags passed so that a
 * seek can find its way back. readHeader comes first and leaves the stream at the first tag; then
 * readNext delivers tags, while seek moves within the index or extends it by one tag a call.
 * m_indexPosition follows the stream's remembered position, so a tag that is read again is not
 * entered twice.
 */
#include "media/stream/container/FlvTagReader.h"

#include <algorithm>

namespace coreplayer {

bool FlvTagReader::readHeader() {
    m_stream.lock(false);
    bool error = false;
    if (!m_stream.seekTo(0)) error = true;
    readBigEndian(m_stream, 4, error);  // signature and version
    readBigEndian(m_stream, 1, error);  // flags
    const uint64_t headerLength = readBigEndian(m_stream, 4, error);
    // The header tells its own length: with 9, the seek goes to 9 and the first tag starts at 13.
    if (!error && !m_stream.seekTo(int64_t(headerLength))) error = true;
    readBigEndian(m_stream, 4, error);  // the first previous-tag size
    m_stream.unlock(!error);
    return !error;
}

// While the file is still growing this is false, and a tag cut short means wait rather than end.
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
    // Checked before the payload is allocated; a tag only partly there is no readError, just a
    // step to repeat.
    if (!m_stream.getPosition(position) || !m_stream.getLength(length) || position + dataSize > length) {
        // Not there yet; a whole file that ends inside the tag has no more to give.
        step.endReached = complete;
        m_stream.unlock(false);
        return step;
    }

    net::RtmpMessage message;
    message.type = header[0];
    message.length = dataSize;
    // The fourth byte is the top one: 00 00 10 and then 01 make 0x01000010, 16777232 ms.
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
        // Set before the tag itself is looked at below, so a last tag that already is an end of
        // sequence clears it again.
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
    // After a seek, an AVC decoder is given the configurations in force before the
    // first key frame it decodes.
    if (m_justSeeked && step.tagIsKey && m_videoCodec == kVideoCodecAvc && dataSize >= 2 && payload[1] == 1) {
        // The unlock above has kept the position after this tag, so reading elsewhere in the file
        // does not disturb the next step.
        resendConfigurations(step.tagTime);
        m_justSeeked = false;
    }
    m_sink.deliver(std::move(message));
    enterInIndex(step);
    return step;
}

// A tag read again after a seek back only advances the position: with 10 entries, position 4
// becomes 5 and nothing is added, while at position 10 the tag becomes a new entry.
void FlvTagReader::enterInIndex(const Step& step) {
    if (m_indexPosition == m_index.size()) {
        if (m_index.capacity() == 0) m_index.reserve(8192);
        m_index.push_back(
            {int32_t(step.tagTime), step.tagOffset, uint16_t(step.tagIsKey), step.tagConfigKind});
    }
    ++m_indexPosition;
}

// Needs a position inside the index. With times 0, 40, 40, 40, position 3 goes back to 1.
size_t FlvTagReader::firstOfEqualTime(size_t position) const {
    while (position > 0 && m_index[position - 1].time == m_index[position].time) --position;
    return position;
}

// Answers from the index when its last entry reaches the target. Otherwise, or when no key frame
// follows there, readForward adds one tag, and the seek is to be asked again while stillPending is
// set.
FlvTagReader::SeekResult FlvTagReader::seek(uint32_t targetMs, int swfVersion) {
    SeekResult result;
    if (!m_index.empty() && m_index.back().time >= int32_t(targetMs)) {
        auto after =
            std::upper_bound(m_index.begin(), m_index.end(), int32_t(targetMs),
                             [](int32_t target, const FlvIndexEntry& entry) { return target < entry.time; });
        // The last entry not after the target: with times 0, 40, 80, 120 and target 100,
        // upper_bound finds entry 3 and the position is 2.
        size_t position = after == m_index.begin() ? 0 : size_t(after - m_index.begin()) - 1;
        // Without this, a key frame that shares its time with a later audio tag would be missed,
        // as the search below only goes forward.
        if (swfVersion >= 8) position = firstOfEqualTime(position);
        bool found = true;
        if (m_hasVideo && !m_index[position].isKey) {
            while (position < m_index.size() && !m_index[position].isKey) ++position;
            found = position < m_index.size();
        }
        if (found) {
            // Tags of the key frame's own time that stand before it, such as audio, are then
            // played too.
            if (swfVersion >= 8) position = firstOfEqualTime(position);
            m_indexPosition = position;
            m_stream.lock(true);
            const bool sought = m_stream.seekTo(int64_t(m_index[position].offset));
            m_stream.unlock(sought);
            m_justSeeked = true;
            result.seekDone = swfVersion >= 8;
            return result;
        }
    }
    readForward(result, swfVersion);
    return result;
}

// Beyond the index: one more tag into the index, its payload looked at only for the key
// frame and configuration checks and skipped.
void FlvTagReader::readForward(SeekResult& result, int swfVersion) {
    result.stillPending = true;
    m_stream.lock(true);
    // Continue from the end of the index.
    if (m_indexPosition < m_index.size()) {
        // enterInIndex adds a tag only at the end of the index, so the last entry's tag is passed
        // first: offset 1000 with 200 bytes of data leads to 1000 + 11 + 200 + 4 = 1215.
        m_indexPosition = m_index.size() - 1;
        m_stream.seekTo(int64_t(m_index.back().offset));
        uint8_t header[kTagHeaderSize];
        if (m_stream.readExactly(header, kTagHeaderSize))
            m_stream.skip(int64_t(net::readU24BE(header + 1)) + 4);
        m_indexPosition = m_index.size();
    }
    int64_t tagStart = 0;
    m_stream.getPosition(tagStart);
    uint8_t header[kTagHeaderSize];
    if (!m_stream.readExactly(header, kTagHeaderSize)) {
        if (swfVersion >= 8) {
            // Finds the latest time a seek could land on, which has to be a key frame when there
            // is video.
            for (size_t i = m_index.size(); i > 0; --i) {
                if (!m_hasVideo || m_index[i - 1].isKey) {
                    result.lastValidTime = uint32_t(m_index[i - 1].time);
                    break;
                }
            }
            result.seekInvalid = true;
            result.stillPending = false;
        }
        result.endReached = positionAtEnd();
        m_stream.unlock(false);
        return;
    }
    const uint32_t dataSize = net::readU24BE(header + 1);
    uint8_t first[2] = {};
    const uint32_t looked = std::min<uint32_t>(dataSize, 2);
    int64_t position = 0, length = 0;
    m_stream.getPosition(position);
    m_stream.getLength(length);
    // The length is compared first because a seek past the end of a file can succeed. The 4 bytes
    // are the previous-tag size.
    if (position + dataSize + 4 > length || !m_stream.readExactly(first, looked) ||
        !m_stream.skip(int64_t(dataSize - looked) + 4)) {
        result.seekInvalid = true;
        result.stillPending = false;
        result.endReached = positionAtEnd();
        m_stream.unlock(false);
        return;
    }
    Step step;
    step.tagOffset = uint64_t(tagStart);
    step.tagTime = net::readU24BE(header + 4) | uint32_t(header[7]) << 24;
    if (header[0] == net::rtmp::kVideo && looked >= 1) {
        m_hasVideo = true;
        step.tagIsKey = first[0] >> 4 == 1;
        m_videoCodec = first[0] & 0x0F;
        if (looked == 2 && m_videoCodec == kVideoCodecAvc && first[1] == 0)
            step.tagConfigKind = kAvcConfiguration;
    }
    if (header[0] == net::rtmp::kAudio && looked == 2 && first[0] >> 4 == kSoundFormatAac && first[1] == 0)
        step.tagConfigKind = kAacConfiguration;
    result.endReached = positionAtEnd();
    result.seekDone = swfVersion == 8;
    m_stream.unlock(true);
    enterInIndex(step);
}

// The AVC and then the AAC configuration tag in force at `time`, read again from the
// file and stamped with it.
void FlvTagReader::resendConfigurations(uint32_t time) {
    if (m_configList.empty()) {
        // Walked from the newest entry down, so the first match below is the latest one listed:
        // with configurations at 0 and 4000, a key frame at 3000 gets the one at 0.
        for (size_t i = m_index.size(); i > m_configScanned; --i)
            if (m_index[i - 1].configKind != 0) m_configList.push_back(i - 1);
        m_configScanned = m_index.size();
    }
    for (uint16_t kind : {kAvcConfiguration, kAacConfiguration}) {
        for (size_t listed : m_configList) {
            const FlvIndexEntry& entry = m_index[listed];
            if (entry.configKind != kind || entry.time > int32_t(time)) continue;
            m_stream.lock(false);
            uint8_t header[kTagHeaderSize];
            int64_t length = 0;
            if (m_stream.seekTo(int64_t(entry.offset)) && m_stream.readExactly(header, kTagHeaderSize) &&
                m_stream.getLength(length)) {
                const uint32_t dataSize = net::readU24BE(header + 1);
                int64_t position = 0;
                m_stream.getPosition(position);
                std::vector<uint8_t> payload(position + dataSize <= length ? dataSize : 0);
                if (position + dataSize <= length &&
                    (payload.empty() || m_stream.readExactly(payload.data(), payload.size())))
                    m_sink.deliver(net::RtmpMessage::make(header[0], net::readU24BE(header + 8), time,
                                                          std::move(payload)));
            }
            m_stream.unlock(false);
            break;
        }
    }
}

// The mark is cleared whether or not a message goes out, so it yields at most one. In the payload,
// 0x17 is an H.264 key frame, 2 the end of sequence packet type, and the zeros a composition
// offset of 0.
void FlvTagReader::queueEndOfSequence(int swfVersion) {
    if (!m_eosPending) return;
    if (swfVersion >= 11)
        m_sink.deliver(
            net::RtmpMessage::make(net::rtmp::kVideo, 0, m_eosTime, {0x17, 0x02, 0x00, 0x00, 0x00}));
    m_eosPending = false;
}

}  // namespace coreplayer
