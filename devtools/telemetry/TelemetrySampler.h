#pragma once
// The profiler's CPU view. Once started, a timer thread ticks every millisecond: it
// counts and time-stamps the tick and asks the core for a sample. At its next sample
// check the core's thread records the script call stack as a list of small method ids.
// Samples go to the session in batches of at most 1000, at least once a second while
// script code runs, as ".sampler.sample" records, with the names of newly numbered
// methods (".sampler.methodNameMap") and three statistics of the tick timing.
//
// Threads: the timer thread runs `SamplerTickRecorder::tick` only; everything else runs
// on the core's thread. The lock guards the pending ticks, the tick recorder and the
// copy of tick times.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/threads/PlatformCriticalSection.h"
#include "devtools/sampler/SampleObjectTable.h"
#include "vm/core/Sampler.h"

namespace Quenvar {
class AvmCore;
}

namespace devtools {
class SamplerTickThread;
}

namespace coreplayer {

class Telemetry;
class TelemetrySampler;

// The timer thread's target: the tick count, the interval statistics and a ring of the
// latest tick times (µs of the session's clock).
class SamplerTickRecorder {
public:
    static constexpr uint32_t kHistogramBuckets = 5000;
    static constexpr uint32_t kRingLength = 10'000;

    explicit SamplerTickRecorder(TelemetrySampler& owner) : owner(owner) {}
    SamplerTickRecorder(const SamplerTickRecorder&) = delete;
    SamplerTickRecorder& operator=(const SamplerTickRecorder&) = delete;

    // One tick, under the owner's lock.
    void tick();
    // Starts counting afresh from the session's time now.
    void reset(Telemetry* session);

    uint64_t tickCount = 0;
    uint64_t minInterval = UINT64_MAX;
    uint64_t maxInterval = 0;
    // One counter per whole µs of interval; the last counts every longer interval.
    uint64_t histogram[kHistogramBuckets] = {};
    uint64_t tickTimes[kRingLength] = {};
    uint32_t ringIndex = 0;
    Telemetry* clock = nullptr;
    TelemetrySampler& owner;
};

class TelemetrySampler : public Quenvar::TelemetrySampleTarget {
public:
    static constexpr uint32_t kMaxDepth = 128;
    static constexpr uint32_t kBatchSize = 1000;
    static constexpr uint32_t kTickTimeCapacity = 10'000;
    static constexpr uint32_t kCutMarker = 0xFFFFFFFF;
    static constexpr uint64_t kSendInterval = 1'000'000;

    struct Sample {
        uint32_t ids[kMaxDepth];
        uint32_t depth;
        uint32_t ticks;
        uint64_t time;
    };
    struct Buffer {
        Sample samples[kBatchSize];
        uint32_t sampleCount;
        uint64_t tickTimes[kTickTimeCapacity];
        uint32_t tickTimeCount;
    };

    // Registers itself with the core. `worker`: the core runs a worker, which has no
    // frame loop of its own, so each send also services the session.
    explicit TelemetrySampler(Quenvar::AvmCore* core, bool worker = false);
    virtual ~TelemetrySampler();
    TelemetrySampler(const TelemetrySampler&) = delete;
    TelemetrySampler& operator=(const TelemetrySampler&) = delete;

    // Starts sampling into `session`; nothing happens without one or when started.
    void start(Telemetry* session);
    // The core's thread, at a sample check while a sample is requested.
    void takeSample() override;
    virtual void sendSamples();
    // Stops and joins the timer thread and frees the buffer; the core's request goes.
    virtual void stop();
    virtual size_t memoryUsed() const;

    bool started() const { return m_started; }
    Telemetry* telemetry() const { return m_telemetry; }
    // The samples and tick times not yet sent (null while not started).
    const Buffer* buffer() const { return m_buffer; }
    SamplerTickRecorder& tickRecorder() { return m_tickRecorder; }

protected:
    // The id of a method key; a new key gets the next id and its name goes to the name
    // map.
    uint32_t methodIdFor(uint64_t key);
    // Sends the name map when it holds names; it is emptied in any case.
    void sendMethodNameMap();
    void pollWorker();

    Quenvar::AvmCore* m_core;
    Telemetry* m_telemetry = nullptr;
    uint64_t m_stackKeys[kMaxDepth + 1] = {};

private:
    friend class SamplerTickRecorder;

    void recordCallStack(Sample& sample);
    uint32_t takePendingTicks();
    void copyTickTimes(uint32_t count);
    void sendSampleRecords();

    bool m_worker;
    std::vector<uint8_t> m_methodNameMap;
    devtools::SampleObjectTable m_methodIds{16};
    uint32_t m_nextMethodId = 1;
    Buffer* m_buffer = nullptr;
    bool m_started = false;
    Zunder::PlatformCriticalSection m_lock;
    uint32_t m_pendingTicks = 0;
    uint64_t m_lastMedian = 0;
    uint64_t m_lastSendTime = 0;
    uint64_t m_lastTickTotal = 0;
    SamplerTickRecorder m_tickRecorder{*this};
    devtools::SamplerTickThread* m_timer = nullptr;
};

}  // namespace coreplayer
