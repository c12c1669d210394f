#pragma once
// The profiler's memory view: the CPU sampler extended with allocation tracing. The
// memory manager tells it of new script objects, plain allocations above a size
// threshold, size changes and releases; each event is stamped with the session's time
// and the script call stack, reduced to a stack id, and buffered. Batches go out as
// ".memory.newObject" and ".memory.updateObject" records, together with the stacks
// stored since the last batch (".memory.stackIdMap") and the method-name table of the
// CPU sampler, whose method ids the stacks use. Releases go out at once as
// ".memory.deleteObject".
//
// A stored stack is its depth followed by that many method ids, innermost first; stack
// ids count from 1 in storage order, and 0 means no script frame ran. A collection
// flushes the pending events before it sweeps or reaps, so every new object is reported
// before its release.
//
// Everything runs on the thread that allocates, which is the core's. The guards keep the
// sampler's own work (and what a flush or send allocates) out of the trace.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory/GCRoot.h"
#include "base/memory/MemorySampler.h"
#include "devtools/telemetry/TelemetrySampler.h"

namespace coreplayer {

class TelemetryMemorySampler final : public TelemetrySampler,
                                     public Zunder::MemorySampler,
                                     private Zunder::GCCallback {
public:
    static constexpr uint32_t kEventCapacity = 1000;
    static constexpr uint32_t kNameLength = 32;
    static constexpr uint32_t kStackBlockWords = 300'000;
    // The first words of a block hold the stack being built.
    static constexpr uint32_t kScratchWords = kMaxDepth + 1;
    static constexpr uint32_t kDefaultInternalThreshold = 1024;

    enum EventKind : uint32_t {
        kNewScriptObject = 0,
        kUpdate = 1,
        kPlainAllocation = 2,
        kNamedAllocation = 3
    };
    struct Event {
        uint32_t kind;
        char name[kNameLength];
        uint64_t typeWord;
        uint64_t object;
        uint32_t size;
        uint32_t stackId;
        uint64_t time;
    };

    // Attaches itself as an allocation sampler of the core's collector, beside a script
    // sampler that may be there (MemorySamplerFanout.h), and to the collector's sweeps.
    explicit TelemetryMemorySampler(Quenvar::AvmCore* core, bool worker = false);
    ~TelemetryMemorySampler() override;

    // The "alloctraces" and "allalloctraces" categories; each keeps the first session.
    void startScriptTraces(Telemetry* session);
    void startAllTraces(Telemetry* session, uint32_t threshold);
    bool scriptTraces() const { return m_scriptTraces; }

    void takeSample() override;
    void sendSamples() override;
    void stop() override;
    size_t memoryUsed() const override;

    // Sends the pending events, then the name and stack maps.
    void flushEvents();
    uint32_t pendingEvents() const { return m_events ? m_eventCount : 0; }

    // Plain allocations made until `endAccounting` are summed into `*total` instead of
    // being traced; the caller then reports the object's update.
    void beginAccounting(uint64_t* total);
    void endAccounting();

    // ----- the allocation-sampler face
    void recordAllocation(const void* address, int64_t size) override;
    void recordDeallocation(const void* address, int64_t size) override;
    // The list is part of an object: the object is reported at its new size.
    void storageMoved(const void* list) override { recordUpdate(list); }
    void recordNewObject(const void* object, uintptr_t typeWord) override;
    // An engine allocation with a name of its own (cut to 31 characters).
    void recordNamedAllocation(const void* object, const char* name, int64_t size);
    void recordUpdate(const void* object);
    // `address` (say, an object's property storage) belongs to `known`.
    void recordAlias(const void* known, const void* address);

private:
    class StackIdTable;

    // ----- GCCallback
    void presweep() override { flushEvents(); }
    void prereap() override { flushEvents(); }
    void prereapObject(void* /*object*/) override { flushEvents(); }

    bool guarded() const { return m_recording || m_flushing || m_cpuSending || m_cpuSampling; }
    void recordEvent(EventKind kind, const void* object, uint32_t size, uintptr_t typeWord, const char* name);
    // The id of the current stack, 0 without script frames; false when no block could be
    // had for it.
    bool recordStack(uint32_t& id);
    void sendStackIdMap();
    void reportPropertyStorage(const void* object, uint64_t typeWord);
    void stopScriptTraces();
    void freeStackBlocks();

    Event* m_events = nullptr;
    uint32_t m_eventCount = 0;
    bool m_recording = false;
    bool m_flushing = false;
    bool m_cpuSending = false;
    bool m_cpuSampling = false;
    devtools::SampleObjectTable m_objects;
    devtools::SampleObjectTable m_aliases;
    devtools::SampleObjectTable m_internals;
    bool m_scriptTraces = false;
    bool m_allTraces = false;
    uint32_t m_internalThreshold = kDefaultInternalThreshold;
    uint32_t* m_stackBlock = nullptr;
    uint32_t* m_stackEnd = nullptr;
    uint32_t* m_stackSent = nullptr;
    StackIdTable* m_stackTable;
    std::vector<uint32_t*> m_stackBlocks;
    uint32_t m_nextStackId = 1;
    uint64_t* m_accountTotal = nullptr;
    devtools::SampleObjectTable m_accounted;
};

}  // namespace coreplayer
