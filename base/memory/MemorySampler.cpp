#include "base/memory/MemorySampler.h"

#include "base/memory/GC.h"
#include "base/memory/HeapEntryFrame.h"

namespace Zunder {

namespace {

GC* currentCollector() {
    HeapEntryFrame* frame = HeapEntryFrame::current();
    return frame ? frame->currentGC() : nullptr;
}

}  // namespace

void setThreadMemorySampler(MemorySampler* sampler) {
    GC* gc = currentCollector();
    if (!gc) return;
    if (!sampler)
        gc->setMemorySampler(nullptr);
    else if (!gc->memorySampler())
        gc->setMemorySampler(sampler);
}

MemorySampler* threadMemorySampler() {
    GC* gc = currentCollector();
    return gc ? gc->memorySampler() : nullptr;
}

void sampleAllocation(const void* address, int64_t size) {
    if (MemorySampler* sampler = threadMemorySampler()) sampler->recordAllocation(address, size);
}

void sampleDeallocation(const void* address, int64_t size) {
    if (MemorySampler* sampler = threadMemorySampler()) sampler->recordDeallocation(address, size);
}

}  // namespace Zunder
