#include "host/foundation/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "base/vmpi/ClockSource.h"
#include "base/vmpi/SafepointManager.h"

namespace host {

namespace {

constexpr double kNanosInASecond = 1e9;
// How often a loop waiting for a held virtual clock looks whether it was released.
constexpr uint64_t kHeldClockPollNanos = 200'000;

// Static initialisation runs on the process's initial thread, before `main`.
const std::thread::id initialThread = std::this_thread::get_id();

RunLoop& mainLoop() {
    static RunLoop loop;
    return loop;
}

// The first clock reading at or after `seconds`.
uint64_t nanosAtOrAfter(double seconds) {
    auto nanos = uint64_t(std::ceil(seconds * kNanosInASecond));
    while (double(nanos) / kNanosInASecond < seconds) ++nanos;
    return nanos;
}

}  // namespace

RunLoop* RunLoop::current() {
    if (isMainThread()) return &mainLoop();
    thread_local std::unique_ptr<RunLoop> loop = std::make_unique<RunLoop>();
    return loop.get();
}

RunLoop* RunLoop::mainRunLoop() {
    return &mainLoop();
}

bool RunLoop::isMainThread() {
    return std::this_thread::get_id() == initialThread;
}

double RunLoop::now() {
    return double(Zunder::clockSource().monotonicNanos()) / kNanosInASecond;
}

bool RunLoop::modeIncludes(const std::string& sourceMode, const std::string& runMode) const {
    return sourceMode == runMode || (sourceMode == NSRunLoopCommonModes && m_commonModes.contains(runMode));
}

bool RunLoop::timerRunsIn(const ScheduledTimer& scheduled, const std::string& runMode) const {
    return std::any_of(scheduled.modes.begin(), scheduled.modes.end(),
                       [&](const std::string& mode) { return modeIncludes(mode, runMode); });
}

void RunLoop::addTimer(std::shared_ptr<RunLoopTimer> timer, const std::string& mode) {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    auto scheduled = std::find_if(m_timers.begin(), m_timers.end(),
                                  [&](const ScheduledTimer& entry) { return entry.timer == timer; });
    if (scheduled != m_timers.end())
        scheduled->modes.insert(mode);
    else
        m_timers.push_back({std::move(timer), {mode}});
    m_monitor.notifyAll();
}

// Kept in order, so observers of one activity are told by rising order.
void RunLoop::addObserver(std::shared_ptr<RunLoopObserver> observer) {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    auto later = std::upper_bound(m_observers.begin(), m_observers.end(), observer,
                                  [](const auto& a, const auto& b) { return a->m_order < b->m_order; });
    m_observers.insert(later, std::move(observer));
}

void RunLoop::perform(std::function<void()> work, const std::string& mode) {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    m_performs.push_back({std::move(work), mode});
    m_monitor.notifyAll();
}

void RunLoop::addCommonMode(const std::string& mode) {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    m_commonModes.insert(mode);
    m_monitor.notifyAll();
}

void RunLoop::stop() {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    m_stopRequested = true;
    m_monitor.notifyAll();
}

bool RunLoop::isRunning() {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    return !m_runModes.empty();
}

std::string RunLoop::currentMode() {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    return m_runModes.empty() ? std::string() : m_runModes.back();
}

// The observers are copied out first: a callback may add observers or stop the loop.
void RunLoop::tellObservers(RunLoopObserver::Activity activity) {
    std::vector<std::shared_ptr<RunLoopObserver>> told;
    {
        Zunder::SafepointAwareLocker locker(m_monitor.mutex());
        for (const auto& observer : m_observers)
            if (observer->m_valid && (observer->m_activities & activity)) told.push_back(observer);
    }
    for (const auto& observer : told) {
        if (!observer->m_repeats) observer->m_valid = false;
        observer->m_callback(*observer, activity);
    }
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    std::erase_if(m_observers, [](const auto& observer) { return !observer->m_valid; });
}

std::shared_ptr<RunLoopTimer> RunLoop::takeDueTimer(double dueBy, double time, const std::string& mode) {
    std::erase_if(m_timers, [](const ScheduledTimer& scheduled) { return !scheduled.timer->m_valid; });
    RunLoopTimer* due = nullptr;
    std::shared_ptr<RunLoopTimer> timer;
    for (const ScheduledTimer& scheduled : m_timers)
        if (timerRunsIn(scheduled, mode) && (!due || scheduled.timer->m_fireDate < due->m_fireDate)) {
            due = scheduled.timer.get();
            timer = scheduled.timer;
        }
    if (!timer || timer->m_fireDate > dueBy) return nullptr;
    // The next fire date is one interval after this one, or after now when the loop fell
    // more than an interval behind: missed fires are not made up.
    if (timer->m_interval > 0) {
        timer->m_fireDate += timer->m_interval;
        if (timer->m_fireDate <= time) timer->m_fireDate = time + timer->m_interval;
    } else {
        timer->m_valid = false;
    }
    return timer;
}

double RunLoop::secondsToNextTimer(double time, const std::string& mode) {
    double next = -1;
    for (const ScheduledTimer& scheduled : m_timers) {
        const RunLoopTimer& timer = *scheduled.timer;
        if (timer.m_valid && timerRunsIn(scheduled, mode) && (next < 0 || timer.m_fireDate - time < next))
            next = std::max(0.0, timer.m_fireDate - time);
    }
    return next;
}

std::vector<std::function<void()>> RunLoop::takePerforms(const std::string& mode) {
    std::vector<std::function<void()>> taken;
    std::erase_if(m_performs, [&](Perform& perform) {
        if (!modeIncludes(perform.mode, mode)) return false;
        taken.push_back(std::move(perform.work));
        return true;
    });
    return taken;
}

bool RunLoop::hasPerformFor(const std::string& mode) const {
    return std::any_of(m_performs.begin(), m_performs.end(),
                       [&](const Perform& perform) { return modeIncludes(perform.mode, mode); });
}

// A pass fires the timers due when it began. One that falls due while the pass runs (a
// callback outlasting its timer's interval on the system clock) waits for the next pass:
// the performs, the stop and the run's end date are looked at in between, where a loop
// whose frames take longer than a refresh would otherwise stay in one pass for good.
void RunLoop::firePassTimers(const std::string& mode) {
    const double passBegan = now();
    for (;;) {
        std::shared_ptr<RunLoopTimer> timer;
        {
            Zunder::SafepointAwareLocker locker(m_monitor.mutex());
            if (m_stopRequested) return;
            timer = takeDueTimer(passBegan, now(), mode);
        }
        if (!timer) return;
        timer->callBack();
    }
}

void RunLoop::waitOrAdvance(double seconds, const std::string& mode, bool drivesClock) {
    if (hasPerformFor(mode) || m_stopRequested) return;
    auto* virtualClock = drivesClock ? dynamic_cast<Zunder::VirtualClock*>(&Zunder::clockSource()) : nullptr;
    if (virtualClock && seconds >= 0) {
        // Work that holds the clock may still post to this loop: the loop waits for it in
        // real time and does not move time on, so that all it posts is handled at the
        // same virtual time whatever the threads' timing.
        if (virtualClock->isHeld()) {
            Zunder::SystemClock().timedWait(&m_monitor.cond(), &m_monitor.mutex(), kHeldClockPollNanos);
            return;
        }
        const uint64_t from = virtualClock->monotonicNanos();
        const uint64_t to = nanosAtOrAfter(double(from) / kNanosInASecond + seconds);
        pthread_mutex_unlock(&m_monitor.mutex());
        virtualClock->advance(std::max<uint64_t>(to - from, 1));
        Zunder::safepointAwareLock(m_monitor.mutex());
        return;
    }
    if (seconds < 0) {
        Zunder::safepointAwareWait(m_monitor);
        return;
    }
    Zunder::clockSource().timedWait(&m_monitor.cond(), &m_monitor.mutex(),
                                    uint64_t(seconds * kNanosInASecond));
}

void RunLoop::run() {
    runUntil(kDistantFuture, NSDefaultRunLoopMode);
}

void RunLoop::runUntil(double date, const std::string& mode) {
    const bool drivesClock = date != kDistantFuture;
    {
        Zunder::SafepointAwareLocker locker(m_monitor.mutex());
        m_runModes.push_back(mode);
    }
    tellObservers(RunLoopObserver::kEntry);
    for (;;) {
        std::vector<std::function<void()>> performs;
        {
            Zunder::SafepointAwareLocker locker(m_monitor.mutex());
            if (m_stopRequested) break;
            performs = takePerforms(mode);
        }
        firePassTimers(mode);
        for (auto& work : performs) work();
        Zunder::SafepointAwareLocker locker(m_monitor.mutex());
        if (m_stopRequested) break;
        const double time = now();
        if (time >= date) break;
        // A timer due again already gets its pass without a wait.
        double wait = secondsToNextTimer(time, mode);
        if (wait == 0) continue;
        if (drivesClock && (wait < 0 || wait > date - time)) wait = date - time;
        waitOrAdvance(wait, mode, drivesClock);
    }
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    m_stopRequested = false;
    m_runModes.pop_back();
}

}  // namespace host
