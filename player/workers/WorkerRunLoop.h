#pragma once
// What keeps a worker's thread alive between its frames: the thread's run loop with an
// entry observer and a timer that plays the worker's player every 0.25 seconds of the
// engine's clock. `run` blocks until `stop`, which any thread may call: the lock guards
// the loop and `stopRequested`, so a stop that comes before the loop runs ends it at its
// entry and one that comes while it runs stops it. Work posted for the player (its
// messages) runs on the loop's thread through `perform`.

#include <functional>

#include "base/threads/PlatformCriticalSection.h"

namespace host {
class RunLoop;
}

namespace coreplayer {

class CorePlayer;

class WorkerRunLoop {
public:
    static constexpr double kPlayInterval = 0.25;

    WorkerRunLoop();
    virtual ~WorkerRunLoop();
    WorkerRunLoop(const WorkerRunLoop&) = delete;
    WorkerRunLoop& operator=(const WorkerRunLoop&) = delete;

    // On the worker's thread, until stopped; true once the loop ran.
    virtual bool run();
    virtual void stop();
    virtual void setPlayer(CorePlayer* player);
    // Any thread: runs `work` on the worker's thread while the loop runs; false (and
    // nothing runs) when it does not.
    bool perform(std::function<void()> work);

private:
    host::RunLoop* m_runLoop = nullptr;
    bool m_stopRequested = false;
    CorePlayer* m_player = nullptr;
    Zunder::PlatformCriticalSection m_lock;
};

}  // namespace coreplayer
