#pragma once
// A byte string with an ownership policy. An owned buffer frees its bytes when
// destroyed; a growable one may reallocate to grow; a bounded one never holds more than
// the capacity it was first given (later growth does not change the capacity). A
// buffer that is neither growable nor bounded is held to its capacity too. A buffer
// without memory takes it, zero-filled, the first time it needs bytes.

#include <cstdint>

#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class DataBuffer : public RefCounted {
public:
    // Options of `init`.
    static constexpr uint32_t kBorrow = 1;  // point at the caller's bytes, copy nothing
    static constexpr uint32_t kOwned = 2;
    static constexpr uint32_t kGrowable = 4;
    static constexpr uint32_t kBounded = 8;

    DataBuffer() = default;
    // Stops the process when the memory cannot be had.
    DataBuffer(const void* data, uint32_t length, uint32_t options = 0);
    ~DataBuffer() override;

    // Gives the buffer its memory; fails when it has some already. Without kBorrow the
    // bytes are allocated zero-filled (a zero length still allocates), `data` is copied
    // in when given, and the buffer owns and may grow them; kBorrow needs data.
    virtual bool init(const void* data, uint32_t length, uint32_t options);

    uint8_t* bytes() const { return m_bytes; }
    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }
    bool isOwned() const { return m_flags & kOwnedFlag; }
    bool isGrowable() const { return m_flags & kGrowableFlag; }
    bool isBounded() const { return m_flags & kBoundedFlag; }

    // New bytes of a growth are zero; shrinking never reallocates.
    bool setLength(uint32_t length);
    bool grow(uint32_t count);
    // Null data only extends the buffer.
    bool append(const void* data, uint32_t count);
    bool appendBuffer(const DataBuffer* other);
    // Pairs of hexadecimal digits, either case; an odd length fails before anything is
    // appended, any other bad character fails and leaves the length as it was.
    bool appendHexString(const char* text);
    // Two lower-case digits a byte, high nibble first; null data appends zero digits.
    bool appendHexOf(const void* data, uint32_t count);

    // h = h * 65587 + b over the bytes taken as signed, modulo 2^32.
    uint32_t hash() const;
    // -1, 0 or 1: bytes over the shorter length, then the shorter is smaller.
    int compare(const void* data, uint32_t count) const;
    int compareTo(const DataBuffer* other) const;
    bool equals(const DataBuffer* other) const { return compareTo(other) == 0; }
    bool equals(const void* data, uint32_t count) const { return compare(data, count) == 0; }

private:
    static constexpr uint8_t kOwnedFlag = 1;
    static constexpr uint8_t kGrowableFlag = 2;
    static constexpr uint8_t kBoundedFlag = 4;

    uint8_t* m_bytes = nullptr;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
    uint8_t m_flags = 0;
};

}  // namespace net::p2p
