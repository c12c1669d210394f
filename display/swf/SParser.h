#pragma once
// The one reader of a movie's bytes: a byte cursor and an MSB-first bit reader over a
// shared buffer. Its single error rule is a sticky overrun flag: a read beyond the
// data sets `overrun`, yields 0 (or null, or an all-zero field) and leaves `pos`
// alone, and every later read does the same. Callers test the flag once after a group
// of reads; nothing here throws or returns an error code, except the tag header, which
// tells a tag that has not arrived yet (-1) from a malformed stream (-2).
//
// The data ends at `readLimit`: the current tag's end (`tagEnd`, the record's end for
// other uses), or the buffer's end when that is nearer. A field is read against its
// tag's end whatever bytes are buffered after it, so a malformed tag reads the same
// whether the next tag has arrived or not.
//
// The bit reader keeps the unread bits in the top `bitCount` bits of `bitBuf` and
// refills four bytes at a time, big-endian; bytes at or past the read limit load as zero
// bits, so a record that ends inside its last word still reads correctly.

#include <cstdint>

#include "base/containers/SharedDataBuffer.h"
#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"

namespace coreplayer {

using Zunder::ColorTransform;
using Zunder::MATRIX;
using Zunder::SharedDataBuffer;
using Zunder::SRECT;

// The start-sound fields a sound channel takes from a SOUNDINFO record.
struct SoundInfo {
    static constexpr int kMaxEnvelopePoints = 8;
    struct EnvelopePoint {
        uint32_t pos44;
        uint16_t leftLevel;
        uint16_t rightLevel;
    };
    uint8_t syncFlags = 0;  // bit 0 SyncNoMultiple, bit 1 SyncStop
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    uint16_t loopCount = 0;
    int envelopePointCount = 0;
    EnvelopePoint envelope[kMaxEnvelopePoints] = {};
};

struct SParser {
    static constexpr int32_t kUnknownTagEnd = 0x20000000;
    static constexpr int32_t kTagNotArrived = -1;
    static constexpr int32_t kMalformedStream = -2;

    SParser() = default;
    SParser(const SParser&) = delete;
    SParser& operator=(const SParser&) = delete;
    ~SParser() { detach(); }

    void attach(uint8_t* data, int32_t startPos, int32_t length, bool ownsData = false);
    void attachShared(const SParser& other, int32_t startPos, int32_t length);
    void attachBuffer(SharedDataBuffer* shared, int32_t startPos, int32_t length);  // takes one reference
    void detach();
    void initBits() {
        bitBuf = 0;
        bitCount = 0;
    }

    int32_t getTagHeader(int32_t limit, int32_t* lengthOut = nullptr);

    uint8_t getByte();
    uint16_t getWord();
    uint32_t getDWord();
    int32_t readBytes(uint8_t* dst, int32_t n);
    void skipBytes(int32_t n, bool allowNegativePos = false);
    const char* getString(bool allowNegativePos = false);
    char* getStringCopy();  // systemAlloc'd; the caller frees it
    void skipString();
    uint32_t getColor(bool withAlpha);
    void getColor16(uint16_t out[4], bool withAlpha);
    uint32_t getEncodedU32();
    void getSoundInfo(SoundInfo* channel);
    bool checkOffsetTable(int32_t count, uint8_t fontFlags);

    uint32_t getBits(int n);
    int32_t getSBits(int n);
    bool getBit();
    void unreadBufferedBytes();

    void getRect(SRECT& rect);
    void getMatrix(MATRIX& matrix);
    void getColorTransform(ColorTransform& cx, bool withAlpha);
    void getMatrixChecked(MATRIX& matrix);
    void getColorTransformChecked(ColorTransform& cx, bool withAlpha);

    int32_t bufferLength() const { return buffer ? buffer->length : 0; }
    // Where the data a field may be read from ends.
    int32_t readLimit() const {
        return buffer && buffer->length != SharedDataBuffer::kUnboundedLength && buffer->length < tagEnd
                   ? buffer->length
                   : tagEnd;
    }
    const uint8_t* bytesAt(int32_t position) const { return buffer->data + position; }

    SharedDataBuffer* buffer = nullptr;
    int32_t pos = 0;
    int32_t tagPos = 0;
    int32_t tagEnd = 0;
    uint16_t tagCode = 0;
    uint8_t overrun = 0;
    uint32_t bitBuf = 0;
    int32_t bitCount = 0;

private:
    // True when `count` bytes from `pos` lie before the read limit; sets the overrun flag
    // otherwise.
    bool hasBytes(int64_t count);
    uint32_t loadWord();
};

}  // namespace coreplayer
