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

class PlayerTelemetry {
public:
    virtual ~PlayerTelemetry() = default;

    // Whether the renderers report regions now.
    virtual bool recordsRegions() const = 0;
    // The session's clock, read when a region's work starts.
    virtual uint64_t regionStartTime() = 0;
    virtual void recordRegion(const char* name, SObject& object, const Zunder::SRECT& rect,
                              uint64_t start) = 0;
};

}  // namespace coreplayer
