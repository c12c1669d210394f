/*
 * Keeps the process's table of isolates and steers the socket's events to one of them. A player
 * registers for an id, and selecting that id moves both the current debugger and the remote's
 * event queue to its debugger; the selector installed on the remote takes the same path. Options
 * are stored apart from the table and replayed into a debugger on request.
 */
#include "devtools/debugger/PlayerDebuggerAgent.h"

#include "devtools/debugger/DebuggerConnection.h"
#include "devtools/debugger/PlayerDebugger.h"

namespace coreplayer {

PlayerDebuggerAgent::PlayerDebuggerAgent(Zunder::ASyncManager& registry)
    : m_remote(std::make_unique<RemoteDebugger>(registry)) {
    m_remote->setIsolateSelector([this](uint32_t isolateId) { selectIsolate(isolateId); });
}

PlayerDebuggerAgent::~PlayerDebuggerAgent() {
    // The connection thread may select an isolate until it has stopped.
    m_remote.reset();
}

uint32_t PlayerDebuggerAgent::registerPlayer(PlayerDebugger* debugger, bool isRoot) {
    std::lock_guard<std::recursive_mutex> hold(m_isolateMutex);
    // Counting before use makes the first id 1, so a primordial id of 0 means that no root player
    // has registered.
    const uint32_t id = ++m_lastIsolateId;
    m_isolates[id] = debugger;
    if (isRoot) {
        m_primordialId = id;
        // With two roots, the later one takes over the primordial id while the first stays
        // current.
        if (!m_current) m_current = debugger;
    }
    return id;
}

void PlayerDebuggerAgent::unregisterPlayer(uint32_t isolateId) {
    std::lock_guard<std::recursive_mutex> hold(m_isolateMutex);
    auto found = m_isolates.find(isolateId);
    if (found == m_isolates.end()) return;
    if (m_current == found->second) m_current = nullptr;
    m_isolates.erase(found);
}

bool PlayerDebuggerAgent::selectIsolate(uint32_t isolateId) {
    // Both locks stay held until the queue is set, so the current debugger and the queue change as
    // one step for other holders of these locks.
    std::lock_guard<std::recursive_mutex> remoteHold(m_remote->mutex());
    std::lock_guard<std::recursive_mutex> hold(m_isolateMutex);
    auto found = m_isolates.find(isolateId);
    if (found == m_isolates.end()) return false;
    m_current = found->second;
    m_remote->setEventQueue(&m_current->events());
    return true;
}

std::vector<uint32_t> PlayerDebuggerAgent::isolateIds() {
    std::lock_guard<std::recursive_mutex> hold(m_isolateMutex);
    std::vector<uint32_t> ids;
    ids.reserve(m_isolates.size());
    for (const auto& entry : m_isolates) ids.push_back(entry.first);
    return ids;
}

PlayerDebugger* PlayerDebuggerAgent::currentDebugger() {
    std::lock_guard<std::recursive_mutex> hold(m_isolateMutex);
    return m_current;
}

uint32_t PlayerDebuggerAgent::primordialIsolate() {
    std::lock_guard<std::recursive_mutex> hold(m_isolateMutex);
    return m_primordialId;
}

void PlayerDebuggerAgent::storeOption(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> hold(m_optionMutex);
    // Replacing in place keeps one entry per name at its first position, which is also its place
    // in the replay.
    for (auto& entry : m_options)
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    m_options.emplace_back(name, value);
}

void PlayerDebuggerAgent::applyStoredOptions(PlayerDebugger& debugger) {
    // This mutex is not recursive: storing an option from within `applyOption` on this thread
    // would deadlock.
    std::lock_guard<std::mutex> hold(m_optionMutex);
    for (const auto& [name, value] : m_options) debugger.applyOption(name, value);
}

}  // namespace coreplayer
