#include "net/p2p/support/Random.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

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

RandomSource::RandomSource(const char* device) {
    if (device) {
        m_descriptor = ::open(device, O_RDONLY, 0666);
        return;
    }
    m_descriptor = ::open("/dev/urandom", O_RDONLY, 0666);
    if (m_descriptor < 0) m_descriptor = ::open("/dev/random", O_RDONLY, 0666);
}

RandomSource::~RandomSource() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

bool RandomSource::fill(void* buffer, size_t length) {
    return isValid() && ::read(m_descriptor, buffer, length) == ssize_t(length);
}

bool FallbackRandom::fill(void* buffer, size_t length) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(m_generator.next());
    return true;
}

RandomGenerator::RandomGenerator() : RandomGenerator(new RandomSource) {}

RandomGenerator::RandomGenerator(RandomFill* source) : m_source(source) {
    if (!m_source || !m_source->isValid()) {
        release(m_source);
        m_source = new FallbackRandom;
    }
}

RandomGenerator::~RandomGenerator() {
    release(m_source);
}

}  // namespace net::p2p
