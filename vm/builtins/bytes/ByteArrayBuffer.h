#pragma once
// The storage of one or more byte arrays, on the fixed heap and counted, so that byte
// arrays of several workers can share it.
//
// A stray write into array, capacity, length or copyOnWrite would let scripts read or
// write any memory. So each of them has a check word, the field XORed with a process
// cookie (the array's two halves folded first), written together with the field; every
// read recomputes the check and stops the process at once on a mismatch. Workers that
// share a buffer read its length at any time, so length and its check are read and
// written only under the length lock. The other fields change only in the one worker
// that owns a private buffer, or while every other worker stands at a safepoint.
//
// copyOnWrite is 0 or all bits set; when set, the array belongs to another object and
// the buffer never frees it.

#include <atomic>
#include <cstdint>

#include "vm/workers/FixedHeapRCObject.h"

namespace Quenvar {

class ByteArrayBuffer : public FixedHeapRCObject {
public:
    static constexpr uint32_t kCopyOnWrite = 0xFFFFFFFF;

    ByteArrayBuffer();

    uint8_t* array() const;
    uint32_t capacity() const;
    uint32_t length() const;
    bool copyOnWrite() const;

    void setArray(uint8_t* array);
    void setCapacity(uint32_t capacity);
    void setLength(uint32_t length);
    void setCopyOnWrite(bool copyOnWrite);
    // All four at once; the length under its lock.
    void set(uint8_t* array, uint32_t capacity, uint32_t length, bool copyOnWrite);

    // Ends the process: the store to address 0 is not one the compiler may drop.
    [[noreturn]] static void crashOnByteArrayCorruption();

protected:
    void destroy() override;

private:
    static uint32_t cookie();
    static uint32_t arrayCheckOf(const uint8_t* array);
    void lockLength() const;
    void unlockLength() const;

    uint8_t* m_array = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    uint32_t m_copyOnWrite = 0;
    uint32_t m_arrayCheck;
    uint32_t m_capacityCheck;
    uint32_t m_lengthCheck;
    uint32_t m_copyOnWriteCheck;
    mutable std::atomic<uint32_t> m_lengthLock{0};
};

}  // namespace Quenvar
