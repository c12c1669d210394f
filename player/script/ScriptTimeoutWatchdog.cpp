/*
 * The checking thread and the callers meet at one mutex, which run gives up only while it waits on
 * the condition, so each change of state falls between two checks. Only stop signals that
 * condition. A deadline set by arm or restore is therefore noticed at the next periodic wake-up,
 * not at once.
 */
#include "player/script/ScriptTimeoutWatchdog.h"

#include "base/memory/VMPIMemory.h"
#include "base/platform/PlatformTimer.h"
#include "base/vmpi/ClockSource.h"
#include "vm/core/AvmCore.h"

namespace coreplayer {

namespace {

constexpr uint64_t kCheckIntervalNanos = 1'000'000'000;

}  // namespace

ScriptTimeoutWatchdog::ScriptTimeoutWatchdog(Quenvar::AvmCore& core) : m_core(core) {
    pthread_mutex_init(&m_lock, nullptr);
    Zunder::vmpiCondVarInit(&m_wake);
}

ScriptTimeoutWatchdog::~ScriptTimeoutWatchdog() {
    // The thread uses both the mutex and the condition, so it must have ended before they are
    // destroyed; destroying a joinable std::thread would also terminate the process.
    stop();
    pthread_cond_destroy(&m_wake);
    pthread_mutex_destroy(&m_lock);
}

uint32_t ScriptTimeoutWatchdog::tick() {
    return Zunder::platformTimerMillis();
}

void ScriptTimeoutWatchdog::start() {
    if (isRunning()) return;
    m_thread = std::thread([this] { run(); });
    pthread_setname_np(m_thread.native_handle(), "ScriptTimeout");
}

void ScriptTimeoutWatchdog::stop() {
    if (!isRunning()) return;
    {
        // The lock is released before the join, because run must take the mutex again to return
        // from its wait; joining with it held would deadlock.
        Locked locked(m_lock);
        m_stopRequested = true;
        pthread_cond_broadcast(&m_wake);
    }
    m_thread.join();
}

// The interrupt is raised under the lock, so a `disarm` that follows it finds it and
// withdraws it. No debugger option or sampler can hold the check off: neither exists.
void ScriptTimeoutWatchdog::run() {
    Locked locked(m_lock);
    while (!m_stopRequested) {
        if (hasTimedOut(tick())) m_core.raiseInterrupt(Quenvar::AvmCore::kScriptTimeout);
        Zunder::clockSource().timedWait(&m_wake, &m_lock, kCheckIntervalNanos);
    }
}

void ScriptTimeoutWatchdog::arm(int32_t limitMs) {
    Locked locked(m_lock);
    m_deadline = tick() + uint32_t(limitMs);
    m_armed = true;
}

void ScriptTimeoutWatchdog::disarm() {
    Locked locked(m_lock);
    m_armed = false;
    withdrawRaisedTimeout();
}

void ScriptTimeoutWatchdog::withdrawRaisedTimeout() {
    // Each exchange changes its word only if that word holds the timeout, so a different interrupt
    // stays in place.
    int32_t raised = Quenvar::AvmCore::kScriptTimeout;
    m_core.interruptState.compare_exchange_strong(raised, Quenvar::AvmCore::kNoInterrupt);
    uint32_t waiting = Quenvar::AvmCore::kScriptTimeout;
    m_core.pendingInterrupt.compare_exchange_strong(waiting, Quenvar::AvmCore::kNoInterrupt);
}

void ScriptTimeoutWatchdog::pause() {
    Locked locked(m_lock);
    if (m_paused) return;
    m_pauseStart = tick();
    m_paused = true;
}

void ScriptTimeoutWatchdog::resume() {
    Locked locked(m_lock);
    const uint32_t now = tick();
    // With a deadline of 15000, a pause at 12000 and a resume at 20000, the deadline becomes 23000
    // and the 3000 ms left are kept.
    if (m_paused && m_armed && now > m_pauseStart) m_deadline += now - m_pauseStart;
    m_paused = false;
}

ScriptTimeoutState ScriptTimeoutWatchdog::state() {
    Locked locked(m_lock);
    return ScriptTimeoutState{m_deadline, m_pauseStart, m_armed, m_paused};
}

void ScriptTimeoutWatchdog::restore(const ScriptTimeoutState& saved) {
    Locked locked(m_lock);
    // Withdrawing and restoring under one hold of the lock keeps run from raising a timeout for
    // the old deadline in between.
    withdrawRaisedTimeout();
    m_deadline = saved.deadline;
    m_pauseStart = saved.pauseStart;
    m_armed = saved.armed;
    m_paused = saved.paused;
}

}  // namespace coreplayer
