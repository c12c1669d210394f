#pragma once
// The player's telemetry agent as the renderers see it. While its session is enabled
// and display-object metrics have started, the update walk reports every object it
// drew (or whose area is empty) as a region: the name of the work, the object, the
// device rectangle it was last drawn in and the time the work started. How regions
// reach a profiler belongs to the telemetry subsystem, which implements this; a player
// without a telemetry session has none, and nothing is recorded.

#include <cstdint>

#include "base/geom/SRECT.h"

namespace coreplayer {

struct SObject;
class TelemetryObject;

class PlayerTelemetry {
public:
    virtual ~PlayerTelemetry() = default;

    // Whether the renderers report regions now.
    virtual bool recordsRegions() const = 0;
    // The session's clock, read when a region's work starts.
    virtual uint64_t regionStartTime() = 0;
    virtual void recordRegion(const char* name, SObject& object, const Zunder::SRECT& rect,
                              uint64_t start) = 0;

    // Stage3D's metrics: recorded only while the session is enabled and the 3D category
    // has started with the detailed metrics.
    virtual bool records3D() const { return false; }
    // Sends `value` under `name` only when it differs from the value last sent through
    // `slot` (one slot per metric).
    virtual void sendMetricIfChanged(uint32_t slot, const char* name, uint64_t value) {}
    // A span from `start` (the session's clock) to now, carrying `value`.
    virtual void send3DSpan(const char* name, uint64_t start, uint32_t value) {}
    // A span from `start` to now, carrying a Stage3D call's record.
    virtual void send3DCallSpan(const char* name, uint64_t start, TelemetryObject& record) {}
    // A metric carrying a Stage3D resource call's record.
    virtual void send3DMetric(const char* name, TelemetryObject& record) {}
};

}  // namespace coreplayer
