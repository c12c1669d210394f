#pragma once
// What the players of one process share for debugging: the one connection to the client
// (`RemoteDebugger`), the table of isolates (one player debugger each; ids count up from 1
// and are never reused), the isolate whose queue receives the socket's events, and the
// options stored for players that join later.
//
// Lock order: the remote debugger's lock, then the isolate table's. The option table has
// a lock of its own, taken alone.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Zunder {
class ASyncManager;
}

namespace coreplayer {

class PlayerDebugger;
class RemoteDebugger;

class PlayerDebuggerAgent {
public:
    explicit PlayerDebuggerAgent(Zunder::ASyncManager& registry);
    ~PlayerDebuggerAgent();
    PlayerDebuggerAgent(const PlayerDebuggerAgent&) = delete;
    PlayerDebuggerAgent& operator=(const PlayerDebuggerAgent&) = delete;

    RemoteDebugger& remote() { return *m_remote; }

    // The new isolate's id; a root player's becomes the primordial one and the current.
    uint32_t registerPlayer(PlayerDebugger* debugger, bool isRoot);
    void unregisterPlayer(uint32_t isolateId);
    // Makes the isolate current and hands its queue the socket's events; false, changing
    // nothing, for an id that is not registered.
    bool selectIsolate(uint32_t isolateId);
    // The registered ids in table order.
    std::vector<uint32_t> isolateIds();
    PlayerDebugger* currentDebugger();
    uint32_t primordialIsolate();

    bool connectionLive() const { return m_connectionLive.load(); }
    void setConnectionLive(bool live) { m_connectionLive.store(live); }
    bool concurrentDebugging() const { return m_concurrent.load(); }
    void setConcurrentDebugging(bool on) { m_concurrent.store(on); }

    // Options a player that joins later applies (`PlayerDebugger::applyOption`).
    void storeOption(const std::string& name, const std::string& value);
    void applyStoredOptions(PlayerDebugger& debugger);

private:
    std::unique_ptr<RemoteDebugger> m_remote;
    std::mutex m_optionMutex;
    std::vector<std::pair<std::string, std::string>> m_options;
    std::recursive_mutex m_isolateMutex;
    std::map<uint32_t, PlayerDebugger*> m_isolates;
    uint32_t m_lastIsolateId = 0;
    uint32_t m_primordialId = 0;
    PlayerDebugger* m_current = nullptr;
    std::atomic<bool> m_connectionLive{false};
    std::atomic<bool> m_concurrent{false};
};

}  // namespace coreplayer
