#pragma once
// A bounded view of another stream: the body of one box. It reads from the innermost
// stream (never a window itself) and ends at an absolute position; a read that would
// cross that end consumes the bytes it asked for and fails, so a box that claims more
// than it holds ends its reader's walk instead of reading its neighbour.

#include "media/stream/container/MediaByteStream.h"

namespace coreplayer {

class WindowByteStream final : public MediaByteStream {
public:
    // The window runs from the innermost stream's current position for `length` bytes.
    WindowByteStream(MediaByteStream& parent, int64_t length);

    bool open() override { return m_inner->open(); }
    bool seek(int64_t offset, int origin, int64_t& newPosition) override {
        return m_inner->seek(offset, origin, newPosition);
    }
    bool read(void* buffer, uint64_t count, uint64_t& got) override;
    bool write(const void* data, uint64_t count) override { return m_inner->write(data, count); }
    bool getPosition(int64_t& position) override { return m_inner->getPosition(position); }
    bool getLength(int64_t& length) override { return m_inner->getLength(length); }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool isWindow() const override { return true; }

    int64_t windowEnd() const { return m_windowEnd; }
    MediaByteStream& inner() const { return *m_inner; }

private:
    MediaByteStream* m_inner;
    int64_t m_windowEnd = 0;
};

}  // namespace coreplayer
