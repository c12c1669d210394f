/*
 * Turns the sequencer's samples into an index, then replays that index to the sink one entry per
 * step. `buildIndex` has to run before `seek` or `readNext`, which share the index position and a
 * few flags kept between calls. `seek` delivers nothing itself: it moves the position and notes
 * what must be sent again, and later `readNext` calls send that ahead of the entry they deliver.
 * An entry's range is checked against the stream's current length before its bytes are read, and
 * `payloadOf` then puts the codec header in front. A failed read leaves the position where it was,
 * so the same entry is tried again.
 */
#include "media/stream/container/Mp4SampleReader.h"

#include "media/stream/container/Mp4MetaDataBuilder.h"

#include <algorithm>

namespace coreplayer {

namespace {

// Marks a track that showed no text or image before the seek position. Zero cannot serve, as it is
// a real index position.
constexpr size_t kNoSlot = SIZE_MAX;

constexpr uint8_t kAmf0Data = 18;
constexpr uint8_t kAmf3Data = 15;

// The FLV video header byte of a frame: key or inter frame, and the codec.
uint8_t avcFrameByte(const Mp4IndexEntry& entry) {
    // Any nonzero kind counts as key, so the configuration and end of sequence records, which the
    // sequencer marks as key frames, get 0x17 too.
    return entry.frameKind != 0 ? 0x17 : 0x27;
}

}  // namespace

size_t Mp4SampleReader::buildIndex() {
    m_index.clear();
    m_index.reserve(size_t(m_parser.totalSamples));
    Mp4Sample sample;
    // The size is tested first, so the sequencer is not advanced past the counted limit. Its
    // cursor lives in the parser's tracks and is not rewound here: `countSamples` must have run
    // before, and building again needs a fresh parse.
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
            // The composition offset goes out as three bytes, high byte first: 300 ms becomes
            // 0x00, 0x01, 0x2C. Bits above the low 24 are dropped.
            header = {avcFrameByte(entry), 0x01, uint8_t(entry.compositionOffset >> 16),
                      uint8_t(entry.compositionOffset >> 8), uint8_t(entry.compositionOffset)};
            break;
        case kMp4AvcConfiguration:
        case kMp4AvcEndOfSequence:
            message.type = net::rtmp::kVideo;
            // The second byte separates a configuration (0) and an end of sequence (2) from a
            // frame (1, above). An end record has size 0, so these five bytes are its whole
            // payload.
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
            // The builder makes the complete message body from the sample, so this case returns
            // here; falling through would append the raw bytes as well.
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

// Reads the entry at `position`, so the index must not be empty.
size_t Mp4SampleReader::firstOfEqualTime(size_t position) const {
    while (position > 0 && m_index[position - 1].time == m_index[position].time) --position;
    return position;
}

Mp4SampleReader::SeekResult Mp4SampleReader::seek(uint32_t targetMs) {
    SeekResult result;
    // A target past the last entry is refused before anything changes: the position and the resend
    // state stay as they were.
    if (m_index.empty() || m_index.back().time < int32_t(targetMs)) {
        result.endReached = result.seekInvalid = true;
        return result;
    }
    // The last entry at or before the target; the first when all are later.
    auto after =
        std::upper_bound(m_index.begin(), m_index.end(), int32_t(targetMs),
                         [](int32_t target, const Mp4IndexEntry& entry) { return target < entry.time; });
    // With times 0, 40, 40, 80 and a target of 50, the search stops at position 3, one back is 2,
    // and the first entry of time 40 is position 1.
    size_t position = firstOfEqualTime(after == m_index.begin() ? 0 : size_t(after - m_index.begin()) - 1);
    // `m_hasVideo` is set once `readNext` has read a video entry; until then a seek lands by time
    // alone. After the walk back to a key frame, equal times are searched again to take in a
    // configuration stamped with the same time.
    if (m_hasVideo) {
        while (position > 0 && m_index[position].frameKind != Mp4Sample::kKeyFrame) --position;
        position = firstOfEqualTime(position);
    }
    m_indexPosition = position;
    // Matters for a seek to the very start, since `readNext` sends the metadata at position 0 and
    // nowhere else.
    m_metaDataSent = false;
    m_stream.lock(true);
    if (m_stream.seekTo(int64_t(m_index[position].offset))) {
        result.seekDone = true;
        m_stream.unlock(true);
    } else {
        result.seekInvalid = true;
        m_stream.unlock(false);
    }
    m_justSeeked = true;
    // The text or image each track showed before the new position. One that stands at
    // the position itself is sent by its own step.
    m_resendSlots.assign(m_parser.tracks.size(), kNoSlot);
    // Later entries overwrite earlier ones, so each slot ends up with the newest text or image
    // before the position.
    for (size_t i = 0; i < position; ++i) {
        const Mp4IndexEntry& entry = m_index[i];
        if ((entry.type == kMp4TimedText || entry.type == kMp4Image) && entry.track < m_resendSlots.size())
            m_resendSlots[entry.track] = i;
    }
    return result;
}

bool Mp4SampleReader::readEntry(const Mp4IndexEntry& entry, std::vector<uint8_t>& sample) {
    int64_t length = 0;
    // Comparing the size with what is left after the offset avoids a sum that could wrap. With
    // 1000 bytes present, offset 900 and size 200 fail because 200 exceeds 100. The buffer is
    // sized after this check, so it never exceeds the bytes present.
    if (!m_stream.getLength(length) || entry.offset > uint64_t(length) ||
        entry.size > uint64_t(length) - entry.offset || !m_stream.seekTo(int64_t(entry.offset)))
        return false;
    sample.resize(size_t(entry.size));
    return sample.empty() || m_stream.readExactly(sample.data(), sample.size());
}

// The AVC and then the AAC configuration in force at `time`, stamped with it, before the
// key frame a seek landed on.
void Mp4SampleReader::resendConfigurations(uint32_t time) {
    if (m_configList.empty()) {
        // Scanning from the back puts the newest configuration first. The scanned mark keeps an
        // index without configurations from being searched again on later seeks.
        for (size_t i = m_index.size(); i > m_configScanned; --i) {
            const uint8_t type = m_index[i - 1].type;
            if (type == kMp4AvcConfiguration || type == kMp4AacConfiguration) m_configList.push_back(i - 1);
        }
        m_configScanned = m_index.size();
    }
    for (uint8_t kind : {uint8_t(kMp4AvcConfiguration), uint8_t(kMp4AacConfiguration)}) {
        for (size_t listed : m_configList) {
            const Mp4IndexEntry& entry = m_index[listed];
            // The first match is the newest one not later than `time`. With AVC configurations at
            // 0 and 5000 and a key frame at 3000, the one at 5000 is passed over and the one at 0
            // goes out stamped 3000.
            if (entry.type != kind || entry.time > int32_t(time)) continue;
            std::vector<uint8_t> configuration;
            if (readEntry(entry, configuration)) {
                net::RtmpMessage message;
                message.timestamp = time;
                if (payloadOf(entry, configuration, message)) m_sink.deliver(std::move(message));
            }
            break;
        }
    }
}

// After a seek: the last text or image of each track, stamped with the time of the
// entry the seek landed on.
void Mp4SampleReader::resendTextsAndImages() {
    const uint32_t time = uint32_t(m_index[m_indexPosition].time);
    for (size_t slot : m_resendSlots) {
        if (slot == kNoSlot) continue;
        std::vector<uint8_t> sample;
        if (!readEntry(m_index[slot], sample)) continue;
        net::RtmpMessage message;
        message.timestamp = time;
        if (payloadOf(m_index[slot], sample, message)) m_sink.deliver(std::move(message));
    }
    // `readNext` calls this while the list is not empty, so clearing it limits the resend to once
    // per seek.
    m_resendSlots.clear();
}

Mp4SampleReader::Step Mp4SampleReader::readNext() {
    Step step;
    if (m_indexPosition >= m_index.size()) {
        step.endReached = true;
        return step;
    }
    // Each return below this line has to unlock first. The resends move the stream position, which
    // is why the entry's own seek comes after them.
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
    if (!m_resendSlots.empty()) resendTextsAndImages();
    const Mp4IndexEntry& entry = m_index[m_indexPosition];
    if (m_justSeeked && entry.frameKind != 0 &&
        (entry.type == kMp4Avc || entry.type == kMp4AvcConfiguration || entry.type == kMp4AvcEndOfSequence)) {
        // A seek that landed on a configuration entry needs no resend, because that entry is about
        // to be delivered itself. The flag stays set across other entries until a marked AVC entry
        // arrives.
        if (entry.type == kMp4Avc) resendConfigurations(uint32_t(entry.time));
        m_justSeeked = false;
    }
    int64_t length = 0;
    if (!m_stream.getLength(length) || entry.offset > uint64_t(length) ||
        entry.size > uint64_t(length) - entry.offset || !m_stream.seekTo(int64_t(entry.offset))) {
        // Not there yet; in a file that has all arrived, never.
        step.readError = true;
        // Tells the caller whether retrying can help: the end is reported when the total length is
        // known and all of it is present.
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
    // A range test, so it depends on the video types being numbered next to each other.
    if (entry.type >= kMp4Vp6 && entry.type <= kMp4AvcEndOfSequence) m_hasVideo = true;
    m_stream.unlock(true);
    step.tagTime = uint32_t(entry.time);
    // Reported together with the last entry, not on the step after it; a further call reports the
    // end with no tag time.
    step.endReached = m_indexPosition + 1 == m_index.size();
    net::RtmpMessage message;
    message.timestamp = uint32_t(entry.time);
    message.streamId = 0;
    if (payloadOf(entry, sample, message)) m_sink.deliver(std::move(message));
    // Also passes entries that made no message, which would otherwise be read again forever.
    ++m_indexPosition;
    return step;
}

}  // namespace coreplayer
