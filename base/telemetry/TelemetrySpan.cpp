/*
 * Closes a span: it is recorded before the nesting depth drops, never below zero.
 */
#include "base/telemetry/TelemetrySpan.h"

namespace Zunder {

TelemetrySpan::~TelemetrySpan() {
    if (!m_telemetry) return;
    if (m_telemetry->enabled) m_telemetry->recordSpan(m_name, m_startTime, m_flags, 0);
    if (m_telemetry->nestingDepth >= 1) --m_telemetry->nestingDepth;
}

}  // namespace Zunder
