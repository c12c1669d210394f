#include "vm/core/StringOutputStream.h"

#include <cstring>

#include "base/memory/GC.h"

namespace Quenvar {

// A stream dying with its collected container in a sweep leaves the buffer to that
// sweep, which may already have taken it.
StringOutputStream::~StringOutputStream() {
    if (m_buffer && !m_gc->isSweeping()) m_gc->free(m_buffer);
}

void StringOutputStream::write(const char* text) {
    write(text, std::strlen(text));
}

// The buffer grows to twice what the longer text needs, so building a long text costs
// amortised linear time.
void StringOutputStream::write(const char* bytes, size_t length) {
    const size_t needed = 2 * size_t(m_length) + length;
    // The length is 32 bits; a text that would pass it is a fault of the caller.
    if (size_t(m_length) + length >= 0xFFFFFFFFu) __builtin_trap();
    if (!m_buffer || Zunder::GC::sizeOf(m_buffer) <= needed) {
        auto* grown = static_cast<char*>(m_gc->alloc(2 * needed + 2, 0));
        if (m_buffer) {
            std::memcpy(grown, m_buffer, m_length);
            m_gc->free(m_buffer);
        }
        m_gc->writeBarrierOnContaining(this);
        m_buffer = grown;
    }
    std::memcpy(m_buffer + m_length, bytes, length);
    m_length += uint32_t(length);
    m_buffer[m_length] = 0;
}

}  // namespace Quenvar
