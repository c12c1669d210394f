#pragma once
// The lossless block codec of screen video (FLV codecs 3 and 6). A picture is a grid of
// blocks, block row 0 being the bottom band of the picture; each block keeps its own
// 24-bit pixels (blue, green, red, rows bottom-up, no padding) from packet to packet
// until a packet carries new data for it. Version 2 adds palette pixels, blocks whose
// zlib stream continues the block's last key-frame data (priming) and blocks that
// replace a band of rows only (diff blocks); both refer to the key-frame copies, which
// change only on decodes that use neither.
//
// Every write into a block stays inside its pixel buffer: decompression is bounded by
// the block's capacity, and a diff band or prime outside the block fails the packet.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace coreplayer {

struct ScreenVideoBlock {
    std::vector<uint8_t> pixels;  // current pixels, `length` bytes valid
    uint32_t length = 0;
    std::vector<uint8_t> keyPixels;
    uint32_t keyLength = 0;
    std::vector<uint8_t> keyCoded;  // palette-coded bytes of the key-frame decode
    uint32_t keyCodedLength = 0;
    uint32_t height = 0, width = 0;
    uint32_t byteOffset = 0, pictureRowBytes = 0;
    uint8_t format = 0, diffStart = 0, diffCount = 0;
    bool updated = false;
};

class ScreenVideoCodec {
public:
    static constexpr uint32_t kPaletteEntries = 128;

    ScreenVideoCodec() = default;
    virtual ~ScreenVideoCodec() = default;
    ScreenVideoCodec(const ScreenVideoCodec&) = delete;
    ScreenVideoCodec& operator=(const ScreenVideoCodec&) = delete;

    // Decompresses `srcLength` bytes into at most `dstLength` bytes and writes back the
    // length produced.
    virtual bool decompress(uint8_t* dst, uint32_t& dstLength, const uint8_t* src, uint32_t srcLength) = 0;

    // False when the grid has no block.
    bool configure(uint32_t width, uint32_t height, uint32_t blockWidth, uint32_t blockHeight);
    // The bytes of block data consumed, or -1 on a format error.
    int32_t decodePacket(const uint8_t* data, uint32_t size, uint32_t codecId);
    ScreenVideoBlock* block(uint32_t row, uint32_t column);

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    uint32_t blockColumns() const { return m_columns; }
    uint32_t blockRows() const { return m_rows; }
    uint32_t blockWidth() const { return m_blockWidth; }
    uint32_t blockHeight() const { return m_blockHeight; }
    const uint32_t* palette() const { return m_palette.get(); }

private:
    void allocateBlocks(uint32_t blockWidth, uint32_t blockHeight);
    int32_t decodeBlocks(const uint8_t* data, uint32_t size, uint32_t codecId);
    uint32_t readPalette(const uint8_t* data, uint32_t size);
    bool decodeBlockV2(ScreenVideoBlock& block, const uint8_t* src, uint32_t srcLength, uint32_t capacity);
    bool inflateBlock(ScreenVideoBlock& block, const uint8_t* src, uint32_t srcLength, uint32_t capacity,
                      uint32_t& produced);
    uint32_t convertIndexed(uint8_t* dst, uint32_t dstLength, const uint8_t* src, uint32_t srcLength,
                            uint8_t format) const;
    void makeTables();

    std::unique_ptr<uint32_t[]> m_colours15;
    std::unique_ptr<uint32_t[]> m_palette;
    std::vector<uint8_t> m_scratch;
    uint32_t m_scratchSize = 0;
    uint32_t m_width = 0, m_height = 0;
    uint32_t m_columns = 0, m_rows = 0;
    uint32_t m_blockWidth = 64, m_blockHeight = 64;
    std::vector<std::unique_ptr<ScreenVideoBlock>> m_grid;
};

// The picture header of a screen video packet: the block and image sizes; false for a
// packet shorter than 7 bytes or of frame type 0, or for an empty image.
struct ScreenVideoHeader {
    uint32_t blockWidth = 0, blockHeight = 0, width = 0, height = 0;
};
bool parseScreenVideoHeader(const uint8_t* payload, uint32_t size, ScreenVideoHeader& header);

// Every block of the codec's picture as 32-bit pixels (blue, green, red, alpha 255; a
// block without pixels opaque black) into `width` x `height` pixels whose top row is at
// `base`, rows `rowBytes` apart (negative for a bottom-up buffer).
void drawScreenVideoBlocks(ScreenVideoCodec& codec, uint8_t* base, ptrdiff_t rowBytes, int32_t width,
                           int32_t height);

// The codec with zlib's `uncompress` as its decompression.
class ZlibScreenVideoCodec : public ScreenVideoCodec {
public:
    bool decompress(uint8_t* dst, uint32_t& dstLength, const uint8_t* src, uint32_t srcLength) override;
};

}  // namespace coreplayer
