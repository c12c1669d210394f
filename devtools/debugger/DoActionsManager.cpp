#include "devtools/debugger/DoActionsManager.h"

#include "devtools/debugger/PlayerDebugger.h"

namespace coreplayer {

void DoActionsManager::Event::signal() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_set = true;
    }
    m_changed.notify_one();
}

void DoActionsManager::Event::wait() {
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return m_set; });
    m_set = false;
}

DoActionsManager::DoActionsManager(DoActionsPlayer& player, IdleWait idleWait)
    : m_player(player), m_idleWait(idleWait) {}

DoActionsManager::~DoActionsManager() {
    if (!m_thread.joinable()) return;
    m_player.waitOutsideCollector([this] {
        post(kQuit, 0, 0);
        m_quitDone.wait();
    });
    m_thread.join();
}

void DoActionsManager::start() {
    if (m_thread.joinable()) return;
    m_useThread = true;
    m_thread = std::thread([this] { threadLoop(); });
    m_threadId = m_thread.get_id();
}

void DoActionsManager::post(uint32_t code, uint32_t a, uint32_t b) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.push_back({code, a, b});
}

bool DoActionsManager::take(Message& out) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queue.empty()) return false;
    out = m_queue.front();
    m_queue.pop_front();
    return true;
}

DoActionsManager::Message DoActionsManager::nextMessage() {
    Message message;
    while (!take(message)) m_idleWait();
    return message;
}

bool DoActionsManager::isCurrentThread() const {
    return m_useThread && m_thread.joinable() && std::this_thread::get_id() == m_threadId;
}

void DoActionsManager::threadLoop() {
    for (;;) {
        const Message message = nextMessage();
        if (message.code == kRunActions) handOver(int32_t(message.a));
        if (message.code == kResume) m_reply.signal();
        if (message.code == kQuit) break;
    }
    m_quitDone.signal();
}

void DoActionsManager::handOver(int32_t arg) {
    m_busy = true;
    if (!m_player.runPendingShutdown()) m_player.runHandedOverActions(arg);
    m_player.setDebuggerHeld(false);
    m_busy = false;
    m_reply.signal();
}

void DoActionsManager::runOnThread(int32_t arg) {
    m_player.waitOutsideCollector([this, arg] {
        post(kRunActions, uint32_t(arg), 0);
        m_reply.wait();
    });
}

void DoActionsManager::serveWhileHeld() {
    PlayerDebugger* debugger = m_player.playerDebugger();
    while (m_player.debuggerHeld() && debugger && debugger->isConnected()) debugger->holdStep();
}

bool DoActionsManager::hold(uint32_t token) {
    m_player.setDebuggerHeld(true);
    PlayerDebugger* debugger = m_player.playerDebugger();
    // Only the actions thread parks; a stop on any other thread (the player's own, while
    // the thread is in use) is served where it happened, as it would be without the
    // thread, since nothing else would serve the client meanwhile.
    if (!isCurrentThread()) {
        serveWhileHeld();
        // A hold the client's departure ended lets the player go too.
        m_player.setDebuggerHeld(false);
        if (token == kDebuggerStopToken && debugger) debugger->sendResumed();
        return true;
    }
    Message ending;
    bool quit = false;
    m_parked = true;
    m_player.waitOutsideCollector([&] {
        m_reply.signal();
        for (;;) {
            const Message message = nextMessage();
            if (message.code == kResume && message.b == token) {
                ending = message;
                return;
            }
            if (message.code == kQuit) {
                // The thread's own loop must see it too.
                post(kQuit, 0, 0);
                quit = true;
                return;
            }
        }
    });
    m_parked = false;
    if (quit) return false;
    if (token == kDebuggerStopToken && debugger) debugger->sendResumed();
    return ending.a != 0;
}

// A hold served on the player's thread ends with the held flag; only a parked actions
// thread waits for the message.
void DoActionsManager::resume(uint32_t result, uint32_t token) {
    if (!m_parked.load()) return m_player.setDebuggerHeld(false);
    m_player.waitOutsideCollector([&] {
        post(kResume, result, token);
        m_reply.wait();
    });
}

}  // namespace coreplayer
