#pragma once
// The text a JSON serializer has written: UTF-8 bytes in a chain of fixed-size blocks
// outside the collected heap, so no script strings are made while writing. Every block
// is freed when the buffer goes, on every way out of the serializer. Past 2^31 - 1
// bytes in all the process stops through the collector's too-large path.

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

    // Bytes that leave room in the current block are copied here; the rest, and the
    // checks of the total, go through appendSlow.
    void append(const char* bytes, size_t count) {
        if (count < sizeof(Block::data) - m_current->used && count <= size_t(INT32_MAX - m_total)) {
            std::memcpy(m_current->data + m_current->used, bytes, count);
            m_current->used += uint32_t(count);
            m_total += int32_t(count);
            return;
        }
        appendSlow(bytes, count);
    }
    void append(char byte) { append(&byte, 1); }
    int32_t totalBytes() const { return m_total; }

    // The whole text as one new script string.
    String* toString(AvmCore* core) const;

private:
    struct Block {
        Block* next;
        uint32_t used;
        char data[kBlockSize - sizeof(Block*) - sizeof(uint32_t) - sizeof(uint32_t)];
    };
    static_assert(sizeof(Block) == kBlockSize);

    Block* newBlock();
    void appendSlow(const char* bytes, size_t count);

    Zunder::FixedMalloc* const m_allocator;
    Block* m_first = nullptr;
    Block* m_current = nullptr;
    int32_t m_total = 0;
};

}  // namespace Quenvar
