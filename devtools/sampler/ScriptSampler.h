#pragma once
// The script VM's own sampling profiler. Once started it records, into one large raw
// buffer, a time sample of the script call stack for every millisecond that passes and,
// when asked, an allocation sample for every allocation and a release sample for every
// release of a sampled object, each with the call stack of the moment. A script reads
// the buffer through vantor.sampler.
//
// The buffer: every sample starts 8-byte aligned with its time (µs, monotonic clock)
// and its type word; all but release samples go on with the depth of the call stack and
// that many frame records, innermost first; allocation samples end with {id, object,
// type word, size} and release samples with {id, size}. An allocation sample of a
// script value is rewritten in place as a typed new-object sample.
//
// What a sample refers to stays valid:
// - a typed sample's object word is weak: the sampler clears it before the sweep that
//   frees the object, and again when the memory is released;
// - the class descriptions, methods and file names of recorded samples are marked
//   before each sweep, so they live as long as the samples;
// - the pseudo-method names are interned once, counted and held by the sampler.
//
// Threads: everything runs on the core's thread, except the 1 ms timer thread, which
// only stores 1 into `pendingSamples`; the flag is read and cleared at the next safe
// point, where the missed milliseconds are written as back-dated samples.

#include <cstddef>
#include <cstdint>

#include "base/memory/MemorySampler.h"
#include "devtools/sampler/SampleObjectTable.h"
#include "vm/core/Sampler.h"

namespace Zunder {
class GC;
class GCRoot;
}  // namespace Zunder

namespace Quenvar {
class AvmCore;
class CallStackNode;
class MethodInfo;
class String;
class Traits;
}  // namespace Quenvar

namespace devtools {

class SamplerTickThread;

// One frame of a recorded call stack. `method` is 1 for an entry that carries a script
// identifier (in `name`); otherwise it is the entry's method (null for a named native
// entry), `name` the entry's pseudo-method name (else null) and `file` its file name.
struct RawSampleFrame {
    uint64_t method;
    uint32_t line;
    uint32_t unused;
    uint64_t name;
    uint64_t file;
};

enum class RawSampleType : uint32_t {
    kTime = 0x55555555,
    kAllocation = 0xEEEEEEEE,
    kNewObject = 0xAAAAAAAA,
    kRelease = 0xDDDDDDDD,
};

// One sample read back from the buffer.
struct ParsedSample {
    uint64_t time = 0;
    RawSampleType type = RawSampleType::kTime;
    uint32_t depth = 0;
    const RawSampleFrame* frames = nullptr;
    uint64_t id = 0;
    // Where the object word lies in the buffer, for the sampler itself.
    const uint64_t* objectWord = nullptr;
    // The object an allocation sample was made for; for a typed sample 0 once the object
    // is gone.
    uint64_t object = 0;
    // A class description pointer, or a tag (1 string, 2 namespace) with the toplevel
    // of the code that made the value in the bits above it; 3 in a plain allocation.
    uint64_t typeWord = 0;
    uint64_t size = 0;
};

class ScriptSampler final : public Quenvar::Sampler, public Zunder::MemorySampler {
public:
    static constexpr uint32_t kFakeNameCapacity = 128;
    static constexpr uint64_t kPlainAllocationTypeWord = 3;
    // The method word of a frame that carries a script identifier.
    static constexpr uint64_t kFrameWithIdentifier = 1;
    // Room kept for everything of a sample but its frames.
    static constexpr size_t kSampleReserve = 80;
    static constexpr size_t kLargestBuffer = size_t(256) << 20;
    static constexpr size_t kSmallestBuffer = size_t(1) << 20;

    // Attaches the allocation face to the core's collector, beside a telemetry memory
    // sampler that may be there (MemorySamplerFanout.h).
    // The buffer is the largest that can be had from `largestBuffer` down to 1 MB.
    explicit ScriptSampler(Quenvar::AvmCore* core, size_t largestBuffer = kLargestBuffer);
    ~ScriptSampler() override;
    ScriptSampler(const ScriptSampler&) = delete;
    ScriptSampler& operator=(const ScriptSampler&) = delete;

    // The configuration: whether sampling may be used at all, and the auto-start
    // setting, which is kept and not acted on (sampling starts only when asked).
    void init(bool allowed, bool autoStart);
    bool allowed() const { return m_allowed; }
    bool autoStart() const { return m_autoStart; }
    bool active() const { return m_active; }

    // Interns a Latin-1 pseudo-method name and keeps it, unless it is listed already.
    void addFakeMethodName(const char* name);
    // The interned name of a native activity (from its UTF-8 bytes), taking any due
    // samples first.
    Quenvar::String* getFakeMethodName(const char* name);
    uint32_t fakeNameCount() const { return m_fakeNameCount; }

    void startSampling();
    void pauseSampling();
    // Frees the buffer with every sample in it.
    void stopSampling();
    // Empties the buffer; releases of objects sampled before are still reported.
    void clearSamples();
    void sampleInternalAllocs(bool on) { m_internalAllocs = on; }

    // ----- reading the buffer
    const uint8_t* samplesStart() const { return m_bufferStart; }
    uint32_t sampleCount() const { return m_sampleCount; }
    uint64_t generation() const { return m_generation; }
    size_t bufferSize() const { return m_bufferSize; }
    // Parses the sample at `cursor` and moves the cursor past it.
    static ParsedSample readSample(const uint8_t*& cursor);

    // ----- the recording operations
    // The id of the sample written for `object`, or 0.
    uint64_t recordAllocationSample(const void* object, uint64_t size, bool force);
    uint64_t recordNewObjectSample(const void* object, uintptr_t typeWord);
    void recordDeallocationSample(const void* object, uint64_t size);

    // ----- Quenvar::Sampler
    void takeDueSamples() override;
    void presweep() override;

    // ----- Zunder::MemorySampler: what the memory manager reports
    void recordAllocation(const void* address, int64_t size) override;
    void recordDeallocation(const void* address, int64_t size) override;
    void storageMoved(const void* /*list*/) override {}
    void recordNewObject(const void* object, uintptr_t typeWord) override;

    // The sampler's time: monotonic µs.
    static uint64_t nowMicros();

private:
    bool sampleSpaceCheck(const Quenvar::CallStackNode* stack);
    void writeRawSample(RawSampleType type, uint64_t time);
    void writeWord(uint64_t word);
    void alignCursor();
    void writeTimeSamples(uint64_t now);
    bool heapIsAborting() const;
    void forgetObjectSlot(const void* object);

    Quenvar::AvmCore* m_core;
    Zunder::GC* m_gc;
    size_t m_largestBuffer;

    // Held with a count of their own, and scanned by m_namesRoot.
    Quenvar::String* m_fakeNames[kFakeNameCapacity] = {};
    uint32_t m_fakeNameCount = 0;
    Zunder::GCRoot* m_namesRoot = nullptr;

    uint64_t m_nextSampleId = 1;
    uint64_t m_generation = 0;
    uint8_t* m_bufferStart = nullptr;
    uint8_t* m_cursor = nullptr;
    uint8_t* m_lastAllocSample = nullptr;
    uint64_t m_lastSampleTime = 0;
    SamplerTickThread* m_timer = nullptr;
    SampleObjectTable m_liveIds;
    SampleObjectTable m_objectSlots;
    uint32_t m_sampleCount = 0;
    size_t m_bufferSize = 0;
    bool m_active = false;
    bool m_internalAllocs = false;
    bool m_forcing = false;
    bool m_autoStart = false;
    bool m_allowed = true;
};

}  // namespace devtools
