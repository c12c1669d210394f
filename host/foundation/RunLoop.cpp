#include "host/foundation/RunLoop.h"

#include <algorithm>

#include "base/vmpi/ClockSource.h"
#include "base/vmpi/SafepointManager.h"

namespace host {

namespace {

constexpr double kNanosPerSecond = 1e9;

}  // namespace

RunLoop* RunLoop::current() {
    thread_local std::unique_ptr<RunLoop> loop = std::make_unique<RunLoop>();
    return loop.get();
}

double RunLoop::now() {
    return double(Zunder::clockSource().monotonicNanos()) / kNanosPerSecond;
}

void RunLoop::addTimer(std::shared_ptr<RunLoopTimer> timer) {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    m_timers.push_back(std::move(timer));
    m_monitor.notifyAll();
}

// Kept in order, so observers of one activity are told by rising order.
void RunLoop::addObserver(std::shared_ptr<RunLoopObserver> observer) {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    auto later = std::upper_bound(m_observers.begin(), m_observers.end(), observer,
                                  [](const auto& a, const auto& b) { return a->m_order < b->m_order; });
    m_observers.insert(later, std::move(observer));
}

void RunLoop::perform(std::function<void()> work) {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    m_performs.push_back(std::move(work));
    m_monitor.notifyAll();
}

void RunLoop::stop() {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    m_stopRequested = true;
    m_monitor.notifyAll();
}

bool RunLoop::isRunning() {
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    return m_running;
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

std::shared_ptr<RunLoopTimer> RunLoop::takeDueTimer(double time) {
    std::erase_if(m_timers, [](const auto& timer) { return !timer->m_valid; });
    auto due = std::min_element(m_timers.begin(), m_timers.end(),
                                [](const auto& a, const auto& b) { return a->m_fireDate < b->m_fireDate; });
    if (due == m_timers.end() || (*due)->m_fireDate > time) return nullptr;
    std::shared_ptr<RunLoopTimer> timer = *due;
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

double RunLoop::secondsToNextTimer(double time) {
    double next = -1;
    for (const auto& timer : m_timers)
        if (timer->m_valid && (next < 0 || timer->m_fireDate - time < next))
            next = std::max(0.0, timer->m_fireDate - time);
    return next;
}

// Returns when a perform is queued, a stop is asked for or `seconds` of the clock have
// passed (never, for a negative value); called with the monitor held once.
void RunLoop::waitForWork(double seconds) {
    if (!m_performs.empty() || m_stopRequested) return;
    if (seconds < 0) {
        Zunder::safepointAwareWait(m_monitor);
        return;
    }
    Zunder::clockSource().timedWait(&m_monitor.cond(), &m_monitor.mutex(),
                                    uint64_t(seconds * kNanosPerSecond));
}

void RunLoop::run() {
    {
        Zunder::SafepointAwareLocker locker(m_monitor.mutex());
        m_running = true;
    }
    tellObservers(RunLoopObserver::kEntry);
    for (;;) {
        std::deque<std::function<void()>> performs;
        {
            Zunder::SafepointAwareLocker locker(m_monitor.mutex());
            if (m_stopRequested) break;
            performs.swap(m_performs);
        }
        for (;;) {
            std::shared_ptr<RunLoopTimer> timer;
            {
                Zunder::SafepointAwareLocker locker(m_monitor.mutex());
                if (m_stopRequested) break;
                timer = takeDueTimer(now());
            }
            if (!timer) break;
            timer->m_callback(*timer);
        }
        for (auto& work : performs) work();
        Zunder::SafepointAwareLocker locker(m_monitor.mutex());
        if (m_stopRequested) break;
        const double time = now();
        // A timer due again already gets its pass without a wait.
        const double wait = secondsToNextTimer(time);
        if (wait != 0) waitForWork(wait);
    }
    Zunder::SafepointAwareLocker locker(m_monitor.mutex());
    m_stopRequested = false;
    m_running = false;
}

}  // namespace host
