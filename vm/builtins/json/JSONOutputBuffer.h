#pragma once
// The text a JSON serializer has written, as the units of the string it becomes, in a
// chain of fixed-size blocks outside the collected heap, so no script strings are made
// while writing. The blocks hold 8-bit (Latin-1) units while every unit written is below
// 0x100; the first wider unit widens all of them to 16-bit units once, so the string is
// made by copying the blocks in its final width. Every block is freed when the buffer
// goes, on every way out of the serializer. Past 2^31 - 1 units in all the process stops
// through the collector's too-large path.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Zunder {
class FixedMalloc;
}

namespace Quenvar {

class AvmCore;
class String;

class JSONOutputBuffer {
public:
    static constexpr size_t kBlockSize = 4096;

    JSONOutputBuffer();
    ~JSONOutputBuffer();
    JSONOutputBuffer(const JSONOutputBuffer&) = delete;
    JSONOutputBuffer& operator=(const JSONOutputBuffer&) = delete;

    // ASCII text. Units that leave room in the current block are stored here; the rest,
    // and the checks of the total, go through the slow path.
    void appendAscii(const char* bytes, size_t count) {
        if (fitsCurrentBlock(count)) {
            char* at = m_current->data + m_current->used;
            if (m_wide) {
                for (size_t i = 0; i < count; ++i) {
                    const char16_t unit = uint8_t(bytes[i]);
                    std::memcpy(at + 2 * i, &unit, sizeof unit);
                }
            } else {
                std::memcpy(at, bytes, count);
            }
            m_current->used += uint32_t(count << m_wide);
            m_total += int32_t(count);
            return;
        }
        appendSlow(reinterpret_cast<const uint8_t*>(bytes), count);
    }
    void appendAscii(char byte) { appendAscii(&byte, 1); }
    // Latin-1 units, whose OR the writer passes to noteUnitBits.
    void appendLatin1(const uint8_t* units, size_t count) {
        appendAscii(reinterpret_cast<const char*>(units), count);
    }
    void noteUnitBits(uint32_t unitBits) { m_unitBits |= unitBits; }
    void append16(const char16_t* units, size_t count) {
        if (m_wide && fitsCurrentBlock(count)) {
            std::memcpy(m_current->data + m_current->used, units, count * sizeof(char16_t));
            m_current->used += uint32_t(count * sizeof(char16_t));
            m_total += int32_t(count);
            return;
        }
        append16Slow(units, count);
    }
    int32_t totalUnits() const { return m_total; }

    // Writing in place: the place of the next unit when `units` more fit in the current
    // block, else null. The writer stores up to that many units there in the buffer's
    // width (8-bit units below 0x100 only, their OR passed to noteUnitBits) and then
    // counts the ones it stored with `commit`.
    void* room(size_t units) { return fitsCurrentBlock(units) ? m_current->data + m_current->used : nullptr; }
    bool isWide() const { return m_wide; }
    void commit(size_t units) {
        m_current->used += uint32_t(units << m_wide);
        m_total += int32_t(units);
    }

    // The whole text as one new script string.
    String* toString(AvmCore* core) const;

private:
    struct Block {
        Block* next;
        uint32_t used;  // bytes of `data`
        char data[kBlockSize - sizeof(Block*) - sizeof(uint32_t) - sizeof(uint32_t)];
    };
    static_assert(sizeof(Block) == kBlockSize);
    static_assert(sizeof(Block::data) % 2 == 0);

    bool fitsCurrentBlock(size_t units) const {
        return (units << m_wide) < sizeof(Block::data) - m_current->used &&
               units <= size_t(INT32_MAX - m_total);
    }
    bool isSevenBit() const { return m_unitBits < 0x80; }
    Block* newBlock();
    void appendSlow(const uint8_t* units, size_t count);
    void append16Slow(const char16_t* units, size_t count);
    void appendBytes(const void* bytes, size_t count);
    void countUnits(size_t count);
    void widen();
    static void copyBlocks(void* context, void* units);

    Zunder::FixedMalloc* const m_allocator;
    Block* m_first = nullptr;
    Block* m_current = nullptr;
    int32_t m_total = 0;  // units
    bool m_wide = false;
    uint32_t m_unitBits = 0;  // at least the OR of the 8-bit units written
};

}  // namespace Quenvar
