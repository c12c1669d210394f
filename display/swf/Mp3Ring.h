#pragma once
// The ring of MP3 bytes a streamed sound load is cut into frames from. `readPos` is the
// oldest byte, `writePos` where the next one goes; used bytes are writePos - readPos,
// plus `size` when that is negative. A write that would fill the ring is refused, so
// equal positions always mean empty.

#include <cstdint>
#include <memory>

namespace coreplayer {

class Mp3Ring {
public:
    explicit Mp3Ring(int32_t size);

    int32_t used() const;
    // Fails unless more than `n` bytes are free; wraps at the end.
    bool write(const uint8_t* bytes, int32_t n);
    // `n` bytes from `offset` past the oldest, left in the ring; fails when `offset` is
    // negative or the bytes are not all there.
    bool peek(uint8_t* out, int32_t offset, int32_t n) const;
    // Copies min(n, used) bytes from the oldest on and, with `consume`, drops them;
    // answers the count.
    int32_t read(uint8_t* out, int32_t n, bool consume);
    void drop(int32_t n);

private:
    std::unique_ptr<uint8_t[]> m_data;
    int32_t m_size;
    int32_t m_writePos = 0;
    int32_t m_readPos = 0;
};

}  // namespace coreplayer
