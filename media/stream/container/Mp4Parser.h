#pragma once
// Reads the structure of an MP4 or F4V file: the movie box and what it holds, for up to
// 64 tracks, with the file's metadata tags, chapters and download hints. Only the movie
// box is interpreted; the walk ends once it is parsed. Fragments, edit lists and
// handler boxes are skipped: a track's kind follows from its sample descriptions.
//
// A parse has two failures. `invalid` says the structure is wrong and the file cannot
// be played. A false result without it says the parse is not complete yet (bytes are
// missing, or a limit was hit); the caller runs it again from the start once more bytes
// have arrived. Every count and size the file declares is checked against the bytes of
// its box (and a box against its parent) before anything is allocated for it, so a
// file costs at most what it holds.
//
// The sequencer (`countSamples`, `nextSample`) turns the tables into samples in decode
// order across the tracks; its cursor lives in each track.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "media/stream/container/MediaByteStream.h"
#include "media/stream/container/Mp4TrackModel.h"

namespace coreplayer {

// One unit the sequencer produces: a sample of a track, or a decoder configuration or
// end of sequence made for one.
struct Mp4Sample {
    enum FrameKind : uint8_t { kNotKey = 0, kKeyFrame = 1, kSyncSample = 2 };
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t timeMs = 0;
    uint32_t compositionOffsetMs = 0;
    uint32_t type = kMp4Unknown;
    uint8_t track = 0;
    uint8_t frameKind = kNotKey;
};

class Mp4Parser {
public:
    static constexpr uint32_t kMostTracks = 64;
    static constexpr uint32_t kMostTags = 256;
    static constexpr uint64_t kMostSamples = 1u << 24;
    static constexpr uint32_t kAudioMp3 = 8;
    static constexpr uint32_t kAudioAac = 10;

    Mp4Parser() = default;
    virtual ~Mp4Parser() = default;

    // At the top level (`containerEnd` -1) resets and walks the stream from 0 to its
    // current length; true once the movie box is parsed. `stop` ends every loop at once.
    // `fileLength` is the whole file's length, -1 when not known.
    virtual bool parseBoxes(MediaByteStream& stream, const bool* stop, int64_t fileLength,
                            int64_t containerEnd);
    void reset();

    // Sizes the work and fills the sync points' times and offsets.
    void countSamples();
    // The next sample of every selected track in decode-time order; false at the end.
    bool nextSample(Mp4Sample& out);

    int32_t videoTrack = -1;
    int32_t audioTrack = -1;
    std::vector<Mp4DownloadInfo> downloadInfo;
    std::vector<Mp4Chapter> chapters;
    bool invalid = false;
    bool moovParsed = false;
    uint32_t audioCodec = 0;
    bool hasAvcConfig = false;
    bool hasVideo = false;
    bool hasDataTrack = false;
    bool hasText = false;
    bool hasImages = false;
    std::vector<Mp4MetaTag> tags;
    std::vector<Mp4Track> tracks;
    uint32_t movieTimescale = 0;
    uint64_t totalSamples = 0;
    int64_t moovPosition = 0;
    int64_t fileLength = -1;

private:
    enum class Outcome { kGoOn, kFail, kDone };
    struct Box {
        uint32_t type;
        int64_t start;
        int64_t bodyStart;
        int64_t end;
        int64_t bodyLength() const { return end - bodyStart; }
    };

    bool walk(MediaByteStream& stream, int64_t end, bool topLevel, int depth);
    Outcome handleBox(MediaByteStream& body, const Box& box, int depth);
    Outcome parseContainer(MediaByteStream& body, const Box& box, int depth);
    Outcome parseWholeBox(MediaByteStream& body, const Box& box, int depth);
    Mp4Track* currentTrack();
    bool fail();  // marks the file invalid; false
    // Table boxes: the version and flags, then the entry count, checked against the box.
    bool readTableHeader(MediaByteStream& body, const Box& box, uint32_t entrySize, uint32_t limit,
                         bool zeroAllowed, uint32_t& count, bool& ignored);

    void parseMovieHeader(MediaByteStream& body);
    void parseTrackHeader(MediaByteStream& body, Mp4Track& track);
    void parseMediaHeader(MediaByteStream& body, Mp4Track& track);
    void parseSampleDescriptions(MediaByteStream& body, const Box& box, Mp4Track& track);
    void parseSampleEntry(MediaByteStream& entry, int64_t entryEnd, uint32_t index, Mp4Track& track);
    void parseVisualEntry(MediaByteStream& entry, int64_t entryEnd, Mp4SampleEntry& sample, Mp4Track& track);
    void parseAudioEntry(MediaByteStream& entry, int64_t entryEnd, Mp4SampleEntry& sample, Mp4Track& track);
    void parseTextEntry(MediaByteStream& entry, Mp4SampleEntry& sample);
    bool findInEntry(MediaByteStream& entry, int64_t entryEnd, const char* type, Box& found);
    void parseAvcConfiguration(MediaByteStream& body, const Box& box, Mp4SampleEntry& sample,
                               Mp4Track& track);
    void parseEsds(MediaByteStream& body, Mp4SampleEntry& sample, Mp4Track& track);
    void parseTimeTable(MediaByteStream& body, const Box& box, Mp4Track& track, bool composition);
    void parseChunkRuns(MediaByteStream& body, const Box& box, Mp4Track& track);
    void parseChunkOffsets(MediaByteStream& body, const Box& box, Mp4Track& track, bool wide);
    void parseSyncSamples(MediaByteStream& body, const Box& box, Mp4Track& track);
    void parseSampleSizes(MediaByteStream& body, const Box& box, Mp4Track& track);
    void parseItemList(MediaByteStream& body, const Box& box);
    void parseItemData(MediaByteStream& body, uint32_t itemType, int64_t dataEnd);
    void parseTextBox(MediaByteStream& body, const Box& box);
    void parseChapters(MediaByteStream& body, const Box& box);
    void parseDownloadInfo(MediaByteStream& body, const Box& box);
    Outcome parseUuid(MediaByteStream& body, const Box& box);

    // The sequencer's steps.
    int pickTrack() const;
    bool startChunk(Mp4Track& track, uint8_t trackIndex, Mp4Sample& out);
    enum class SampleStep { kProduced, kSkipped, kFinished };
    SampleStep takeSample(Mp4Track& track, uint8_t trackIndex, Mp4Sample& out);
    uint32_t sizeBound() const;
    bool endRecord(Mp4Sample& out);

    bool m_readError = false;
    bool m_movieHeaderSeen = false;
    bool m_chaptersSeen = false;
    bool m_downloadInfoSeen = false;
    bool m_dataEntrySeen = false;
    int64_t m_streamLength = 0;
    const bool* m_stop = nullptr;
    // Tracks a parse before this one used: they start again zeroed, matrix included.
    size_t m_tracksUsed = 0;
};

// Reads up to the first NUL byte or `limit` bytes; false on a short read.
bool readCString(MediaByteStream& stream, uint64_t limit, std::string& text);

// A four-character code of a C string.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint8_t(code[3]);
}

}  // namespace coreplayer
