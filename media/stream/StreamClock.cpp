/*
 * Keeps a stream's time either from a set base or free-running, switching between the two without
 * a jump when the base is removed.
 */
#include "media/stream/StreamClock.h"

#include "media/stream/StreamConnection.h"

namespace coreplayer {

void StreamClock::setConnection(const StreamConnection* connection) {
    std::lock_guard lock(m_lock);
    m_connection = connection;
}

uint32_t StreamClock::playerNow() const {
    return m_connection ? m_connection->playerTimeMs() : 0;
}

uint32_t StreamClock::elapsedMs(uint32_t nowMs) {
    std::lock_guard lock(m_lock);
    if (m_base == kUnset) {
        if (m_startValue == kUnset) m_startValue = nowMs;
        if (m_startTime == kUnset) m_startTime = nowMs;
        return uint32_t(m_startValue + (int64_t(nowMs) - m_startTime));
    }
    return uint32_t(m_base + int64_t(playerNow() - m_baseSetAt));
}

void StreamClock::set(int64_t timeMs) {
    // The lock is released again here because `elapsedMs` takes it too and the mutex isn't
    // recursive.
    const uint32_t now = [&] {
        std::lock_guard lock(m_lock);
        return playerNow();
    }();
    if (timeMs == kUnset) {
        const uint32_t reading = elapsedMs(now);
        std::lock_guard lock(m_lock);
        m_base = kUnset;
        m_startValue = reading;
        // The next reading supplies the start time, so the clock continues from exactly the value
        // saved above.
        m_startTime = kUnset;
        return;
    }
    std::lock_guard lock(m_lock);
    m_base = timeMs;
    m_baseSetAt = now;
}

bool StreamClock::hasBase() {
    std::lock_guard lock(m_lock);
    return m_base != kUnset;
}

}  // namespace coreplayer
