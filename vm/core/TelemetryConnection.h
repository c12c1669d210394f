#pragma once
// The core's link to a telemetry session, attached by the host. The core reports
// uncaught-exception texts through it as string metrics.

namespace Quenvar {

class String;

class TelemetryConnection {
public:
    virtual ~TelemetryConnection() = default;
    virtual bool isActive() const = 0;
    virtual void writeStringMetric(const char* name, String* text) = 0;
};

}  // namespace Quenvar
