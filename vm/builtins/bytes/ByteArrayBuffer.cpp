/*
 * Pairs each field of a byte array's storage with a check word derived from one random process
 * value. The setters write field and check together, and the getters compare the two before
 * returning anything, so a field changed by other means ends the process at its next read. Only
 * the length pair goes through a spin lock.
 */
#include "vm/builtins/bytes/ByteArrayBuffer.h"

#include <sys/random.h>

#include "base/memory/FixedMalloc.h"

namespace Quenvar {

// Drawn once, on first use, because a later change would make every stored check fail. The lowest
// bit is forced on, so a field and its check both wiped to 0 still mismatch.
uint32_t ByteArrayBuffer::cookie() {
    static const uint32_t value = [] {
        uint32_t random = 0;
        if (getrandom(&random, sizeof random, 0) != sizeof random) random = 0x5A17C0DEu;
        return random | 1u;
    }();
    return value;
}

// An array at 0x00007F1234560000 folds to 0x7F12 ^ 0x34560000 = 0x34567F12 before the cookie goes
// in; null leaves the cookie alone.
uint32_t ByteArrayBuffer::arrayCheckOf(const uint8_t* array) {
    const uint64_t bits = reinterpret_cast<uintptr_t>(array);
    return cookie() ^ uint32_t(bits >> 32) ^ uint32_t(bits);
}

ByteArrayBuffer::ByteArrayBuffer()
    : m_arrayCheck(arrayCheckOf(nullptr)),
      m_capacityCheck(cookie()),
      m_lengthCheck(cookie()),
      m_copyOnWriteCheck(cookie()) {}

void ByteArrayBuffer::crashOnByteArrayCorruption() {
    *reinterpret_cast<volatile uint32_t*>(uintptr_t(0)) = 0xDEADBEEF;
    __builtin_trap();
}

uint8_t* ByteArrayBuffer::array() const {
    if (arrayCheckOf(m_array) != m_arrayCheck) crashOnByteArrayCorruption();
    return m_array;
}

uint32_t ByteArrayBuffer::capacity() const {
    if ((m_capacity ^ cookie()) != m_capacityCheck) crashOnByteArrayCorruption();
    return m_capacity;
}

uint32_t ByteArrayBuffer::length() const {
    lockLength();
    const uint32_t length = m_length;
    const bool intact = (length ^ cookie()) == m_lengthCheck;
    unlockLength();
    if (!intact) crashOnByteArrayCorruption();
    return length;
}

bool ByteArrayBuffer::copyOnWrite() const {
    if ((m_copyOnWrite ^ cookie()) != m_copyOnWriteCheck) crashOnByteArrayCorruption();
    return m_copyOnWrite != 0;
}

void ByteArrayBuffer::setArray(uint8_t* array) {
    m_array = array;
    m_arrayCheck = arrayCheckOf(array);
}

void ByteArrayBuffer::setCapacity(uint32_t capacity) {
    m_capacity = capacity;
    m_capacityCheck = capacity ^ cookie();
}

void ByteArrayBuffer::setLength(uint32_t length) {
    lockLength();
    m_length = length;
    m_lengthCheck = length ^ cookie();
    unlockLength();
}

void ByteArrayBuffer::setCopyOnWrite(bool copyOnWrite) {
    m_copyOnWrite = copyOnWrite ? kCopyOnWrite : 0;
    m_copyOnWriteCheck = m_copyOnWrite ^ cookie();
}

void ByteArrayBuffer::set(uint8_t* array, uint32_t capacity, uint32_t length, bool copyOnWrite) {
    setArray(array);
    setCapacity(capacity);
    setLength(length);
    setCopyOnWrite(copyOnWrite);
}

void ByteArrayBuffer::lockLength() const {
    // A failed exchange puts the value it found, 1, into `expected`; without the reset the next
    // try would swap 1 for 1 and enter a held lock.
    uint32_t expected = 0;
    while (!m_lengthLock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
}

void ByteArrayBuffer::unlockLength() const {
    m_lengthLock.store(0, std::memory_order_release);
}

// The last reference may go on any thread, so nothing is reported to a collector here.
void ByteArrayBuffer::destroy() {
    // Both getters verify their checks, so a damaged pointer or flag stops the process before
    // anything is freed.
    uint8_t* bytes = array();
    if (bytes && !copyOnWrite()) Zunder::fixedFree(bytes);
    m_lengthLock.store(0);
    delete this;
}

}  // namespace Quenvar
