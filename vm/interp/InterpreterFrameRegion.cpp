#include "interp/InterpreterFrameRegion.h"

#include <cstring>

#include "memory/GC.h"

namespace Quenvar {

InterpreterFrameRegion::~InterpreterFrameRegion() {
    if (m_start) m_gc->freeRCRoot(m_start);
}

// The region's memory, taken on the first take; later a refusal.
void* InterpreterFrameRegion::takeFirst(size_t bytes) {
    if (m_start || bytes > kRegionBytes) return nullptr;
    m_start = static_cast<char*>(m_gc->allocRCRoot(kRegionBytes));
    m_top = m_start;
    m_end = m_start + kRegionBytes;
    return take(bytes);
}

void InterpreterFrameRegion::giveBackAll() {
    if (!m_start) return;
    std::memset(m_start, 0, size_t(m_top - m_start));
    m_top = m_start;
}

}  // namespace Quenvar
