#pragma once
// A place in a shared data buffer, kept as the buffer and a position in it. A buffer that
// grows moves its bytes (`SharedDataBuffer::reserve`) but stays the same record, so the
// bytes are found from the position at each use: a pointer to them would dangle after the
// next growth. A place without a buffer names no bytes.

#include <cstdint>

#include "base/containers/SharedDataBuffer.h"

namespace Zunder {

struct SharedDataPosition {
    const SharedDataBuffer* buffer = nullptr;
    int32_t position = 0;

    bool namesBytes() const { return buffer != nullptr; }
    explicit operator bool() const { return namesBytes(); }
    // Valid until the buffer next grows.
    const uint8_t* bytes() const { return buffer ? buffer->data + position : nullptr; }
    SharedDataPosition advancedBy(int32_t count) const { return {buffer, position + count}; }
    bool operator==(const SharedDataPosition&) const = default;
};

}  // namespace Zunder

namespace Zunder {

// A place that holds a reference on its buffer, so its bytes outlive every other
// holder of the buffer (a movie unloaded or replaced while the place is kept).
class HeldDataPosition : public SharedDataPosition {
public:
    HeldDataPosition() = default;
    HeldDataPosition(const SharedDataPosition& place) : SharedDataPosition(place) { retain(); }
    HeldDataPosition(const HeldDataPosition& other) : SharedDataPosition(other) { retain(); }
    HeldDataPosition& operator=(const SharedDataPosition& place) {
        SharedDataPosition kept = *this;
        static_cast<SharedDataPosition&>(*this) = place;
        retain();
        if (kept.buffer) const_cast<SharedDataBuffer*>(kept.buffer)->release();
        return *this;
    }
    HeldDataPosition& operator=(const HeldDataPosition& other) {
        return *this = static_cast<const SharedDataPosition&>(other);
    }
    ~HeldDataPosition() {
        if (buffer) const_cast<SharedDataBuffer*>(buffer)->release();
    }

private:
    void retain() {
        if (buffer) const_cast<SharedDataBuffer*>(buffer)->retain();
    }
};

}  // namespace Zunder
