/*
 * Builds, grows and frees reference-counted byte buffers, and zero-filled blocks that free their
 * bytes on destruction. A buffer starts with one reference, and the release that takes the count
 * to zero ends both the bytes it owns and its record. Growth swaps in a larger block under the
 * same record, so holders keep the record and look up its bytes again.
 */
#include "base/containers/SharedDataBuffer.h"

#include <cstring>
#include <new>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"

namespace Zunder {

SharedDataBuffer* SharedDataBuffer::create(uint8_t* data, int32_t length, bool ownsData, GC* gc,
                                           size_t capacity) {
    auto* buffer = new (systemAlloc(sizeof(SharedDataBuffer), kSystemAllocZero)) SharedDataBuffer;
    buffer->data = data;
    buffer->length = length;
    buffer->ownsData = ownsData;
    buffer->m_gc = gc;
    const bool lengthIsKnown = length != kUnknownLength;
    // An unknown or negative length counts as no valid bytes, so the capacity then rests on the
    // argument alone.
    size_t valid = length > 0 && lengthIsKnown ? size_t(length) : 0;
    buffer->m_capacity = capacity > valid ? capacity : valid;
    if (gc && lengthIsKnown) {
        buffer->m_chargedBytes = size_t(length);
        gc->noteExternalAllocation(buffer->m_chargedBytes, 1);
    }
    return buffer;
}

void SharedDataBuffer::release() {
    if (--m_refCount > 0) return;
    if (ownsData) {
        systemFree(data);
        if (m_gc) m_gc->noteExternalDeallocation(m_chargedBytes, 1);
    }
    // The record was placed in systemAlloc memory, so it is destroyed by hand and goes back to
    // that allocator; delete would not match.
    this->~SharedDataBuffer();
    systemFree(this);
}

bool SharedDataBuffer::reserve(size_t capacity) {
    if (capacity <= m_capacity) return true;
    // Borrowed bytes belong to someone else and cannot be replaced here.
    if (!ownsData && data) return false;
    auto* block = static_cast<uint8_t*>(systemAlloc(capacity, kSystemAllocMayFail | kSystemAllocZero));
    if (!block) return false;
    // The whole old block: a decoder may have written past `length` already.
    if (data && m_capacity > 0) std::memcpy(block, data, m_capacity);
    if (ownsData) systemFree(data);
    data = block;
    ownsData = true;
    m_capacity = capacity;
    return true;
}

SizedBlock::SizedBlock(uint32_t tag, uint32_t size) : tag(tag), size(size) {
    if (size == 0xFFFFFFFFu) GCHeap::signalObjectTooLarge();
    data = static_cast<uint8_t*>(systemAlloc(size, kSystemAllocZero));
}

SizedBlock::~SizedBlock() {
    systemFree(data);
}

}  // namespace Zunder
