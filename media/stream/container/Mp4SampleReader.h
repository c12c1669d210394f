#pragma once
// Delivers a parsed MP4 file's samples as the messages an FLV stream carries: the index
// of every sample in play order comes from the sequencer, then each step reads one
// entry's bytes from the file and wraps them in the FLV-style codec header of its kind
// (AVC and AAC configurations and frames, VP6, MP3, data, timed text and images as
// data messages). "onMetaData" goes before the first entry, "onXMPData" once the
// packet is known.
//
// An entry is read only once all of its bytes are in the stream: a file still arriving
// reads it again on a later step, and nothing is allocated for bytes that are not there.

#include <cstdint>
#include <vector>

#include "media/stream/container/FileMessageSink.h"
#include "media/stream/container/MediaByteStream.h"
#include "media/stream/container/Mp4Parser.h"
#include "media/stream/container/Mp4XmpScanner.h"

namespace coreplayer {

struct Mp4IndexEntry {
    int32_t time = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t compositionOffset = 0;
    uint8_t type = 0;
    uint8_t track = 0;
    uint8_t frameKind = 0;
};

class Mp4SampleReader {
public:
    static constexpr uint32_t kNothingRead = 0xFFFFFFFF;

    struct Step {
        uint32_t tagTime = kNothingRead;
        bool endReached = false;
        bool readError = false;
    };

    // `useAmf3`: the stream has a script object, so data messages are AMF3 data messages.
    Mp4SampleReader(MediaByteStream& stream, Mp4Parser& parser, FileMessageSink& sink, bool useAmf3,
                    int64_t totalLength)
        : m_stream(stream), m_parser(parser), m_sink(sink), m_useAmf3(useAmf3), m_totalLength(totalLength) {}

    // Once the scanner has found the file's XMP packet, "onXMPData" goes out with the
    // next step, once.
    void setXmpScanner(const Mp4XmpScanner* scanner) { m_xmpScanner = scanner; }

    // Fills the index from the sequencer, at most as many entries as it counted.
    size_t buildIndex();
    // Delivers the entry at the index position; an entry that is not all there yet is
    // read again by the next step.
    Step readNext();

    struct SeekResult {
        bool seekDone = false;
        bool seekInvalid = false;
        bool endReached = false;
    };
    // Moves the index position to the video key frame at or before `targetMs` (the first
    // entry of its time). The next steps then send the decoder configurations in force
    // before that key frame, and the last text or image of each track before it.
    SeekResult seek(uint32_t targetMs);

    bool hasVideo() const { return m_hasVideo; }
    const std::vector<Mp4IndexEntry>& index() const { return m_index; }
    size_t indexPosition() const { return m_indexPosition; }

private:
    uint8_t dataMessageType() const;
    size_t firstOfEqualTime(size_t position) const;
    void resendConfigurations(uint32_t time);
    void resendTextsAndImages();
    bool readEntry(const Mp4IndexEntry& entry, std::vector<uint8_t>& sample);
    bool payloadOf(const Mp4IndexEntry& entry, const std::vector<uint8_t>& sample, net::RtmpMessage& message);

    MediaByteStream& m_stream;
    Mp4Parser& m_parser;
    FileMessageSink& m_sink;
    bool m_useAmf3;
    int64_t m_totalLength;
    std::vector<Mp4IndexEntry> m_index;
    size_t m_indexPosition = 0;
    bool m_metaDataSent = false;
    const Mp4XmpScanner* m_xmpScanner = nullptr;
    bool m_xmpUnsent = true;
    bool m_hasVideo = false;
    bool m_justSeeked = false;
    // Configuration entries, newest first, taken from the index once after a seek.
    std::vector<size_t> m_configList;
    size_t m_configScanned = 0;
    // Per track, the text or image entry to send again after a seek.
    std::vector<size_t> m_resendSlots;
};

}  // namespace coreplayer
