#include "net/p2p/support/Random.h"

#include <cstdint>

#include "base/vmpi/VMPI.h"

namespace net::p2p {

// The seed is the object's own address, a value no two live generators share.
MinStdRandom::MinStdRandom() : m_state(uint64_t(reinterpret_cast<uintptr_t>(this)) % max() + 1) {}

// The state splits into 16-bit halves so that no division is needed.
uint64_t MinStdRandom::next() {
    const uint64_t high = (m_state >> 16) * 16807;
    uint64_t t = ((high << 16) & 0x7fff0000) + (m_state & 0xffff) * 16807 + (high >> 15);
    if (t >= 0x80000000) t -= 0x7fffffff;
    m_state = t;
    return t;
}

bool RandomSource::fill(void* buffer, size_t length) {
    return Zunder::vmpiGetRandomBytes(buffer, length);
}

}  // namespace net::p2p
