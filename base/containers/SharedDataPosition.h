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
