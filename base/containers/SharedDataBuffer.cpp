#include "base/containers/SharedDataBuffer.h"

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"

namespace Zunder {

SharedDataBuffer* SharedDataBuffer::create(uint8_t* data, int32_t length, bool ownsData, GC* gc) {
    auto* buffer = static_cast<SharedDataBuffer*>(systemAlloc(sizeof(SharedDataBuffer), kSystemAllocZero));
    buffer->data = data;
    buffer->length = length;
    buffer->ownsData = ownsData;
    buffer->gc = gc;
    buffer->refCount = 1;
    if (gc && length != kUnchargedLength) gc->noteExternalAllocation(size_t(length), 1);
    return buffer;
}

void SharedDataBuffer::release() {
    if (--refCount > 0) return;
    clear();
    systemFree(this);
}

void SharedDataBuffer::clear() {
    if (ownsData) {
        systemFree(data);
        if (gc) gc->noteExternalDeallocation(length == kUnchargedLength ? 0 : size_t(length), 1);
    }
    data = nullptr;
    length = 0;
    ownsData = 0;
    gc = nullptr;
    refCount = 0;
}

SizedBlock::SizedBlock(uint32_t tag, uint32_t size) : tag(tag), size(size) {
    if (size == 0xFFFFFFFFu) GCHeap::signalObjectTooLarge();
    data = static_cast<uint8_t*>(systemAlloc(size, kSystemAllocZero));
}

SizedBlock::~SizedBlock() { systemFree(data); }

}  // namespace Zunder
