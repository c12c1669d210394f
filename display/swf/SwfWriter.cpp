/*
 * Builds little-endian tag data in a growing heap block, with a one-byte accumulator beside it for
 * fields packed by the bit. Every append goes through writeBytes, which asks ensureCapacity for
 * room and then advances length, while the patch methods only rewrite bytes below length. Byte
 * writes do not look at the pending bits, so flushBits must run between a row of bits and the
 * bytes that follow it. beginTag and endTag share one set of tag fields, so one tag can be open at
 * a time.
 */
#include "display/swf/SwfWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/memory/SystemAlloc.h"

namespace coreplayer {

using Zunder::systemAlloc;
using Zunder::systemFree;

SwfWriter::~SwfWriter() {
    systemFree(data);
}

bool SwfWriter::ensureCapacity(int64_t wanted) {
    if (wanted <= capacity) return true;
    if (wanted > 0x7FFFFFFF) return false;
    // Doubling spares repeated small writes a copy each time: the first byte asks for 1 and gets
    // 256, and the 257th gets 768. The sum is done in 64 bits, so it cannot overflow before the
    // cap applies.
    const int64_t grown =
        std::min<int64_t>(0x7FFFFFFF, std::max<int64_t>(wanted, int64_t(capacity) * 2 + 256));
    auto* block = static_cast<uint8_t*>(systemAlloc(static_cast<size_t>(grown), Zunder::kSystemAllocMayFail));
    if (!block) return false;
    if (data) std::memcpy(block, data, static_cast<size_t>(length));
    systemFree(data);
    data = block;
    capacity = static_cast<int32_t>(grown);
    return true;
}

void SwfWriter::writeBytes(const void* bytes, int32_t n) {
    if (n <= 0 || !ensureCapacity(int64_t(length) + n)) return;
    std::memcpy(data + length, bytes, static_cast<size_t>(n));
    length += n;
}

void SwfWriter::writeU16(uint32_t value) {
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    writeBytes(bytes, 2);
}

void SwfWriter::writeU32(uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    writeBytes(bytes, 4);
}

void SwfWriter::writeBits(uint32_t value, int32_t n) {
    for (int32_t bit = std::min(n, 32) - 1; bit >= 0; --bit) {
        bitByte = bitByte << 1 | ((value >> bit) & 1);
        if (--bitFree == 0) {
            writeByte(static_cast<uint8_t>(bitByte));
            bitByte = 0;
            bitFree = 8;
        }
    }
}

void SwfWriter::flushBits() {
    if (bitFree == 8) return;
    // Pads the low end with zeros: after the bits 101, bitFree is 5 and the byte written is 0xA0.
    writeByte(static_cast<uint8_t>(bitByte << bitFree));
    bitByte = 0;
    bitFree = 8;
}

int32_t SwfWriter::significantBits(uint32_t value) {
    int32_t bits = 0;
    for (; value; value >>= 1) ++bits;
    return bits;
}

void SwfWriter::writeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    bitByte = 0;
    bitFree = 8;
    auto magnitude = [](int32_t v) { return v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v); };
    const uint32_t largest = std::max({magnitude(xmin), magnitude(xmax), magnitude(ymin), magnitude(ymax)});
    // One bit beyond the magnitude leaves room for the sign: 20000 takes 15 bits, so each of the
    // four fields gets 16.
    const int32_t nbits = std::max(1 + significantBits(largest), 15);
    writeBits(static_cast<uint32_t>(nbits), 5);
    for (int32_t v : {xmin, xmax, ymin, ymax}) writeBits(static_cast<uint32_t>(v), nbits);
    flushBits();
}

void SwfWriter::writeStraightEdge(int32_t delta, bool vertical) {
    constexpr int32_t kLongestStep = 32767;
    // 40000 becomes an edge of 32767 and one of 7233. The second needs 13 bits and a sign, so
    // numBits is 14 and its size field holds 12.
    while (delta >= 32768 || delta <= -32768) {
        const int32_t step = delta > 0 ? kLongestStep : -kLongestStep;
        writeStraightEdge(step, vertical);
        delta -= step;
    }
    // A field narrower than 2 bits cannot be written: 0 takes the narrowest.
    const int32_t numBits = std::max(2, significantBits(static_cast<uint32_t>(std::abs(delta))) + 1);
    writeBits(1, 1);  // edge
    writeBits(1, 1);  // straight
    writeBits(static_cast<uint32_t>(numBits - 2), 4);
    writeBits(0, 1);  // not a general line
    writeBits(vertical ? 1 : 0, 1);
    writeBits(static_cast<uint32_t>(delta), numBits);
}

void SwfWriter::writeBitmapFillMatrix() {
    static constexpr uint8_t kScaleTwenty[7] = {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};
    writeBytes(kScaleTwenty, sizeof kScaleTwenty);
}

void SwfWriter::beginTag(uint16_t code, bool longForm) {
    tagCode = code;
    tagStart = length;
    longTag = longForm;
    writeU16(0);
    if (longForm) writeU32(0);
}

void SwfWriter::endTag() {
    if (tagCode < 0) return;
    const int32_t headerLength = longTag ? 6 : 2;
    const int32_t body = length - tagStart - headerLength;
    // The body comes out negative when beginTag found no room for its header, and then nothing is
    // patched. A short tag 2 with 10 bytes gets 2 << 6 | 10, which is 138.
    if (body >= 0) {
        if (longTag) {
            patchU16(tagStart, uint32_t(tagCode) << 6 | 0x3F);
            patchU32(tagStart + 2, static_cast<uint32_t>(body));
        } else {
            patchU16(tagStart, uint32_t(tagCode) << 6 | static_cast<uint32_t>(body));
        }
    }
    tagCode = -1;
}

void SwfWriter::patchU16(int32_t offset, uint32_t value) {
    if (offset < 0 || offset + 2 > length) return;
    data[offset] = uint8_t(value);
    data[offset + 1] = uint8_t(value >> 8);
}

void SwfWriter::patchU32(int32_t offset, uint32_t value) {
    if (offset < 0 || offset + 4 > length) return;
    for (int i = 0; i < 4; ++i) data[offset + i] = uint8_t(value >> (8 * i));
}

}  // namespace coreplayer
