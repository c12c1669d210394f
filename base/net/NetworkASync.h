#pragma once
// The base of every asynchronous operation (URL transfers, sockets, media operations,
// job threads). Work runs on other threads and reports to the player that started it
// through messages that carry the operation's id.
//
// Life of an operation: born idle and not cancelled, registered with a fresh id; a
// derived operation clears `idle` while it has work in flight. Once it is both idle and
// cancelled it is finished, and only the registry deletes it (`removeFinished`), under
// the registry's lock, so no thread that holds the lock ever meets a deleted operation.
// Messages posted after the cancel are deleted at once; messages already queued no
// longer resolve by id once the operation is cancelled.
//
// The registry calls the virtual operations below under its lock, from the player's
// thread. The constructor lists the operation before the derived parts exist, so an
// operation is made on its player's thread; and no thread touches an operation after
// making it finished, since the registry may delete it at once.

#include <atomic>
#include <cstdint>

namespace Zunder {

class ASyncManager;
class NetworkASyncMessageImpl;
class NetworkASyncNotifyTarget;
class NetworkASyncOwnerObject;
class NetworkASyncPlayer;

class NetworkASync {
public:
    // `player` receives the operation's messages; null for an operation of no player.
    NetworkASync(ASyncManager& registry, NetworkASyncPlayer* player);
    // Unlinks the operation when something other than the registry deletes it, so the
    // registry's list never holds a deleted operation.
    virtual ~NetworkASync();
    NetworkASync(const NetworkASync&) = delete;
    NetworkASync& operator=(const NetworkASync&) = delete;

    // Idle and cancelled: the registry may delete it.
    virtual bool isFinished() const;
    virtual void onCancel() {}
    // The object that embeds the operation (a URL stream), or null.
    virtual NetworkASyncOwnerObject* getOwnerObject() { return nullptr; }
    // The object to tell when the operation's movie goes away (a socket), or null.
    virtual NetworkASyncNotifyTarget* getNotifyTarget() { return nullptr; }
    // Asks the operation to stop its work in flight.
    virtual void stop() {}
    // One step of a player's shutdown while the operation is still busy.
    virtual void shutdownStep(int32_t /*remainingMillis*/, int32_t /*budgetMillis*/) {}

    // Marks the operation cancelled and calls `onCancel`, under the registry's lock.
    void cancel();

    // Queues the message on `player`, or on the operation's own player when none is
    // given, with the operation's id. Deletes it instead when the operation is cancelled
    // or there is no player to take it. Holds the registry's lock, so a player's
    // shutdown, which cancels and detaches under that lock, never races a post.
    void postMessage(NetworkASyncMessageImpl* message, NetworkASyncPlayer* player = nullptr);
    // Posts through the live operation with that id; false, leaving the message with
    // the caller, when there is none.
    static bool postMessageIfAlive(ASyncManager& registry, NetworkASyncMessageImpl* message,
                                   NetworkASyncPlayer* player, int64_t id);

    int64_t id() const { return m_id; }
    bool idle() const { return m_idle.load(std::memory_order_acquire); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    NetworkASyncPlayer* player() const { return m_player.load(std::memory_order_acquire); }
    bool hasPlayer() const { return m_hasPlayer; }
    ASyncManager& registry() const { return m_registry; }

    // The movie the operation works for, or null; compared by identity.
    const void* scriptPlayer() const {
        return reinterpret_cast<const void*>(m_hiddenScriptPlayer ^ kHiddenPointerBit);
    }
    void setScriptPlayer(const void* movie) {
        m_hiddenScriptPlayer = reinterpret_cast<uintptr_t>(movie) ^ kHiddenPointerBit;
    }

protected:
    void setIdle(bool idle) { m_idle.store(idle, std::memory_order_release); }

private:
    friend class ASyncManager;
    friend class ASyncIterator;

    // Kept flipped so that the conservative scan of the collector never sees the movie's
    // address here: the operation does not keep its movie alive.
    static constexpr uintptr_t kHiddenPointerBit = uintptr_t(1) << 63;

    void markCancelled() { m_cancelled.store(true, std::memory_order_release); }
    void detachPlayer() { m_player.store(nullptr, std::memory_order_release); }

    ASyncManager& m_registry;
    std::atomic<bool> m_idle{true};
    std::atomic<bool> m_cancelled{false};
    int64_t m_id = 0;  // set once, under the registry's lock, before the operation is listed
    std::atomic<NetworkASyncPlayer*> m_player;
    const bool m_hasPlayer;
    uintptr_t m_hiddenScriptPlayer = kHiddenPointerBit;
    // The registry's list; both guarded by the registry's lock.
    NetworkASync* m_next = nullptr;
    bool m_linked = false;
};

}  // namespace Zunder
