#include "media/stream/container/Mp4SampleReader.h"

#include "media/stream/container/Mp4MetaDataBuilder.h"

namespace coreplayer {

namespace {

constexpr uint8_t kAmf0Data = 18;
constexpr uint8_t kAmf3Data = 15;

// The FLV video header byte of a frame: key or inter frame, and the codec.
uint8_t avcFrameByte(const Mp4IndexEntry& entry) {
    return entry.frameKind != 0 ? 0x17 : 0x27;
}

}  // namespace

size_t Mp4SampleReader::buildIndex() {
    m_index.clear();
    m_index.reserve(size_t(m_parser.totalSamples));
    Mp4Sample sample;
    while (m_index.size() < m_parser.totalSamples && m_parser.nextSample(sample)) {
        Mp4IndexEntry entry;
        entry.time = int32_t(sample.timeMs);
        entry.offset = sample.offset;
        entry.size = sample.size;
        entry.compositionOffset = sample.compositionOffsetMs;
        entry.type = uint8_t(sample.type);
        entry.track = sample.track;
        entry.frameKind = sample.frameKind;
        m_index.push_back(entry);
    }
    m_indexPosition = 0;
    return m_index.size();
}

uint8_t Mp4SampleReader::dataMessageType() const {
    return m_useAmf3 ? kAmf3Data : kAmf0Data;
}

// The message of one entry: its type, and its payload behind the codec header of its
// kind. False when the entry makes no message.
bool Mp4SampleReader::payloadOf(const Mp4IndexEntry& entry, const std::vector<uint8_t>& sample,
                                net::RtmpMessage& message) {
    std::vector<uint8_t> header;
    switch (entry.type) {
        case kMp4Amf0Data:
            message.type = kAmf0Data;
            break;
        case kMp4Amf3Data:
            message.type = kAmf3Data;
            break;
        case kMp4Vp6:
        case kMp4Vp6Alpha: {
            message.type = net::rtmp::kVideo;
            int32_t width = 0, height = 0;
            if (m_parser.videoTrack >= 0) {
                width = m_parser.tracks[size_t(m_parser.videoTrack)].displayWidth;
                height = m_parser.tracks[size_t(m_parser.videoTrack)].displayHeight;
            }
            header = {uint8_t((entry.frameKind != 0 ? 0x10 : 0x20) | (entry.type == kMp4Vp6Alpha ? 5 : 4)),
                      uint8_t(~((width & 15) << 4 | (height & 15)))};
            break;
        }
        case kMp4Avc:
            message.type = net::rtmp::kVideo;
            header = {avcFrameByte(entry), 0x01, uint8_t(entry.compositionOffset >> 16),
                      uint8_t(entry.compositionOffset >> 8), uint8_t(entry.compositionOffset)};
            break;
        case kMp4AvcConfiguration:
        case kMp4AvcEndOfSequence:
            message.type = net::rtmp::kVideo;
            header = {avcFrameByte(entry), uint8_t(entry.type == kMp4AvcConfiguration ? 0x00 : 0x02), 0, 0,
                      0};
            break;
        case kMp4Mp3:
            message.type = net::rtmp::kAudio;
            header = {0x2F};
            break;
        case kMp4AacConfiguration:
        case kMp4Aac:
            message.type = net::rtmp::kAudio;
            header = {0xAF, uint8_t(entry.type == kMp4Aac ? 0x01 : 0x00)};
            break;
        case kMp4TimedText:
        case kMp4Image: {
            const Mp4MetaDataBuilder builder(m_parser, m_useAmf3);
            std::optional<std::vector<uint8_t>> body =
                entry.type == kMp4TimedText
                    ? builder.buildOnTextData(entry.track, sample.data(), sample.size())
                    : builder.buildOnImageData(entry.track, sample.data(), sample.size());
            if (!body) return false;
            message.type = dataMessageType();
            message.payload = std::move(*body);
            message.length = uint32_t(message.payload.size());
            return true;
        }
        default:
            return false;
    }
    message.payload = std::move(header);
    message.payload.insert(message.payload.end(), sample.begin(), sample.end());
    message.length = uint32_t(message.payload.size());
    return true;
}

Mp4SampleReader::Step Mp4SampleReader::readNext() {
    Step step;
    if (m_indexPosition >= m_index.size()) {
        step.endReached = true;
        return step;
    }
    m_stream.lock(true);
    if (m_indexPosition == 0 && !m_metaDataSent) {
        m_sink.deliver(net::RtmpMessage::make(dataMessageType(), 0, 0,
                                              Mp4MetaDataBuilder(m_parser, m_useAmf3).buildOnMetaData()));
        m_metaDataSent = true;
    }
    if (m_xmpScanner && m_xmpScanner->found() && m_xmpUnsent) {
        m_xmpUnsent = false;
        m_sink.deliver(net::RtmpMessage::make(
            dataMessageType(), 0, 0,
            Mp4MetaDataBuilder(m_parser, m_useAmf3).buildOnXmpData(m_xmpScanner->packet())));
    }
    const Mp4IndexEntry& entry = m_index[m_indexPosition];
    int64_t length = 0;
    if (!m_stream.getLength(length) || entry.offset > uint64_t(length) ||
        entry.size > uint64_t(length) - entry.offset || !m_stream.seekTo(int64_t(entry.offset))) {
        // Not there yet; in a file that has all arrived, never.
        step.readError = true;
        step.endReached = m_totalLength >= 0 && length >= m_totalLength;
        m_stream.unlock(false);
        return step;
    }
    std::vector<uint8_t> sample(size_t(entry.size));
    if (!sample.empty() && !m_stream.readExactly(sample.data(), sample.size())) {
        step.readError = true;
        m_stream.unlock(false);
        return step;
    }
    if (entry.type >= kMp4Vp6 && entry.type <= kMp4AvcEndOfSequence) m_hasVideo = true;
    m_stream.unlock(true);
    step.tagTime = uint32_t(entry.time);
    step.endReached = m_indexPosition + 1 == m_index.size();
    net::RtmpMessage message;
    message.timestamp = uint32_t(entry.time);
    message.streamId = 0;
    if (payloadOf(entry, sample, message)) m_sink.deliver(std::move(message));
    ++m_indexPosition;
    return step;
}

}  // namespace coreplayer
