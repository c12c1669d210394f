#pragma once
// A thread's run loop: the timers and observers added to it, and work that other
// threads hand it, all on the engine's clock (`Zunder::clockSource`), so a loop driven
// by a virtual clock fires its timers only when time moves on.
//
// One loop per thread (`current`), made at the thread's first ask and deleted when the
// thread ends; the process's initial thread has the main loop (`mainRunLoop`), which
// any thread may reach. Its timers, observers and performs are touched under the loop's
// monitor; the callbacks run on the loop's thread without it, so a callback may add,
// remove or stop. A run tells the entry observers, then repeats a pass (the timers due
// when the pass began, in fire-date order, then the performs queued before the pass)
// and a wait for the next fire date, a perform or a stop, until it is stopped or
// reaches its end date. A stop that comes before a run makes that run return at once
// after its entry observers; a stop from any thread wakes the wait and ends the
// innermost run.
//
// Modes: a run runs in one mode, and only the timers and performs added in that mode,
// or added in the common modes while that mode is one of them, take part in it; the
// others wait for a run in their mode. The default mode is a common mode; any other
// name is a private mode until `addCommonMode` makes it common. A run inside a callback
// (in a private mode, say) nests: the outer run goes on in its own mode afterwards.
//
// `runUntil` on a virtual clock is the clock's driver: when nothing is due, it moves
// the clock on to the next fire date or its end date, whichever comes first, instead of
// waiting for another thread to; `run` never moves the clock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/vmpi/WaitNotifyMonitor.h"

namespace host {

class RunLoop;

inline constexpr const char* NSDefaultRunLoopMode = "NSDefaultRunLoopMode";
// Names the set of common modes where a source is added; a loop never runs in it.
inline constexpr const char* NSRunLoopCommonModes = "NSRunLoopCommonModes";

// Fires first at `fireDate` (seconds of the clock's monotonic time) and then every
// `interval` seconds; an interval of 0 or below fires once. The fire date and the
// validity belong to the thread of the loop the timer is in.
class RunLoopTimer {
public:
    using Callback = std::function<void(RunLoopTimer&)>;
    RunLoopTimer(double fireDate, double interval, Callback callback)
        : m_fireDate(fireDate), m_interval(interval), m_callback(std::move(callback)) {}
    virtual ~RunLoopTimer() = default;

    double fireDate() const { return m_fireDate; }
    // Moves the next fire; a date already past fires at the loop's next pass.
    void setFireDate(double fireDate) { m_fireDate = fireDate; }
    double interval() const { return m_interval; }
    bool isValid() const { return m_valid; }
    // A timer invalidated leaves its loop at its next pass and never fires again.
    void invalidate() { m_valid = false; }

protected:
    void callBack() { m_callback(*this); }

private:
    friend class RunLoop;
    double m_fireDate;
    double m_interval;
    Callback m_callback;
    std::atomic<bool> m_valid{true};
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
    // The loop of the process's initial thread.
    static RunLoop* mainRunLoop();
    static bool isMainThread();

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // A timer added again in another mode is in both.
    void addTimer(std::shared_ptr<RunLoopTimer> timer, const std::string& mode = NSRunLoopCommonModes);
    void addObserver(std::shared_ptr<RunLoopObserver> observer);
    // Any thread: `work` runs on the loop's thread at its next pass in `mode`.
    void perform(std::function<void()> work, const std::string& mode = NSRunLoopCommonModes);
    void addCommonMode(const std::string& mode);
    // Runs in the default mode until stopped.
    void run();
    // Runs in `mode` until stopped or until the clock reads `date` (seconds of its
    // monotonic time); the timers due at `date` still fire.
    void runUntil(double date, const std::string& mode = NSDefaultRunLoopMode);
    // Any thread: ends the innermost run after the callback in progress, if any.
    void stop();
    bool isRunning();
    // The mode of the innermost run, or empty while the loop does not run.
    std::string currentMode();

    static double now();

    static constexpr double kDistantFuture = std::numeric_limits<double>::infinity();

private:
    struct ScheduledTimer {
        std::shared_ptr<RunLoopTimer> timer;
        std::set<std::string> modes;
    };
    struct Perform {
        std::function<void()> work;
        std::string mode;
    };

    // Under the monitor: whether a source added in `sourceMode` takes part in a run in
    // `runMode`.
    bool modeIncludes(const std::string& sourceMode, const std::string& runMode) const;
    bool timerRunsIn(const ScheduledTimer& scheduled, const std::string& runMode) const;
    void tellObservers(RunLoopObserver::Activity activity);
    // Under the monitor: the first valid timer of `mode` due at `dueBy`, or null; a
    // repeating one is moved on from `time`, the clock's reading.
    std::shared_ptr<RunLoopTimer> takeDueTimer(double dueBy, double time, const std::string& mode);
    // Under the monitor: the seconds until the next fire date in `mode`, negative
    // without timers.
    double secondsToNextTimer(double time, const std::string& mode);
    // Under the monitor: the queued performs of `mode`, in order, leaving the others.
    std::vector<std::function<void()>> takePerforms(const std::string& mode);
    bool hasPerformFor(const std::string& mode) const;
    void firePassTimers(const std::string& mode);
    // Under the monitor, released while the clock moves or the thread waits: returns
    // after `seconds` of the clock (moving a virtual clock on itself when `drivesClock`),
    // or at a perform of `mode` or a stop; a negative value waits without a time-out.
    void waitOrAdvance(double seconds, const std::string& mode, bool drivesClock);

    Zunder::WaitNotifyMonitor m_monitor;
    std::vector<ScheduledTimer> m_timers;
    std::vector<std::shared_ptr<RunLoopObserver>> m_observers;
    std::deque<Perform> m_performs;
    std::set<std::string> m_commonModes{NSDefaultRunLoopMode};
    std::vector<std::string> m_runModes;  // innermost last
    bool m_stopRequested = false;
};

}  // namespace host
