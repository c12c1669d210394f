/*
 * Decodes the byte and bit fields of a movie's tags from a reference-counted buffer. Byte reads
 * test the bounds and then advance `pos` by what they took, while bit reads refill through
 * `loadWord`, so `pos` runs ahead of the bits really used. Switching from bits to bytes therefore
 * needs `unreadBufferedBytes` to give whole unused bytes back, and a new run of bits needs
 * `initBits` to drop leftovers. The rectangle, matrix and colour transform readers do both
 * themselves, so they can be mixed freely with byte reads.
 */
#include "display/swf/SParser.h"

#include <cstring>

#include "base/memory/SystemAlloc.h"

namespace coreplayer {

void SParser::attach(uint8_t* data, int32_t startPos, int32_t length, bool ownsData) {
    detach();
    // A negative length means an unknown size. The tag end then becomes a large finite bound, so
    // the arithmetic against it still works.
    int32_t bufferLength = length < 0 ? SharedDataBuffer::kUnknownLength : length;
    buffer = SharedDataBuffer::create(data, bufferLength, ownsData, nullptr);
    pos = startPos;
    tagEnd = length < 0 ? kUnknownTagEnd : length;
    overrun = 0;
    initBits();
}

void SParser::attachShared(const SParser& other, int32_t startPos, int32_t length) {
    // The reference is taken before `attachBuffer` detaches, so a parser can attach to the buffer
    // it already holds without freeing it in between. `other` must have a buffer.
    other.buffer->retain();
    attachBuffer(other.buffer, startPos, length);
}

void SParser::attachBuffer(SharedDataBuffer* shared, int32_t startPos, int32_t length) {
    detach();
    buffer = shared;
    pos = startPos;
    // `length` is an end position counted from the buffer's start, not a byte count from
    // `startPos`. It is cut to the buffer's length when that is known.
    tagEnd = length < 0 ? kUnknownTagEnd : length;
    if (buffer->length != SharedDataBuffer::kUnknownLength && buffer->length < tagEnd)
        tagEnd = buffer->length;
    overrun = 0;
    initBits();
}

void SParser::detach() {
    if (buffer) buffer->release();
    buffer = nullptr;
    pos = tagPos = tagEnd = 0;
    tagCode = 0;
    overrun = 0;
    initBits();
}

bool SParser::hasBytes(int64_t count) {
    if (overrun) return false;
    if (pos < 0 || !buffer) {
        overrun = 1;
        return false;
    }
    // The sum is 64-bit so that a large count cannot wrap. Ending exactly at the limit is allowed:
    // at position 10 with limit 12, two bytes pass and three do not.
    if (static_cast<int64_t>(pos) + count > readLimit()) {
        overrun = 1;
        return false;
    }
    return true;
}

// Header reading keeps "not arrived" apart from "malformed": a tag that ends beyond the
// arrived data leaves `pos` at its header, so the caller can read it whole later.
int32_t SParser::getTagHeader(int32_t limit, int32_t* lengthOut) {
    int32_t length = bufferLength();
    bool unbounded = length == SharedDataBuffer::kUnboundedLength;
    if (overrun || pos < 0 || (!unbounded && pos > length)) {
        overrun = 1;
        return kMalformedStream;
    }
    tagPos = pos;
    if (static_cast<int64_t>(limit) - pos < 2) return kTagNotArrived;
    // The buffer itself ends inside the header although `limit` reaches further. The result is tag
    // code 0 with length 0 and the overrun flag set, which differs from a tag still on its way.
    if (!unbounded && static_cast<int64_t>(pos) + 2 > length) {
        overrun = 1;
        tagCode = 0;
        tagEnd = pos;
        if (pos <= limit) {
            if (lengthOut) *lengthOut = 0;
            return 0;
        }
        return kTagNotArrived;
    }
    const uint8_t* p = buffer->data + pos;
    // The low six bits are the length and the upper ten the code: bytes 0x43 0x02 form 0x0243,
    // which is code 9 with length 3. A length of 0x3F means that a 32-bit length follows.
    uint16_t codeAndLength = static_cast<uint16_t>(p[0] | p[1] << 8);
    pos += 2;
    uint32_t tagLength = codeAndLength & 0x3F;
    if (tagLength == 0x3F) {
        if (static_cast<int64_t>(limit) - pos < 4) {
            pos = tagPos;
            return kTagNotArrived;
        }
        if (!unbounded && static_cast<int64_t>(pos) + 4 > length) {
            tagLength = 0;
            overrun = 1;
        } else {
            p = buffer->data + pos;
            tagLength =
                static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
            pos += 4;
            if (tagLength & 0x80000000u) return kMalformedStream;
        }
    }
    int64_t end = static_cast<int64_t>(pos) + tagLength;
    if (end > 0x7FFFFFFF) return kMalformedStream;
    tagEnd = static_cast<int32_t>(end);
    if (tagEnd > limit) {
        pos = tagPos;
        return kTagNotArrived;
    }
    if (lengthOut) *lengthOut = static_cast<int32_t>(tagLength);
    tagCode = codeAndLength >> 6;
    return tagCode;
}

uint8_t SParser::getByte() {
    if (!hasBytes(1)) return 0;
    return buffer->data[pos++];
}

uint16_t SParser::getWord() {
    if (!hasBytes(2)) return 0;
    const uint8_t* p = buffer->data + pos;
    pos += 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t SParser::getDWord() {
    if (!hasBytes(4)) return 0;
    const uint8_t* p = buffer->data + pos;
    pos += 4;
    return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t SParser::readBytes(uint8_t* dst, int32_t n) {
    // Asking for more than the tag still holds is no error: with 5 bytes left and `n` at 8, five
    // are copied and 5 is returned. The flag is raised when the buffer ends before those bytes.
    int64_t count = static_cast<int64_t>(tagEnd) - pos;
    if (n < count) count = n;
    if (count < 1 || overrun) return 0;
    if (!hasBytes(count)) return 0;
    std::memcpy(dst, buffer->data + pos, static_cast<size_t>(count));
    pos += static_cast<int32_t>(count);
    return static_cast<int32_t>(count);
}

void SParser::skipBytes(int32_t n, bool allowNegativePos) {
    if (overrun) return;
    // `n` may be negative to step back, and landing exactly on the limit is allowed.
    int64_t target = static_cast<int64_t>(pos) + n;
    if (target > readLimit() || (!allowNegativePos && target < 0) || target < INT32_MIN) {
        overrun = 1;
        return;
    }
    pos = static_cast<int32_t>(target);
}

const char* SParser::getString(bool allowNegativePos) {
    if (overrun || !buffer || (pos < 0 && !allowNegativePos)) {
        overrun = 1;
        return nullptr;
    }
    const int32_t limit = readLimit();
    int32_t end = pos;
    for (;;) {
        if (end >= limit) {
            overrun = 1;
            return nullptr;
        }
        if (buffer->data[end] == 0) break;
        ++end;
    }
    // The result points into the buffer, so it lasts only as long as those bytes stay in place;
    // `getStringCopy` gives one that is independent. A string with no terminator before the limit
    // gives null.
    const char* text = reinterpret_cast<const char*>(buffer->data + pos);
    pos = end + 1;
    return text;
}

char* SParser::getStringCopy() {
    const char* text = getString();
    if (!text) return nullptr;
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(Zunder::systemAlloc(size, 0));
    std::memcpy(copy, text, size);
    return copy;
}

void SParser::skipString() {
    getString();
}

uint32_t SParser::getColor(bool withAlpha) {
    uint32_t red = getByte(), green = getByte(), blue = getByte();
    uint32_t alpha = withAlpha ? getByte() : 0xFF;
    // A colour cut short becomes 0 as a whole, not a mix of read and missing channels. Complete
    // bytes FF 80 00 without alpha give 0xFFFF8000.
    if (overrun) return 0;
    return alpha << 24 | red << 16 | green << 8 | blue;
}

void SParser::getColor16(uint16_t out[4], bool withAlpha) {
    uint16_t red = getByte(), green = getByte(), blue = getByte();
    uint16_t alpha = withAlpha ? getByte() : 255;
    if (overrun) red = green = blue = alpha = 0;
    out[0] = blue;
    out[1] = green;
    out[2] = red;
    out[3] = alpha;
}

// Reads seven bits per byte, lowest group first, while the top bit is set: E5 8E 26 gives 624485.
// The fifth byte adds just its low four bits and ends the value whatever its top bit says. On
// overrun the cursor returns to the first byte.
uint32_t SParser::getEncodedU32() {
    int32_t start = pos;
    uint32_t value = 0;
    for (int group = 0; group < 5; ++group) {
        uint8_t byte = getByte();
        if (overrun) {
            pos = start;
            return 0;
        }
        value |= group == 4 ? static_cast<uint32_t>(byte & 0x0F) << 28
                            : static_cast<uint32_t>(byte & 0x7F) << (7 * group);
        if (!(byte & 0x80)) break;
    }
    return value;
}

void SParser::getSoundInfo(SoundInfo* channel) {
    uint8_t flags = getByte();
    if (!channel) {
        // Without a channel the record is still stepped over, so that the caller lands on the
        // field after it. An envelope point takes 8 bytes: a 32-bit position and two 16-bit
        // levels.
        int32_t skip = (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 2 : 0);
        skipBytes(skip);
        if (flags & 8) skipBytes(8 * getByte());
        return;
    }
    channel->syncFlags = flags >> 4;
    // A field whose flag is clear keeps the value the channel already had.
    if (flags & 1) channel->inPoint = getDWord();
    if (flags & 2) channel->outPoint = getDWord();
    if (flags & 4) channel->loopCount = getWord();
    channel->envelopePointCount = 0;
    if (flags & 8) {
        int count = getByte();
        for (int i = 0; i < count; ++i) {
            // Points beyond the array's capacity are skipped rather than left unread, which keeps
            // the cursor right for what follows.
            if (i >= SoundInfo::kMaxEnvelopePoints) {
                skipBytes(8);
                continue;
            }
            auto& point = channel->envelope[i];
            point.pos44 = getDWord();
            point.leftLevel = getWord();
            point.rightLevel = getWord();
            channel->envelopePointCount = i + 1;
        }
    }
}

// The table's own end and every entry (an offset from the table start) must lie before
// the tag end and the buffer end; `pos` does not move.
bool SParser::checkOffsetTable(int32_t count, uint8_t fontFlags) {
    bool wide = fontFlags & 8;
    int64_t entrySize = wide ? 4 : 2;
    int64_t start = pos;
    int64_t length = bufferLength();
    if (overrun || start < 0 || count < 0 || start >= length) {
        overrun = 1;
        return false;
    }
    int64_t tableEnd = start + count * entrySize;
    // The table may end at the tag end but must stop short of the buffer's end. An empty table
    // skips this test and passes.
    if (count > 0 && (tableEnd > tagEnd || tableEnd >= length)) {
        overrun = 1;
        return false;
    }
    const uint8_t* p = buffer->data + start;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = p + i * entrySize;
        uint32_t offset = wide ? static_cast<uint32_t>(entry[0]) | entry[1] << 8 | entry[2] << 16 |
                                     static_cast<uint32_t>(entry[3]) << 24
                               : static_cast<uint32_t>(entry[0] | entry[1] << 8);
        int64_t at = start + offset;
        if (at >= tagEnd || at >= length) {
            overrun = 1;
            return false;
        }
    }
    return true;
}

// Loading at the limit itself is allowed and gives zeros, and `pos` moves by four even past the
// limit. With AB CD left the word is 0xABCD0000. An overrun thus shows up at a later refill or
// when a caller compares `pos` with the limit.
uint32_t SParser::loadWord() {
    const int32_t limit = readLimit();
    if (pos < 0 || pos > limit) {
        overrun = 1;
        return 0;
    }
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        int64_t at = static_cast<int64_t>(pos) + i;
        uint32_t byte = at < limit ? buffer->data[at] : 0;
        word |= byte << (24 - 8 * i);
    }
    pos += 4;
    return word;
}

uint32_t SParser::getBits(int n) {
    if (n < 1 || overrun) return 0;
    if (n > 32) n = 32;
    uint32_t result = 0;
    int wanted = n;
    // A field may straddle two words: with 3 bits held and 5 wanted, the 3 move up by two and the
    // new word supplies the low two. Shifts by 32 are undefined in C++, hence the special cases
    // for no held bits and for a full word.
    if (wanted > bitCount) {
        // The held bits form the high part of the result.
        if (bitCount > 0) result = (bitBuf >> (32 - bitCount)) << (wanted - bitCount);
        wanted -= bitCount;
        bitBuf = loadWord();
        bitCount = 32;
        if (overrun) return 0;
    }
    result |= wanted == 32 ? bitBuf : bitBuf >> (32 - wanted);
    bitBuf = wanted == 32 ? 0 : bitBuf << wanted;
    bitCount -= wanted;
    return result;
}

int32_t SParser::getSBits(int n) {
    if (n < 1) return 0;
    uint32_t value = getBits(n);
    if (n >= 32) return static_cast<int32_t>(value);
    // Copies the sign bit upwards: the five bits 11011 read as 27 and become -5.
    if (value & (1u << (n - 1))) value |= ~0u << n;
    return static_cast<int32_t>(value);
}

bool SParser::getBit() {
    if (overrun) return false;
    if (bitCount == 0) {
        bitBuf = loadWord();
        bitCount = 32;
        if (overrun) return false;
    }
    bool bit = bitBuf & 0x80000000u;
    bitBuf <<= 1;
    --bitCount;
    return bit;
}

void SParser::unreadBufferedBytes() {
    // With 19 bits held, two whole bytes go back and the 3 bits left belong to the byte already
    // begun.
    pos -= bitCount / 8;
    bitCount %= 8;
}

void SParser::getRect(SRECT& rect) {
    initBits();
    int n = static_cast<int>(getBits(5));
    rect.xmin = getSBits(n);
    rect.xmax = getSBits(n);
    rect.ymin = getSBits(n);
    rect.ymax = getSBits(n);
    unreadBufferedBytes();
    if (overrun) rect = SRECT{};
}

void SParser::getMatrix(MATRIX& matrix) {
    initBits();
    matrix.type = MATRIX::kFixedForm;
    if (getBit()) {
        int n = static_cast<int>(getBits(5));
        matrix._fixed.a = getSBits(n);
        matrix._fixed.d = getSBits(n);
    } else {
        matrix._fixed.a = matrix._fixed.d = Zunder::kFixedOne;
    }
    if (getBit()) {
        int n = static_cast<int>(getBits(5));
        matrix._fixed.b = getSBits(n);
        matrix._fixed.c = getSBits(n);
    } else {
        matrix._fixed.b = matrix._fixed.c = 0;
    }
    int n = static_cast<int>(getBits(5));
    matrix.tx = getSBits(n);
    matrix.ty = getSBits(n);
    unreadBufferedBytes();
    // Bits past the limit load as zeros without an error, so the matrix's true end is checked
    // here, once the unused bytes are back.
    if (pos > readLimit()) overrun = 1;
}

void SParser::getColorTransform(ColorTransform& cx, bool withAlpha) {
    initBits();
    bool hasAdd = getBit();
    bool hasMult = getBit();
    int n = static_cast<int>(getBits(4));
    cx.setIdentity();
    static constexpr ColorTransform::Channel order[] = {ColorTransform::kRed, ColorTransform::kGreen,
                                                        ColorTransform::kBlue, ColorTransform::kAlpha};
    int channels = withAlpha ? 4 : 3;
    // The add flag comes first in the stream, but the multipliers precede the offsets. Channels
    // not read keep their identity values.
    if (hasMult)
        for (int i = 0; i < channels; ++i) cx.pairs[order[i]].multiplier = static_cast<int16_t>(getSBits(n));
    if (hasAdd)
        for (int i = 0; i < channels; ++i) cx.pairs[order[i]].offset = static_cast<int16_t>(getSBits(n));
    unreadBufferedBytes();
    cx.flags = (hasAdd ? ColorTransform::kOffsets : 0) | (hasMult ? ColorTransform::kMultipliers : 0);
    if (overrun) cx.setIdentity();
}

void SParser::getMatrixChecked(MATRIX& matrix) {
    if (pos > readLimit()) {
        overrun = 1;
        return;
    }
    getMatrix(matrix);
}

void SParser::getColorTransformChecked(ColorTransform& cx, bool withAlpha) {
    if (pos > readLimit()) {
        overrun = 1;
        return;
    }
    getColorTransform(cx, withAlpha);
    // `getColorTransform` does not compare its end with the limit as `getMatrix` does, so it is
    // done here.
    if (pos > readLimit()) overrun = 1;
}

}  // namespace coreplayer
