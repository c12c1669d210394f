#pragma once
// A stream's own clock in milliseconds. With a base it reads base + the player time
// passed since the base was set; free-running (base -1) it reads a start value + the
// player time passed since a start time, both taken at the first reading when unset.
// Setting -1 makes the clock free-running on from its current reading.
//
// Readings and settings may come from any thread; each takes the clock's lock.

#include <cstdint>
#include <mutex>

namespace coreplayer {

class StreamConnection;

class StreamClock {
public:
    static constexpr int64_t kUnset = -1;

    void setConnection(const StreamConnection* connection);
    // The clock's reading at player time `nowMs`.
    uint32_t elapsedMs(uint32_t nowMs);
    // -1: free-running from the current reading; else `timeMs` becomes the base.
    void set(int64_t timeMs);
    bool hasBase();

private:
    uint32_t playerNow() const;

    std::mutex m_lock;
    const StreamConnection* m_connection = nullptr;
    int64_t m_base = kUnset;
    uint32_t m_baseSetAt = 0;
    int64_t m_startValue = kUnset;
    int64_t m_startTime = kUnset;
};

}  // namespace coreplayer
