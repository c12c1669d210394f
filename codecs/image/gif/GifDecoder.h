#pragma once
// The first image of a GIF87a or GIF89a file, decoded into 8-bit palette indices at the
// logical screen's size; later images, comments and application extensions are
// skipped. Every read stays inside the given bytes: truncated data ends the decode,
// keeping what was written.
//
// The decoder asks its target for the pixels once it knows the palette in use; the
// target applies its owner's size limit before it allocates anything.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace codecs {

class GifTarget {
public:
    // Pixels for `width` x `height` indices `rowBytes` apart, with the palette (a count
    // word and 256 0xAARRGGBB entries); null when the size is refused or allocation
    // fails.
    virtual uint8_t* allocateIndexed(int32_t width, int32_t height, const uint32_t* paletteWithCount,
                                     bool hasAlpha, int32_t& rowBytes) = 0;

protected:
    ~GifTarget() = default;
};

class GifDecoder {
public:
    static constexpr int32_t kMaxCodes = 4096;

    // `target` may be null: the image is then decoded and thrown away.
    GifDecoder(const uint8_t* data, size_t length, GifTarget* target);
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    bool readHeader();
    bool decodeFirstImage();

    int32_t screenWidth() const { return m_screenWidth; }
    int32_t screenHeight() const { return m_screenHeight; }
    int32_t backgroundIndex() const { return m_background; }
    int32_t transparentIndex() const { return m_transparent; }
    const uint32_t* globalPalette() const { return m_globalPalette; }

private:
    struct WorkArea {
        uint16_t prefix[kMaxCodes];
        uint8_t suffix[kMaxCodes];
        uint8_t stack[kMaxCodes];
        uint8_t block[255];
        uint32_t bits;
        int32_t bitCount;
        int32_t blockPos;
        int32_t blockLength;
    };

    bool has(size_t count) const { return m_length - m_pos >= count; }
    int32_t readSubBlock();
    bool readColorTable(uint32_t* paletteWithCount, int32_t count);
    int32_t readCode(int32_t size);
    void resetCodeReader();
    bool skipSubBlocks();
    bool decodeImageData(int32_t left, int32_t top, int32_t width, int32_t height, bool interlaced,
                         uint32_t* palette);

    size_t m_pos = 0;
    size_t m_length;
    const uint8_t* m_data;
    GifTarget* m_target;
    std::unique_ptr<WorkArea> m_work;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    int32_t m_background = 0;
    int32_t m_globalCount = 0;
    int32_t m_transparent = -1;
    uint32_t m_globalPalette[1 + 256] = {};
};

}  // namespace codecs
