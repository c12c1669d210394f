#pragma once
// The debugger hold of a player and the actions thread.
//
// The hold keeps the player suspended and serves the debugger client until a step or
// continue lets it go, or the client leaves. Without the actions thread the hold runs
// on the calling thread (`serveWhileHeld`). With it, the player hands its queued action
// work to the actions thread and waits (`runOnThread`); a stop on that thread parks it
// (`hold`) and signals the player's thread, which goes back to its loop while the
// actions thread waits for a resume message with its token.
//
// Only one of the two threads runs script work at a time: the player's thread waits
// for `reply` while the actions thread works, and the actions thread parks before the
// player's thread goes on. The queue is guarded by its lock; `reply` and `quitDone` are
// auto-reset events.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace coreplayer {

class PlayerDebugger;

// What the manager needs of its player.
class DoActionsPlayer {
public:
    // The held flag (a debugger's stop); holding pauses the script time-out clock.
    virtual bool debuggerHeld() const = 0;
    virtual void setDebuggerHeld(bool held) = 0;
    virtual PlayerDebugger* playerDebugger() = 0;
    // The hand-over's work on the actions thread, inside the player's script entry:
    // the queued actions are dropped and the after-actions step runs.
    virtual void runHandedOverActions(int32_t arg) = 0;
    // Runs a pending shutdown instead of the hand-over; false when none is pending.
    virtual bool runPendingShutdown() { return false; }
    // Leaves the collector for the duration of a blocking wait.
    virtual void waitOutsideCollector(const std::function<void()>& wait) { wait(); }

protected:
    ~DoActionsPlayer() = default;
};

class DoActionsManager {
public:
    enum Code : uint32_t { kRunActions = 1026, kResume = 1027, kQuit = 1028 };
    // Hold tokens: a debugger stop, and requests parked so that the main thread serves.
    static constexpr uint32_t kDebuggerStopToken = 0;
    static constexpr uint32_t kPlatformRequestToken = 1;
    static constexpr uint32_t kUrlRequestToken = 2;
    static constexpr uint32_t kIdleWaitMs = 2;

    struct Message {
        uint32_t code = 0;
        uint32_t a = 0;
        uint32_t b = 0;
    };

    // The pause between looks at an empty queue. It is no virtual: the thread looks until
    // the base destructor has ended it, after a subclass's part is gone.
    using IdleWait = void (*)();
    static void sleepBetweenLooks() { std::this_thread::sleep_for(std::chrono::milliseconds(kIdleWaitMs)); }

    explicit DoActionsManager(DoActionsPlayer& player, IdleWait idleWait = sleepBetweenLooks);
    virtual ~DoActionsManager();
    DoActionsManager(const DoActionsManager&) = delete;
    DoActionsManager& operator=(const DoActionsManager&) = delete;

    // Starts the actions thread (only with the runtime's debugger support).
    void start();
    void post(uint32_t code, uint32_t a, uint32_t b);
    bool take(Message& out);
    bool isUsingThread() const { return m_useThread; }
    void setUseThread(bool use) { m_useThread = use; }
    bool isCurrentThread() const;
    bool busy() const { return m_busy.load(); }

    // Hands the queued actions to the actions thread and waits until it is done or
    // parks.
    void runOnThread(int32_t arg);
    // Holds the player; the result passed on by the resume. The actions thread parks;
    // any other thread serves the client itself until the hold ends.
    bool hold(uint32_t token);
    void resume(uint32_t result, uint32_t token);
    // A debugger stop's hold goes on with a true result.
    void resumeAfterDebugger() { resume(1, kDebuggerStopToken); }

private:
    class Event {
    public:
        void signal();
        void wait();

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_set = false;
    };
    // While the player is held and its client connected: one pass of the hold loop.
    void serveWhileHeld();
    void threadLoop();
    void handOver(int32_t arg);
    Message nextMessage();

    DoActionsPlayer& m_player;
    const IdleWait m_idleWait;
    std::mutex m_lock;
    std::deque<Message> m_queue;
    std::atomic<bool> m_busy{false};
    // The actions thread waits in a hold for its resume message.
    std::atomic<bool> m_parked{false};
    // Set once the actions thread runs.
    bool m_useThread = false;
    std::thread m_thread;
    std::thread::id m_threadId;
    Event m_quitDone;
    Event m_reply;
};

}  // namespace coreplayer
