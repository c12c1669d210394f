#pragma once
// A scoped span of telemetry: it opens where an operation begins (raising the
// telemetry's nesting depth) and, when it ends, records the span if telemetry is
// enabled and lowers the depth again. The telemetry itself lives higher up; this layer
// sees it through the Telemetry interface.

#include <cstdint>

namespace Zunder {

class Telemetry {
public:
    virtual ~Telemetry() = default;

    // The time stamp a span starts with.
    virtual uint64_t spanStartTime() = 0;
    // Records a finished span.
    virtual void recordSpan(const char* name, uint64_t startTime, uint8_t flags, int64_t value) = 0;

    bool enabled = false;
    uint32_t nestingDepth = 0;
};

class TelemetrySpan {
public:
    TelemetrySpan(Telemetry* telemetry, const char* name, uint8_t flags = 0)
        : m_flags(flags), m_name(name), m_telemetry(telemetry) {
        // The start is taken even while telemetry is off: it may be switched on before
        // the span ends, and the span is then recorded from its real opening time.
        if (m_telemetry) {
            m_startTime = m_telemetry->spanStartTime();
            ++m_telemetry->nestingDepth;
        }
    }
    virtual ~TelemetrySpan();
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

private:
    uint8_t m_flags;
    const char* m_name;
    uint64_t m_startTime = 0;
    Telemetry* m_telemetry;
};

}  // namespace Zunder
