#pragma once
// The decoder of one ZQT block: a two-dimensional or cube texture with its mip chain
// (1 to 13 levels, power-of-two sides up to 4096) in one of fourteen formats, turned
// into a texture memory image for one target: a 52-byte `ZqtImageHeader` and then every
// face's levels, as GPU-ready blocks of one family or as 32-bit pixels decoded on the
// CPU.
//
// The block is borrowed, never copied or freed, and read with big-endian fields. Every
// length read from it is checked against the bytes that remain before anything of that
// length is made or read; every write lands inside the buffer it targets (the output
// image from the level's cursor, or the level's block buffer for the CPU targets), and
// samples that would fall outside are dropped. A refusal is a false result and nothing
// else: the callers turn it into their own errors. On false the output may be partly
// written and stays until the next decode, `releaseOutput` or the destructor.
//
// The block formats carry one section per GPU family in the order DXT, PVRTC, ETC1
// and, from format version 3, ETC2; a section is LZMA-packed fields and JPEG XR
// endpoint images (coded formats) or the raw blocks. Sections the target does not want
// are stepped over by their length fields.
//
// With a worker pool (`useWorkers`), tiled endpoint images are decoded by tile rows on
// its workers and the DXT1 index stream is unpacked beside the endpoint image; the
// output is byte for byte that of the calling thread alone. Every job has ended before
// `decode` returns.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Zunder {
class BackgroundThreadManager;
}

namespace stage3d {

struct ZqtSubImageTarget;
struct ZqtCodestream;
struct ZqtSystemFree {
    void operator()(uint8_t* bytes) const;
};

enum class ZqtTarget : uint32_t {
    Dxt = 0,
    Pvrtc = 1,
    Etc1 = 2,
    Etc2 = 3,
    Rgba = 4,
    DxtToRgba = 5,
    PvrtcToRgba = 6,
    Etc1ToRgba = 7,
};

enum class ZqtFormat : uint8_t {
    Rgb888 = 0,
    Rgba8888 = 1,
    Compressed = 2,
    RawCompressed = 3,
    CompressedAlpha = 4,
    RawCompressedAlpha = 5,
    Rgba4444 = 6,
    RawRgba4444 = 7,
    Rgb565 = 8,
    RawRgb565 = 9,
    CompressedAlphaYCoCg = 10,
    RawCompressedAlphaYCoCg = 11,
    CompressedV3 = 12,
    CompressedAlphaV3 = 13,
};

// The texture memory image's header: thirteen 32-bit little-endian words in the layout
// of the legacy (version 2) PowerVR texture header.
struct ZqtImageHeader {
    uint32_t headerSize;
    uint32_t height;
    uint32_t width;
    uint32_t extraLevels;
    uint32_t typeAndFlags;  // type in bits 0-7
    uint32_t dataSize;
    uint32_t bitsPerPixel;
    uint32_t redMask, greenMask, blueMask, alphaMask;
    uint32_t magic;  // "PVR!"
    uint32_t surfaces;

    static constexpr uint32_t kMipMaps = 0x100;
    static constexpr uint32_t kTwiddled = 0x200;
    static constexpr uint32_t kCubeMap = 0x1000;
    static constexpr uint32_t kVerticalFlip = 0x10000;
    static constexpr uint32_t kYCoCg = 0x20000;
};
static_assert(sizeof(ZqtImageHeader) == 52);

class ZqtDecoder {
public:
    static constexpr uint32_t kMaxLevels = 13;

    // `applicationSwfVersion` is the application's SWF version ceiling, which the
    // extended header and format version 3 need (30 and 46). `assumedVersion` is the
    // format version of data without the extended header's marker. Without
    // `allowCompressedAlpha`, formats 4 and 5 are refused. `data` must outlive the
    // decoder unchanged.
    ZqtDecoder(int32_t applicationSwfVersion, const uint8_t* data, size_t length, bool allowCompressedAlpha,
               uint8_t assumedVersion);
    ~ZqtDecoder();
    ZqtDecoder(const ZqtDecoder&) = delete;
    ZqtDecoder& operator=(const ZqtDecoder&) = delete;

    // Parses the block and builds the image for `target`, replacing the previous one.
    bool decode(ZqtTarget target);
    // That level of that face in the output image; null when there is no output or the
    // level or face is beyond the header's.
    uint8_t* levelData(uint32_t level, uint32_t face) const;
    void releaseOutput();
    // The pool whose free workers share the decoding; null (the default) decodes on the
    // calling thread alone. The pool must outlive the decoder.
    void useWorkers(Zunder::BackgroundThreadManager* pool) { m_workers = pool; }

    // After a true decode.
    uint8_t formatByte() const { return m_formatByte; }
    ZqtFormat format() const { return ZqtFormat(m_formatByte & 0x7F); }
    bool isCube() const { return m_formatByte & 0x80; }
    uint32_t levelCount() const { return m_levelCount; }
    uint32_t log2Width() const { return m_log2Width; }
    uint32_t log2Height() const { return m_log2Height; }
    bool hasAlpha() const { return m_alpha; }
    uint8_t formatVersion() const { return m_formatVersion; }
    // 1 when every sub-stream of the target's section of that level was empty (for a
    // cube, the last face's flags remain).
    bool levelEmpty(uint32_t level) const { return level < 16 && m_levelEmpty[level]; }
    const uint8_t* output() const { return m_output; }
    uint64_t outputSize() const { return m_outputSize; }
    const ZqtImageHeader& imageHeader() const { return *reinterpret_cast<const ZqtImageHeader*>(m_output); }

private:
    struct Level;
    struct Section;
    struct SubStream;
    struct TileRowJob;
    struct IndexJob;
    struct SubImageTiles {
        bool tiled = false;
        uint32_t columns = 0, rows = 0;
        // Tile rows that can be decoded alone with the same result as the whole image.
        bool rowsStandAlone = false;
        uint32_t topMargin = 0;
        uint32_t rowStarts[16] = {}, rowHeights[16] = {};  // in macroblocks
    };

    bool parseHeader(ZqtTarget target);
    bool payloadHoldsEveryRecord();
    uint64_t levelBytes(uint32_t level) const;
    void writeImageHeader();
    bool decodeLevel(const Level& level);
    bool decodeUncompressedLevel(const Level& level);
    bool decodeBlockLevel(const Level& level);

    // Section walking (ZqtSections.cpp).
    int sectionCount() const;
    Section sectionOf(int family, const Level& level) const;
    bool sectionIsEmpty(const Section& section);
    bool stepOver(const Section& section);
    bool readSection(const Section& section, uint8_t* blocks, uint64_t room, uint32_t levelIndex);
    bool placeEntries(const SubStream& stream, const uint8_t* entries, uint64_t blockCount,
                      uint32_t blockBytes, uint8_t* blocks, uint64_t room) const;
    bool readLength(uint64_t& length);
    static bool unpackLzma(const uint8_t* stream, uint64_t length, uint64_t size,
                           std::unique_ptr<uint8_t[], ZqtSystemFree>& unpacked);
    bool unpackAndPlace(const SubStream& stream, const uint8_t* bytes, uint64_t length,
                        const Section& section, uint8_t* blocks, uint64_t room) const;
    ZqtSubImageTarget endpointTarget(const Section& section, const SubStream& stream, uint8_t* blocks,
                                     uint64_t room) const;
    bool readDxt1Section(const Section& section, uint8_t* blocks, uint64_t room, uint32_t levelIndex);

    // Endpoint and texture images (ZqtSubImages.cpp).
    bool decodeSubImage(uint64_t length, uint32_t pixelFormat, uint32_t columns, uint32_t rows,
                        ZqtSubImageTarget& target);
    static bool probeSubImageTiles(const ZqtCodestream& image, SubImageTiles& tiles);
    bool decodeByTileRows(const ZqtCodestream& image, const SubImageTiles& tiles,
                          const ZqtSubImageTarget& target);
    uint32_t tileRowsWithoutSharedBlocks(const SubImageTiles& tiles, const ZqtSubImageTarget& target,
                                         uint32_t first, uint32_t wanted) const;

    int32_t m_applicationSwfVersion;
    const uint8_t* m_data;
    size_t m_length;
    bool m_allowCompressedAlpha;
    uint8_t m_assumedVersion;

    ZqtTarget m_target = ZqtTarget::Rgba;
    uint8_t m_formatByte = 0;
    uint8_t m_formatVersion = 0;
    bool m_alpha = false;
    bool m_etc2V3Layout = false;
    uint32_t m_levelCount = 0, m_log2Width = 0, m_log2Height = 0;
    uint64_t m_payloadLength = 0;
    size_t m_cursor = 0;
    size_t m_payloadStart = 0;
    uint8_t m_levelEmpty[16] = {};

    Zunder::BackgroundThreadManager* m_workers = nullptr;

    uint8_t* m_output = nullptr;
    uint64_t m_outputSize = 0;
    uint64_t m_outputCursor = 0;
};

}  // namespace stage3d
