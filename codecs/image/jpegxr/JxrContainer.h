#pragma once
// The JPEG XR file container: a little-endian tagged file ("II", 0xBC, 0x01, the
// offset of the first image file directory), whose directories (IFDs) of tagged
// entries give each image's pixel format, size and the offset and length of its
// codestream, and of a separate alpha codestream when there is one.
//
// The error word is sticky: 0, -1 bad argument or call out of order, -2 bad
// signature, -4 read or seek past the data, -5 an unsupported or inconsistent value,
// -6 out of memory. Every operation returns at once while it is set, and every
// getter then answers its neutral value (0, kNoPixelFormat, 255). Parsing reads only
// inside the data: every offset is checked by seeking to it.

#include <cstdint>
#include <memory>

#include "codecs/image/jpegxr/JxrStream.h"

namespace codecs::jpegxr {

enum JxrTag : uint16_t {
    kTagIccProfile = 0x8773,
    kTagPixelFormat = 0xBC01,
    kTagImageWidth = 0xBC80,
    kTagImageHeight = 0xBC81,
    kTagImageOffset = 0xBCC0,
    kTagImageByteCount = 0xBCC1,
    kTagAlphaOffset = 0xBCC2,
    kTagAlphaByteCount = 0xBCC3,
    kTagImageBandPresence = 0xBCC4,
    kTagAlphaBandPresence = 0xBCC5,
    kTagPaddingData = 0xEA1C,
};

class JxrContainer {
public:
    static constexpr uint32_t kMaxImages = 64;

    // One tagged entry: the 4 value bytes of the file when the value fits there,
    // else an owned array of `count` values.
    struct Entry {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        uint32_t value = 0;
        std::unique_ptr<uint8_t[]> array;
    };

    static std::unique_ptr<JxrContainer> create();

    int32_t parse(const uint8_t* data, int32_t size);
    int32_t getError() const { return m_error; }
    uint32_t getImageCount();
    uint32_t getPixelFormatIndex(uint32_t image);
    uint32_t getImageWidth(uint32_t image) { return requiredNumber(image, kTagImageWidth); }
    uint32_t getImageHeight(uint32_t image) { return requiredNumber(image, kTagImageHeight); }
    uint32_t getImageOffset(uint32_t image) { return requiredNumber(image, kTagImageOffset); }
    uint32_t getImageByteCount(uint32_t image) { return requiredNumber(image, kTagImageByteCount); }
    uint32_t getAlphaOffset(uint32_t image) { return optionalNumber(image, kTagAlphaOffset); }
    uint32_t getAlphaByteCount(uint32_t image) { return optionalNumber(image, kTagAlphaByteCount); }
    uint8_t getImageBandPresence(uint32_t image) { return bandPresence(image, kTagImageBandPresence); }
    uint8_t getAlphaBandPresence(uint32_t image) { return bandPresence(image, kTagAlphaBandPresence); }

    // Writing one image: beginWrite, addImage, the setters, writeIfd, the codestream
    // appended to stream(), finishImage.
    int32_t beginWrite();
    int32_t addImage();
    int32_t setPixelFormatIndex(uint32_t index);
    uint32_t getStoredPixelFormatIndex();
    void setImageSize(uint32_t width, uint32_t height) { m_width = width, m_height = height; }
    void setImageFlag(bool flag) { m_imageFlag = flag; }
    void setHasAlpha(bool alpha) { m_hasAlpha = alpha; }
    int32_t writeIfd();
    int32_t finishImage();

    JxrStream& stream() { return m_stream; }
    const Entry* findEntry(uint32_t image, uint16_t tag) const;

private:
    JxrContainer() = default;

    int32_t fail(int32_t code) { return m_error = code; }
    int32_t readIfd(uint32_t offset, int32_t size, uint32_t& next);
    int32_t resolveValue(Entry& entry, int32_t size);
    uint32_t requiredNumber(uint32_t image, uint16_t tag);
    uint32_t optionalNumber(uint32_t image, uint16_t tag);
    uint8_t bandPresence(uint32_t image, uint16_t tag);

    uint32_t m_ifdCount = 0;
    uint32_t m_entryCounts[kMaxImages] = {};
    std::unique_ptr<Entry[]> m_entries[kMaxImages];
    JxrStream m_stream;

    uint32_t m_fileStart = 0;
    uint32_t m_ifdEnd = 0;
    uint32_t m_byteCountPatch = 0;
    uint32_t m_imageOffset = 0;
    uint32_t m_alphaByteCountPatch = 0;
    uint32_t m_alphaOffsetPatch = 0;
    uint32_t m_alphaStart = 0;
    bool m_imageFlag = false;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint8_t m_pixelFormat[16] = {};
    bool m_hasPixelFormat = false;
    bool m_hasAlpha = false;
    int32_t m_error = 0;
};

}  // namespace codecs::jpegxr
