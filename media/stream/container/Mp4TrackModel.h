#pragma once
// What the MP4 parser keeps of a file: per track its sample descriptions and sample
// tables, and for the file its metadata tags, chapters and download hints. Every table
// is as the file gave it, after the parser checked its count against the bytes of its
// box; the sequencer's cursor lives in the track beside the tables it walks.

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

struct Mp4Font {
    uint32_t fontId = 0;
    std::string name;
};

struct Mp4SampleEntry {
    uint32_t format = 0;  // four-character code
    uint32_t index = 0;   // 1-based position in the sample description box
    // Audio.
    uint32_t channels = 0;
    uint32_t sampleBits = 0;
    double sampleRate = 0;
    // Video: the display size after the track matrix.
    int32_t width = 0;
    int32_t height = 0;
    // Where the decoder configuration (the AVC configuration box's body, or the AAC
    // decoder specific info) lies in the file.
    uint64_t configOffset = 0;
    uint32_t configLength = 0;
    // Timed text.
    uint32_t displayFlags = 0;
    int32_t horizontalJustification = 0;
    int32_t verticalJustification = 0;
    uint32_t backgroundColor = 0;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    uint32_t startChar = 0, endChar = 0, fontId = 0, faceStyleFlags = 0, fontSize = 0, textColor = 0;
    std::vector<Mp4Font> fonts;
};

struct Mp4MetaTag {
    enum Kind : uint32_t { kImplicit = 0, kText = 1, kJpeg = 13, kPng = 14, kInteger = 21 };
    static constexpr uint32_t kMostValues = 64;
    static constexpr uint32_t kLongestText = 65535;
    static constexpr uint64_t kLargestImage = 4194304;

    uint32_t type = 0;
    uint32_t kind = 0;
    std::vector<int32_t> values;
    std::string text;
    std::vector<uint8_t> data;
    uint16_t language = 0;  // packed three letters; 0 when the tag has none
};

struct Mp4Chapter {
    int64_t startTime = 0;
    std::string title;
};

struct Mp4SyncPoint {
    uint32_t sampleNumber = 0;  // 1-based
    int64_t decodeTime = 0;
    int64_t fileOffset = 0;
};

struct Mp4DownloadInfo {
    uint32_t rate = 0;
    uint32_t initialDelay = 0;
};

struct Mp4ChunkRun {
    uint32_t firstChunk = 0;  // zero-based
    uint32_t samplesPerChunk = 0;
    uint32_t sampleDescriptionIndex = 0;
};

struct Mp4TimeRun {
    uint32_t count = 0;
    uint32_t value = 0;  // the delta of a time-to-sample entry, the offset of a composition entry
};

// The sequencer's kinds of sample, by the format of the sample description.
enum Mp4SampleType : uint32_t {
    kMp4Unknown = 0,
    kMp4Amf0Data = 1,
    kMp4Amf3Data = 2,
    kMp4Vp6 = 3,
    kMp4Vp6Alpha = 4,
    kMp4Avc = 5,
    kMp4AvcConfiguration = 6,
    kMp4AvcEndOfSequence = 7,
    kMp4Mp3 = 8,
    kMp4AacConfiguration = 9,
    kMp4Aac = 10,
    kMp4TimedText = 11,
    kMp4Image = 12,
};

struct Mp4Track {
    static constexpr uint32_t kRequiredBoxes = 6;
    static constexpr uint32_t kNoDescription = 0xFFFFFFFF;

    bool isVideo = false;
    bool isAudio = false;
    bool isText = false;
    bool selected = false;
    int32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    // Counts the sample description, time-to-sample, sample-to-chunk, sample size and
    // chunk offset tables and an accepted media header; six make the track complete.
    uint32_t boxesSeen = 0;
    bool descriptionsRead = false;
    std::vector<Mp4SampleEntry> sampleEntries;
    std::vector<Mp4ChunkRun> stsc;  // with a last entry {0xFFFFFFFF, 0, 0}
    bool chunkRunsRead = false;
    bool constantSize = false;  // `sizes` holds the one size of every sample
    bool sizesRead = false;
    std::vector<uint32_t> sizes;
    bool chunkOffsetsRead = false;
    std::vector<uint64_t> chunkOffsets;
    bool timesRead = false;
    std::vector<Mp4TimeRun> stts;
    bool compositionRead = false;
    std::vector<Mp4TimeRun> ctts;
    bool syncRead = false;
    std::vector<Mp4SyncPoint> syncPoints;
    uint32_t timescale = 0;
    int64_t duration = 0;
    uint16_t language = 0;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    uint32_t avcProfile = 0;
    uint32_t avcLevel = 0;
    uint32_t aacObjectType = 0;
    bool hasSphericalXml = false;
    std::string sphericalXml;

    // The sequencer's cursor.
    int64_t decodeTime = 0;
    uint64_t fileOffset = 0;
    uint32_t chunkIndex = 0;
    uint32_t sampleInChunk = 0;
    uint32_t sampleIndex = 0;
    uint32_t stscCursor = 0;
    uint32_t sttsCursor = 0;
    uint32_t sttsCount = 0;
    uint32_t cttsCursor = 0;
    uint32_t cttsCount = 0;
    uint32_t syncCursor = 0;
    uint32_t samplesInChunk = 0;
    uint32_t descriptionInForce = kNoDescription;
    uint32_t sampleType = kMp4Unknown;
    bool framesHaveKeys = false;

    bool complete() const { return boxesSeen == kRequiredBoxes; }
    bool playable() const { return complete() && selected; }
};

}  // namespace coreplayer
