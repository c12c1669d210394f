/*
 * Finds the sampler through the calling thread's entry frame and that frame's current collector,
 * whose slot holds it.
 */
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

// Constant-initialised, so a report made during another file's static initialisation already reads
// a valid count.
std::atomic<uint32_t> g_attachedMemorySamplers{0};

MemorySampler* threadMemorySamplerLookup() {
    GC* gc = currentCollector();
    return gc ? gc->memorySampler() : nullptr;
}

}  // namespace Zunder
