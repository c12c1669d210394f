/*
 * Each call first checks that the constructor could make the condition variable. Where it could
 * not, a wait answers true at once and wake-ups do nothing, so callers rely on rechecking their
 * own state.
 */
#include "base/threads/PlatformCondition.h"

#include "base/memory/VMPIMemory.h"
#include "base/vmpi/ClockSource.h"

namespace Zunder {

PlatformCondition::PlatformCondition() : m_created(vmpiCondVarInit(&m_condition)) {}

PlatformCondition::~PlatformCondition() {
    if (m_created) pthread_cond_destroy(&m_condition);
}

bool PlatformCondition::wait(PlatformCriticalSection* section, uint32_t timeoutMillis) {
    if (!m_created || !section->created()) return true;
    if (timeoutMillis == kWaitForever) {
        vmpiCondVarWait(&m_condition, section->nativeMutex());
        return true;
    }
    // Widened before multiplying: 5000 ms is 5'000'000'000 ns, too large for 32 bits.
    const uint64_t nanos = uint64_t(timeoutMillis) * 1'000'000u;
    // A failed wait also answers true.
    return clockSource().timedWait(&m_condition, section->nativeMutex(), nanos) != TimedWaitResult::kTimedOut;
}

void PlatformCondition::signal() {
    if (m_created) vmpiCondVarSignal(&m_condition);
}

void PlatformCondition::broadcast() {
    if (m_created) vmpiCondVarBroadcast(&m_condition);
}

}  // namespace Zunder
