#pragma once
// The script sampler of a core. The sampling subsystem implements it; the core holds it
// only while one is attached. Samples are taken before the call stack changes, so the
// call-stack entries call `takeDueSamples` as they enter and leave whenever samples are
// pending. The sampler's timer thread only stores 1 into `pendingSamples`; everything
// else runs on the core's thread.

#include <atomic>
#include <cstdint>

namespace Quenvar {

class Sampler {
public:
    virtual ~Sampler() = default;
    // Records one sample of the call stack for each due tick.
    virtual void takeDueSamples() = 0;
    // Called by the core before the collector sweeps: whatever the recorded samples
    // must keep alive is marked here.
    virtual void presweep() {}

    // Ticks not yet recorded.
    std::atomic<uint32_t> pendingSamples{0};
    // While set, methods keep their printed names cached.
    bool sampling = false;
};

// The telemetry sampler as the core sees it. Its timer thread sets the core's sample
// request (`AvmCore::requestSample`); while the request is set the core's thread calls
// `takeSample` at its sample checks.
class TelemetrySampleTarget {
public:
    virtual void takeSample() = 0;

protected:
    ~TelemetrySampleTarget() = default;
};

}  // namespace Quenvar
