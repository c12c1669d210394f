#pragma once
// A growable array of UTF-16 units for assembling text before a representation is made.
//
// Invariant: storage is zero-filled and grows one unit before it is full, so the live
// units are always followed by a 0 unit and `units` can be read as a terminated string.

#include <cstdint>

namespace Zunder {

class VantorString16;

class UTF16Buffer {
public:
    // `capacity` is 1 or more.
    explicit UTF16Buffer(int capacity);
    ~UTF16Buffer();
    UTF16Buffer(const UTF16Buffer&) = delete;
    UTF16Buffer& operator=(const UTF16Buffer&) = delete;

    // New zero-filled storage of `n` units (at least 1) holding the live units that fit
    // before a 0 unit; a negative `n` is the fatal too-large stop.
    void reserve(int64_t n);
    void appendUnit(char16_t unit);
    void appendUnits(const char16_t* units, uint32_t n);
    void appendString(const VantorString16& text);

    const char16_t* units() const { return m_units; }
    uint32_t capacity() const { return m_capacity; }
    uint32_t length() const { return m_length; }

private:
    char16_t* m_units = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
};

}  // namespace Zunder
