/*
 * Runs the calling thread's run loop until a stop is requested, with a timer playing the player
 * meanwhile. One lock guards the loop pointer and the stop flag, which together decide whether a
 * stop reaches a recorded loop and whether posted work is accepted. The flag is never cleared, so
 * a later `run` on the same object ends at its entry.
 */
#include "player/workers/WorkerRunLoop.h"

#include <memory>

#include "base/vmpi/SafepointManager.h"
#include "host/foundation/RunLoop.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

using Zunder::SafepointAwareLocker;

WorkerRunLoop::WorkerRunLoop() {
    m_lock.initMutex();
}

WorkerRunLoop::~WorkerRunLoop() {
    stop();
    m_player = nullptr;
    m_lock.destroyMutex();
}

// The observer catches a stop that came before the loop was recorded: the loop then
// ends at its entry.
bool WorkerRunLoop::run() {
    host::RunLoop* loop = host::RunLoop::current();
    {
        // The lock is released before the loop starts, because the entry observer, `stop` and
        // `perform` all take it while `run` is blocked.
        SafepointAwareLocker locker(*m_lock.nativeMutex());
        m_runLoop = loop;
    }
    auto observer = std::make_shared<host::RunLoopObserver>(
        host::RunLoopObserver::kEntry, false, 0, [this, loop](host::RunLoopObserver&, auto) {
            SafepointAwareLocker locker(*m_lock.nativeMutex());
            if (m_stopRequested) loop->stop();
        });
    auto timer = std::make_shared<host::RunLoopTimer>(0, kPlayInterval, [this](host::RunLoopTimer&) {
        if (m_player) m_player->doPlay(true);
    });
    loop->addObserver(observer);
    loop->addTimer(timer);
    loop->run();
    timer->invalidate();
    observer->invalidate();
    SafepointAwareLocker locker(*m_lock.nativeMutex());
    m_runLoop = nullptr;
    return true;
}

void WorkerRunLoop::stop() {
    SafepointAwareLocker locker(*m_lock.nativeMutex());
    m_stopRequested = true;
    if (m_runLoop) m_runLoop->stop();
}

void WorkerRunLoop::setPlayer(CorePlayer* player) {
    m_player = player;
}

bool WorkerRunLoop::perform(std::function<void()> work) {
    SafepointAwareLocker locker(*m_lock.nativeMutex());
    // Once a stop is requested, work is refused even if the loop has not returned yet.
    if (!m_runLoop || m_stopRequested) return false;
    m_runLoop->perform(std::move(work));
    return true;
}

}  // namespace coreplayer
