#pragma once
// A collector has one memory-sampler slot, and two samplers may want it: the script
// sampler and the telemetry memory sampler. The first to attach takes the slot; the
// second finds it taken and puts a fan-out there that reports every event to both, the
// first attached first. When either leaves, the other takes the slot back alone, so a
// collector with one sampler pays no forwarding. A third sampler is refused.
//
// The slot is read and written only by threads that have entered its collector, as the
// collector's own rule says, so the fan-out needs no lock.

#include "base/memory/MemorySampler.h"

namespace Zunder {
class GC;
}

namespace devtools {

class MemorySamplerFanout final : public Zunder::MemorySampler {
public:
    // False when the collector already reports to two samplers.
    static bool attach(Zunder::GC* gc, Zunder::MemorySampler* sampler);
    // Nothing happens when the sampler is not attached.
    static void detach(Zunder::GC* gc, Zunder::MemorySampler* sampler);
    // Whether the collector's reports reach the sampler.
    static bool reaches(const Zunder::GC* gc, const Zunder::MemorySampler* sampler);

    void recordAllocation(const void* address, int64_t size) override;
    void recordDeallocation(const void* address, int64_t size) override;
    void storageMoved(const void* list) override;
    void recordNewObject(const void* object, uintptr_t typeWord) override;

private:
    MemorySamplerFanout(Zunder::MemorySampler* first, Zunder::MemorySampler* second)
        : m_first(first), m_second(second) {}

    Zunder::MemorySampler* m_first;
    Zunder::MemorySampler* m_second;
};

}  // namespace devtools
