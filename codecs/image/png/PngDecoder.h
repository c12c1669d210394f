#pragma once
// The engine's own PNG reader: a PNG file held in memory into 32-bit premultiplied
// 0xAARRGGBB words. zlib does the inflating; everything else is here.
//
// Every colour type and bit depth of the format is read, with Adam7 interlacing,
// PLTE and tRNS (a palette's alphas, or the colour key of gray and RGB images). 16-bit
// samples keep their high byte. A pixel of alpha a is stored with each colour channel
// c as (c * a) >> 8; a pixel matching the colour key is stored as 0.
//
// The chunk walk stops at the first chunk that runs past the data, fails its CRC or is
// IEND; whatever the IDAT chunks before it inflated is drawn, so a cut file shows its
// first rows and leaves the rest transparent black. Every read stays inside the data.
//
// The decoder knows nothing of the player: the bitmap it fills sits behind PngTarget,
// which also answers whether a size is allowed before anything of that size is made.

#include <cstdint>

namespace codecs::png {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The bitmap a decode fills.
class PngTarget {
public:
    // The player's bitmap size limit.
    virtual bool isSizeAllowed(int32_t width, int32_t height) = 0;
    // width x height zero-filled words of the bitmap and their row stride in bytes, or
    // null when they cannot be had. `alpha` is the image's has-alpha answer.
    virtual uint8_t* allocatePixels(int32_t width, int32_t height, bool alpha, int32_t& rowBytes) = 0;

protected:
    ~PngTarget() = default;
};

class PngDecoder {
public:
    // `data` stays the caller's and must outlive the decoder.
    PngDecoder(const uint8_t* data, uint32_t length, PngTarget& target);
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // True when the signature and IHDR are valid and the size is allowed; sets the
    // size and the has-alpha answer (an alpha channel, or a tRNS chunk anywhere).
    bool readHeader();
    // Inflates, unfilters and stores the pixels. True also when the file has no IDAT
    // (nothing is drawn); false on a broken stream or chunk, a palette image without
    // PLTE, or pixels the target cannot give.
    bool decode();

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool hasAlpha() const { return m_hasAlpha != 0; }

private:
    struct Pass {
        uint32_t rowBytes = 0;  // with the filter byte
        uint32_t rows = 0;
        uint32_t pixels = 0;
    };

    // The length of the chunk at the position, or -1 when it runs past the data, fails
    // its CRC or is IEND; the position is left just after the type.
    int64_t readChunkHeader(uint32_t& type);
    Pass passSize(int pass) const;
    uint32_t crcOf(const uint8_t* bytes, uint32_t count) const;
    bool readTransparency(const uint8_t* chunk, uint32_t length);
    // Where drawing stands: the next row to unfilter and store, over all passes, in the
    // buffer the passes are inflated into one after the other.
    struct Drawing {
        Pass passes[8];
        int firstPass = 0, pass = 0, lastPass = 0;
        uint32_t row = 0;
        uint64_t offset = 0;
        uint8_t* rows = nullptr;
        uint8_t* pixels = nullptr;
        int32_t rowBytes = 0;
        const uint8_t* zeros = nullptr;  // the row above a pass's first row
        uint32_t* words = nullptr;       // one row of straight ARGB words
    };
    // Unfilters and stores every row that lies wholly below `available` bytes.
    void drawRows(Drawing& drawing, uint64_t available);
    // Stores every row again from the unfiltered buffer.
    void redrawRows(const Drawing& drawing);
    void storeRow(const Drawing& drawing, int pass, uint32_t y, const uint8_t* row);
    void convertRow(const uint8_t* row, uint32_t count, uint32_t* out) const;

    PngTarget& m_target;
    uint32_t m_position = 0;
    uint32_t m_length = 0;
    const uint8_t* m_data = nullptr;
    uint32_t m_colourKey = 0;
    // A 16-bit image's key samples as the tRNS chunk stores them (big-endian).
    uint8_t m_wideKey[6] = {};
    uint32_t m_hasAlpha = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_colourType = 0;
    uint16_t m_bitDepth = 0;
    uint32_t m_channels = 1;
    uint32_t m_bytesPerPixel = 1;
    bool m_interlaced = false;
    uint32_t m_afterHeader = 0;
    // The chunks ending before this offset passed their CRC in readHeader's walk.
    uint64_t m_checkedEnd = 0;
    uint32_t m_palette[256] = {};
    uint32_t m_crcTable[256] = {};
};

}  // namespace codecs::png
