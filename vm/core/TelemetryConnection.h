#pragma once
// The core's link to a telemetry session, attached by the host. The core reports
// uncaught-exception texts through it as string metrics, and sizes as value metrics.

#include <cstdint>

namespace Quenvar {

class String;

class TelemetryConnection {
public:
    virtual ~TelemetryConnection() = default;
    virtual bool isActive() const = 0;
    virtual void writeStringMetric(const char* name, String* text) = 0;
    virtual void writeValueMetric(const char* /*name*/, uint32_t /*value*/) {}
};

}  // namespace Quenvar
