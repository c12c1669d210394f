/*
 * Reads and writes bytes at a movable position, with a bit writer on top that gathers bits from
 * the top of m_bits and passes each full byte to the byte writer. Byte writes and seeks ignore the
 * pending bits, so these must be flushed first to land in the right place.
 */
#include "codecs/image/jpegxr/JxrStream.h"

#include <cstring>
#include <new>

namespace codecs::jpegxr {

namespace {

constexpr int32_t kFirstWriteBuffer = 65536;
constexpr int32_t kLargestStream = 0x7FFFFFFE;

}  // namespace

// Past the end it fills with 0xFF, leaves the position alone and still returns n, so the result
// doesn't reveal a short read.
int32_t JxrStream::read(uint8_t* dst, int32_t n) {
    if (n < 1) return 0;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t byte = 0xFF;
        if (m_position < m_length) {
            byte = m_data ? m_data[m_position] : m_buffer ? m_buffer[m_position] : 0xFF;
            ++m_position;
        }
        dst[i] = byte;
    }
    return n;
}

int32_t JxrStream::seek(int32_t offset, int whence) {
    int64_t target = whence == 1   ? int64_t(m_position) + offset
                     : whence == 2 ? int64_t(m_length) - offset
                                   : offset;
    if (target < 0) target = 0;
    if (target > kLargestStream) target = kLargestStream;
    if (target < m_length) {
        m_position = int32_t(target);
    } else if (m_buffer || isWriteStream()) {
        if (reserve(int32_t(target))) {
            m_length = int32_t(target) + 1;
            m_position = int32_t(target);
        }
    } else {
        // Without a buffer to grow, the position stops at the last byte: length 10, target 20
        // gives 9.
        m_position = m_length > 0 ? m_length - 1 : 0;
    }
    return m_position;
}

// Makes `index` itself writable, doubling the capacity: index 65536 needs 131072 bytes. New memory
// is zeroed, so gaps left by a seek hold zeros.
bool JxrStream::reserve(int32_t index) {
    if (m_failed || index < 0) return false;
    if (!m_buffer) {
        m_buffer.reset(new (std::nothrow) uint8_t[kFirstWriteBuffer]());
        if (!m_buffer) return m_failed = true, false;
        m_capacity = kFirstWriteBuffer;
    }
    // Held in 64 bits so that doubling past 2^30 can't overflow before the limit check.
    int64_t capacity = m_capacity;
    while (capacity <= index) capacity *= 2;
    if (capacity == m_capacity) return true;
    if (capacity > kLargestStream + int64_t(1)) return m_failed = true, false;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size_t(capacity)]());
    if (!grown) return m_failed = true, false;
    std::memcpy(grown.get(), m_buffer.get(), size_t(m_capacity));
    m_buffer = std::move(grown);
    m_capacity = int32_t(capacity);
    return true;
}

int32_t JxrStream::write(const uint8_t* src, int32_t n) {
    if (!isWriteStream() || n < 1) return 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!reserve(m_position)) return 0;
        if (m_position >= m_length) m_length = m_position + 1;
        m_buffer[m_position++] = src[i];
    }
    return n;
}

// Drops the bits left of a partly read byte: with 13 held, 5 go and 8 stay.
void JxrStream::alignReadBits() {
    const int32_t partial = m_bitCount % 8;
    m_bits = partial < 32 ? m_bits << partial : 0;
    m_bitCount -= partial;
}

// Returns whole unread bytes to the stream: 19 held bits move the position back by 2, and the
// other 3 are dropped.
int32_t JxrStream::endReadBits() {
    m_mark = m_position;
    const int32_t unread = m_bitCount / 8;
    m_position -= unread;
    if (m_position < 0) m_position = 0;
    m_mark -= unread;
    resetBits();
    return m_position;
}

void JxrStream::writePendingByte() {
    const uint8_t byte = uint8_t(m_bits >> 24);
    write(&byte, 1);
    m_bits = 0;
    m_bitCount = 0;
    ++m_mark;
}

void JxrStream::writeBit(uint32_t bit) {
    // A full byte stays pending until the next bit arrives, so m_bitCount runs from 0 to 8.
    if (m_bitCount == 8) writePendingByte();
    m_bits |= (bit & 1u) << (31 - m_bitCount);
    ++m_bitCount;
}

void JxrStream::writeBits(uint32_t v, int n) {
    if (n < 1 || n > 32) return;
    for (int i = n - 1; i >= 0; --i) writeBit(v >> i);
}

void JxrStream::writeByte(uint32_t v) {
    if (m_bitCount == 0 || m_bitCount == 8) {
        if (m_bitCount == 8) writePendingByte();
        m_bits = (v & 0xFFu) << 24;
        m_bitCount = 8;
        return;
    }
    writeBits(v & 0xFF, 8);
}

void JxrStream::writeU16(uint32_t v) {
    writeByte(v >> 8);
    writeByte(v);
}

void JxrStream::writeU32(uint32_t v) {
    writeU16(v >> 16);
    writeU16(v);
}

void JxrStream::padWriteBits() {
    // The unused low bits are already zero, so raising the count is enough: 101 becomes 0xA0.
    if (m_bitCount > 0) m_bitCount = 8;
}

void JxrStream::flushWriteBits() {
    if (m_bitCount > 0) writePendingByte();
}

void JxrStream::finishWriteBits() {
    if (m_bitCount == 8) writePendingByte();
    m_mark = 0;
}

// A first byte up to 250 is the high half of a two-byte value; larger ones are markers. 64255
// gives 250, 255, while 64256 gives 251 and four bytes.
void JxrStream::writeVarLength(uint64_t v) {
    if (v == 0) {
        writeByte(254);
    } else if ((v >> 8) <= 250) {
        writeByte(uint32_t(v >> 8));
        writeByte(uint32_t(v & 255));
    } else if (v <= 0xFFFFFFFFull) {
        writeByte(251);
        writeU32(uint32_t(v));
    } else {
        writeByte(252);
        writeU32(uint32_t(v >> 32));
        writeU32(uint32_t(v));
    }
}

}  // namespace codecs::jpegxr
