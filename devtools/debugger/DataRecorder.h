#pragma once
// The growable byte buffer in which the debugger builds its messages, and in which the
// connection collects the bytes it receives. Integers go least significant byte first,
// unaligned; texts end with one zero byte.

#include <cstdint>
#include <string_view>

namespace coreplayer {

class DataRecorder {
public:
    static constexpr int32_t kInitialCapacity = 1024;
    // The room added beyond twice the length when the buffer grows.
    static constexpr int32_t kGrowthSlack = 8192;

    DataRecorder();
    ~DataRecorder();
    DataRecorder(const DataRecorder&) = delete;
    DataRecorder& operator=(const DataRecorder&) = delete;

    // Makes room for `count` more bytes: a new block of count + 2 x length + slack when the
    // current one is too small. Growth that cannot allocate takes the out-of-memory path.
    void ensureCapacity(int32_t count);
    void writeU8(uint8_t value);
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    void writeU64(uint64_t value);
    void writeBytes(const void* bytes, int32_t count);
    // The text and one zero byte; null writes the zero byte alone.
    void writeCString(const char* text);
    // The text up to its first zero byte, then one zero byte.
    void writeText(std::string_view text);
    // Overwrites four bytes at `offset` (a length written before its payload was known).
    void patchU32(int32_t offset, uint32_t value);
    // Removes the first `count` bytes, moving the rest to the front.
    void removeFront(int32_t count);
    // Zero-fills the whole block and empties the buffer.
    void clear();

    const uint8_t* data() const { return m_data; }
    int32_t length() const { return m_length; }
    int32_t capacity() const { return m_capacity; }

private:
    uint8_t* m_data;
    int32_t m_capacity;
    int32_t m_length = 0;
};

}  // namespace coreplayer
