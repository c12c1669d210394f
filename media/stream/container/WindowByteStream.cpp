/*
 * Limits reads to a window over a shared stream, whose position moves with every read; seeks are
 * not limited.
 */
#include "media/stream/container/WindowByteStream.h"

namespace coreplayer {

WindowByteStream::WindowByteStream(MediaByteStream& parent, int64_t length) : m_inner(&parent) {
    while (m_inner->isWindow()) m_inner = &static_cast<WindowByteStream*>(m_inner)->inner();
    int64_t position = 0;
    m_inner->getPosition(position);
    m_windowEnd = position + length;
}

bool WindowByteStream::read(void* buffer, uint64_t count, uint64_t& got) {
    got = 0;
    int64_t position = 0;
    if (!m_inner->getPosition(position)) return false;
    // With the window ending at 100 and the position at 96, reading 4 bytes passes, while 5 skips
    // ahead and fails.
    if (count > uint64_t(INT64_MAX - position) || position + int64_t(count) > m_windowEnd) {
        m_inner->skip(int64_t(count > uint64_t(INT64_MAX / 2) ? INT64_MAX / 2 : count));
        return false;
    }
    return m_inner->read(buffer, count, got);
}

}  // namespace coreplayer
