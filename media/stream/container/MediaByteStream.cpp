/*
 * Saves and restores a stream position around a recursive lock, and assembles big-endian integers
 * through the stream's own virtual reads.
 */
#include "media/stream/container/MediaByteStream.h"

namespace coreplayer {

void MediaByteStream::lock(bool restore) {
    m_lock.lock();
    if (!restore) return;
    if (m_rememberedPosition >= 0) {
        int64_t position;
        seek(m_rememberedPosition, kFromBegin, position);
    } else {
        // Nothing is remembered yet, so the present position becomes the one that later restoring
        // locks return to.
        int64_t position;
        if (getPosition(position)) m_rememberedPosition = position;
    }
}

void MediaByteStream::unlock(bool remember) {
    if (remember) {
        int64_t position;
        if (getPosition(position)) m_rememberedPosition = position;
    }
    // The position is taken before the mutex is released, so no other user can move it first.
    m_lock.unlock();
}

uint64_t readBigEndian(MediaByteStream& stream, int byteCount, bool& error) {
    if (byteCount < 1 || byteCount > 8) {
        error = true;
        return 0;
    }
    uint8_t bytes[8];
    if (!stream.readExactly(bytes, uint64_t(byteCount))) {
        error = true;
        return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < byteCount; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace coreplayer
