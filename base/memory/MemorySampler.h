#pragma once
// The profiler's memory sampler, as the memory manager and native code see it. A
// sampler attaches itself to one collector; memory taken and given back is reported to
// the sampler of the calling thread's current collector, so a report made on a
// worker's thread reaches that worker's sampler. Without an attached sampler a report
// costs the lookups and nothing else: no lock is taken and nothing is allocated.
//
// The collector's own allocators report to their collector's sampler directly: only a
// thread that has entered a collector allocates from it, so that is the same sampler,
// found without the thread lookup.
//
// The slot belongs to its collector and is read and written only by threads that have
// entered that collector, so it needs no synchronisation.

#include <atomic>
#include <cstdint>

namespace Zunder {

class MemorySampler {
public:
    virtual ~MemorySampler() = default;

    virtual void recordAllocation(const void* address, int64_t size) = 0;
    // The sampler forgets or updates what it tracks at that address.
    virtual void recordDeallocation(const void* address, int64_t size) = 0;
    // A list replaced its data block; `list` is the list header's own address.
    virtual void storageMoved(const void* list) = 0;
    // A script value was made at `object`. `typeWord` is the VM's description of it: a
    // class description pointer (low three bits clear), or one of the tags below.
    virtual void recordNewObject(const void* /*object*/, uintptr_t /*typeWord*/) {}
};

// The type words of values that have no class description of their own.
constexpr uintptr_t kNewStringTypeTag = 1;
constexpr uintptr_t kNewNamespaceTypeTag = 2;
constexpr uintptr_t kNewObjectTypeTagMask = 7;

// Null detaches the calling thread's current collector's sampler; a sampler is attached
// only when none is, so an attached one is never replaced. Nothing happens without a
// heap or without a current collector.
void setThreadMemorySampler(MemorySampler* sampler);

// How many collectors have a sampler attached, process-wide. A collector counts its
// sampler as it is attached, before any thread that enters the collector after that can
// look for it, so while the count is 0 no thread has a sampler and a report costs this
// one load.
extern std::atomic<uint32_t> g_attachedMemorySamplers;
MemorySampler* threadMemorySamplerLookup();

// False while no thread has a sampler: then every report is a no-op.
inline bool memorySamplersAttached() {
    return g_attachedMemorySamplers.load(std::memory_order_relaxed) != 0;
}

// Null without a heap, an entry frame, a current collector or an attached sampler.
inline MemorySampler* threadMemorySampler() {
    if (!memorySamplersAttached()) return nullptr;
    return threadMemorySamplerLookup();
}

inline void sampleAllocation(const void* address, int64_t size) {
    if (MemorySampler* sampler = threadMemorySampler()) sampler->recordAllocation(address, size);
}
inline void sampleDeallocation(const void* address, int64_t size) {
    if (MemorySampler* sampler = threadMemorySampler()) sampler->recordDeallocation(address, size);
}
inline void sampleNewObject(const void* object, uintptr_t typeWord) {
    if (MemorySampler* sampler = threadMemorySampler()) sampler->recordNewObject(object, typeWord);
}

}  // namespace Zunder
