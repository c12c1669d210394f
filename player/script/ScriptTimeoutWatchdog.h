#pragma once
// The script-timeout watchdog of a root player's VM core: a thread that, while the
// watchdog is armed and not paused and the millisecond tick has passed the deadline,
// raises the core's script-timeout interrupt. The core's own thread arms it when an
// outermost script run starts and disarms it when that run ends.
//
// The deadline, `armed`, `paused`, `pauseStart` and the stop request are read and
// written only under the watchdog's lock; the interrupt itself is the core's atomic
// interrupt word. The thread wakes once per second of the engine's clock source (virtual
// time in tests) and at once when stopped. `stop` joins the thread, so nothing it reads
// is destroyed before it is gone.

#include <cstdint>
#include <thread>

#include <pthread.h>

#include "player/script/ScriptTimeoutState.h"

namespace Quenvar {
class AvmCore;
}  // namespace Quenvar

namespace coreplayer {

class ScriptTimeoutWatchdog {
public:
    explicit ScriptTimeoutWatchdog(Quenvar::AvmCore& core);
    ~ScriptTimeoutWatchdog();
    ScriptTimeoutWatchdog(const ScriptTimeoutWatchdog&) = delete;
    ScriptTimeoutWatchdog& operator=(const ScriptTimeoutWatchdog&) = delete;

    // The millisecond tick the deadline is kept in, from the engine's clock source.
    static uint32_t tick();

    // Starts the "ScriptTimeout" thread; once.
    void start();
    // Wakes the thread and waits for it to end; nothing happens without a thread.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // The deadline becomes `limitMs` from now and the watchdog checks it.
    void arm(int32_t limitMs);
    // The watchdog stops checking, and a timeout it raised that no script took yet is
    // withdrawn, so it cannot reach the next run.
    void disarm();
    // A pause keeps its first start; the resume of an armed watchdog moves the deadline
    // by the length of the pause.
    void pause();
    void resume();

    // The checking state, so that a script run in the middle of another (the debugger
    // client's, while the player is halted) can check its own limit and then give the
    // outer run its deadline and pause back. `restore` also withdraws a timeout the inner
    // run raised and no script took.
    ScriptTimeoutState state();
    void restore(const ScriptTimeoutState& saved);

private:
    // Under the lock.
    void withdrawRaisedTimeout();
    // The lock taken for the scope of one check or change.
    class Locked {
    public:
        explicit Locked(pthread_mutex_t& mutex) : m_mutex(mutex) { pthread_mutex_lock(&m_mutex); }
        ~Locked() { pthread_mutex_unlock(&m_mutex); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        pthread_mutex_t& m_mutex;
    };

    void run();
    bool hasTimedOut(uint32_t now) const { return m_armed && !m_paused && now > m_deadline; }

    Quenvar::AvmCore& m_core;
    pthread_mutex_t m_lock;
    pthread_cond_t m_wake;
    std::thread m_thread;
    uint32_t m_deadline = 0;
    uint32_t m_pauseStart = 0;
    bool m_armed = false;
    bool m_paused = false;
    bool m_stopRequested = false;
};

}  // namespace coreplayer
