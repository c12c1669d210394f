#pragma once
// A thread's run loop: the timers and observers added to it, and work that other
// threads hand it, all on the engine's clock (`Zunder::clockSource`), so a loop driven
// by a virtual clock fires its timers only when a test moves time on.
//
// One loop per thread (`current`), made at the thread's first ask and deleted when the
// thread ends. Its timers, observers and performs are touched under the loop's monitor;
// the callbacks run on the loop's thread without it, so a callback may add, remove or
// stop. `run` tells the entry observers, then repeats a pass (due timers in fire-date
// order, then the performs queued before the pass) and a wait for the next fire date,
// a perform or a stop, until it is stopped. A stop that comes before `run` makes the
// next `run` return at once after its entry observers; a stop from any thread wakes
// the wait. No modes: every source is in the one common mode.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "base/vmpi/WaitNotifyMonitor.h"

namespace host {

class RunLoop;

// Fires first at `fireDate` (seconds of the clock's monotonic time) and then every
// `interval` seconds; an interval of 0 or below fires once.
class RunLoopTimer {
public:
    using Callback = std::function<void(RunLoopTimer&)>;
    RunLoopTimer(double fireDate, double interval, Callback callback)
        : m_fireDate(fireDate), m_interval(interval), m_callback(std::move(callback)) {}

    double fireDate() const { return m_fireDate; }
    double interval() const { return m_interval; }
    bool isValid() const { return m_valid; }
    // A timer invalidated leaves its loop at its next pass and never fires again.
    void invalidate() { m_valid = false; }

private:
    friend class RunLoop;
    double m_fireDate;
    double m_interval;
    Callback m_callback;
    bool m_valid = true;
};

// Told of the loop's activities it asks for; one that does not repeat is told once.
class RunLoopObserver {
public:
    enum Activity : uint32_t { kEntry = 1 };
    using Callback = std::function<void(RunLoopObserver&, Activity)>;
    RunLoopObserver(uint32_t activities, bool repeats, int32_t order, Callback callback)
        : m_activities(activities), m_repeats(repeats), m_order(order), m_callback(std::move(callback)) {}

    bool isValid() const { return m_valid; }
    void invalidate() { m_valid = false; }

private:
    friend class RunLoop;
    uint32_t m_activities;
    bool m_repeats;
    int32_t m_order;
    Callback m_callback;
    bool m_valid = true;
};

class RunLoop {
public:
    // The calling thread's loop.
    static RunLoop* current();

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void addTimer(std::shared_ptr<RunLoopTimer> timer);
    void addObserver(std::shared_ptr<RunLoopObserver> observer);
    // Any thread: `work` runs on the loop's thread at its next pass.
    void perform(std::function<void()> work);
    // Runs until stopped.
    void run();
    // Any thread: ends `run` after the callback in progress, if any.
    void stop();
    bool isRunning();

    static double now();

private:
    void tellObservers(RunLoopObserver::Activity activity);
    // Under the monitor: the first valid timer due at `time`, or null.
    std::shared_ptr<RunLoopTimer> takeDueTimer(double time);
    // Under the monitor: the seconds until the next fire date, negative without timers.
    double secondsToNextTimer(double time);
    void waitForWork(double seconds);

    Zunder::WaitNotifyMonitor m_monitor;
    std::vector<std::shared_ptr<RunLoopTimer>> m_timers;
    std::vector<std::shared_ptr<RunLoopObserver>> m_observers;
    std::deque<std::function<void()>> m_performs;
    bool m_stopRequested = false;
    bool m_running = false;
};

}  // namespace host
