/*
 * Manages a reference-counted byte block that is either owned, and freed with the last reference,
 * or borrowed from the caller. Growing moves the content into a new owned block, so pointers taken
 * from `data` earlier do not survive it.
 */
#include "player/SharedDataBuffer.h"

#include <cstring>
#include <new>

#include "base/memory/SystemAlloc.h"

namespace coreplayer {

using Zunder::systemAlloc;
using Zunder::systemFree;

SharedDataBuffer* SharedDataBuffer::create(uint8_t* data, int32_t length, bool ownsData, size_t capacity) {
    auto* buffer = new SharedDataBuffer;
    buffer->data = data;
    buffer->length = length;
    buffer->ownsData = ownsData;
    // An unknown or non-positive length vouches for no bytes; otherwise capacity is at least the
    // length, so length 10 with capacity 0 gives 10.
    size_t valid = length > 0 && length != kUnknownLength ? static_cast<size_t>(length) : 0;
    buffer->m_capacity = capacity > valid ? capacity : valid;
    return buffer;
}

void SharedDataBuffer::release() {
    if (--m_refCount > 0)
        return;
    if (ownsData)
        systemFree(data);
    delete this;
}

bool SharedDataBuffer::reserve(size_t capacity) {
    if (capacity <= m_capacity)
        return true;
    // Borrowed bytes are never replaced.
    if (!ownsData && data)
        return false;
    auto* block = static_cast<uint8_t*>(systemAlloc(capacity, Zunder::kSystemAllocMayFail | Zunder::kSystemAllocZero));
    if (!block)
        return false;
    // The whole old block: a decoder may have written past `length` already.
    if (data && m_capacity > 0)
        std::memcpy(block, data, m_capacity);
    if (ownsData)
        systemFree(data);
    data = block;
    ownsData = true;
    m_capacity = capacity;
    return true;
}

}  // namespace coreplayer
