#pragma once
// Reads an FLV file tag by tag into messages for a sink, and keeps the index of the tags
// read (their times, offsets, key frames and codec configurations) for seeking.
//
// The file may still be arriving. A tag is taken only once all of it is there: its
// declared size is checked against the bytes the stream holds before anything is made
// for it, and a tag that is not there yet is read again from its header on a later
// step. Once the stream holds the whole file (its total length is known), a tag that
// runs past the end ends the file instead of waiting for bytes that will never come.
//
// The reader uses the stream's remembered position: every step locks with restore and,
// when it has read a tag, unlocks remembering the position after it.

#include <cstdint>
#include <vector>

#include "media/stream/container/FileMessageSink.h"
#include "media/stream/container/MediaByteStream.h"

namespace coreplayer {

struct FlvIndexEntry {
    int32_t time = 0;
    uint64_t offset = 0;  // of the tag header
    uint16_t isKey = 0;
    uint16_t configKind = 0;  // 0, or kAvcConfiguration / kAacConfiguration
};

class FlvTagReader {
public:
    static constexpr uint32_t kNothingRead = 0xFFFFFFFF;
    static constexpr uint16_t kAvcConfiguration = 6;
    static constexpr uint16_t kAacConfiguration = 9;
    static constexpr uint32_t kTagHeaderSize = 11;
    static constexpr uint32_t kVideoCodecAvc = 7;
    static constexpr uint32_t kSoundFormatAac = 10;

    // What one step found.
    struct Step {
        uint32_t tagTime = kNothingRead;
        uint64_t tagOffset = 0;
        bool tagIsKey = false;
        uint16_t tagConfigKind = 0;
        bool endReached = false;
        bool readError = false;
    };

    // `totalLength` is the length the whole file will have, -1 when not known.
    FlvTagReader(MediaByteStream& stream, FileMessageSink& sink, int64_t totalLength)
        : m_stream(stream), m_sink(sink), m_totalLength(totalLength) {}

    void setTotalLength(int64_t totalLength) { m_totalLength = totalLength; }

    struct SeekResult {
        bool seekDone = false;
        bool seekInvalid = false;
        bool endReached = false;
        // The target lies beyond the index: the next seek steps read on until it does not.
        bool stillPending = false;
        uint32_t lastValidTime = 0;  // with an invalid seek: the last key frame indexed
    };

    // One step of a seek to `targetMs`. Inside the index it lands on the key frame at or
    // before the target, or on the next key frame after a target between them; beyond
    // the index it reads one more tag into the index and stays pending. `swfVersion` is
    // the version of the content that plays the stream.
    SeekResult seek(uint32_t targetMs, int swfVersion);

    // Reads the file header (signature and version, flags, header length) and the first
    // previous-tag size after it; the first tag follows. False when those bytes are not
    // all there yet.
    bool readHeader();
    // Reads the next tag, delivers it and enters it in the index when it lies beyond it.
    Step readNext();
    // At the end of an AVC file that did not end its sequence: for content of version
    // 11 or later, delivers the end-of-sequence video message one millisecond after the
    // last video tag. Done once.
    void queueEndOfSequence(int swfVersion);

    bool hasVideo() const { return m_hasVideo; }
    bool eosPending() const { return m_eosPending; }
    uint32_t eosTime() const { return m_eosTime; }
    uint32_t videoCodec() const { return m_videoCodec; }
    const std::vector<FlvIndexEntry>& index() const { return m_index; }
    size_t indexPosition() const { return m_indexPosition; }

private:
    bool fileComplete();
    bool positionAtEnd();
    void enterInIndex(const Step& step);
    size_t firstOfEqualTime(size_t position) const;
    void resendConfigurations(uint32_t time);
    void readForward(SeekResult& result, int swfVersion);

    MediaByteStream& m_stream;
    FileMessageSink& m_sink;
    int64_t m_totalLength;
    bool m_hasVideo = false;
    bool m_eosPending = false;
    uint32_t m_eosTime = 0;
    uint32_t m_videoCodec = 0;
    std::vector<FlvIndexEntry> m_index;
    size_t m_indexPosition = 0;
    bool m_justSeeked = false;
    // Configuration tags, newest first, taken from the index once after a seek.
    std::vector<size_t> m_configList;
    size_t m_configScanned = 0;
};

}  // namespace coreplayer
