#pragma once
// The process's registry of live asynchronous operations. It hands out ids, so that a
// message arriving later is matched to a still-existing operation by id and never by
// pointer; it alone deletes operations (once finished); it cancels them when their
// player or movie goes away; and a shutting-down player's busy operations get a
// bounded time to finish.
//
// The list runs from the most recently created operation through `next` links. Every
// read or change of the list and of the id counter happens under `lock`, a recursive
// lock that an out-of-memory abort releases. Operations are called under the lock,
// except that `closeOperationsOf` calls clients and sockets after releasing it.
//
// Lock order: this lock comes first. A thread that holds a lock which operations take
// in their `stop`, cancel, shutdown step or client calls must release it before it
// posts a message or calls into the registry.

#include <cstdint>

#include "base/threads/PlatformCriticalSection.h"

namespace Zunder {

class NetworkASync;
class NetworkASyncPlayer;

class ASyncManager {
public:
    // The longest a player's shutdown waits for its busy operations, in the player's
    // milliseconds, and the pause between its passes.
    static constexpr int32_t kShutdownBudgetMillis = 60000;
    static constexpr int32_t kShutdownPassPauseMillis = 20;

    ASyncManager();
    // Deletes the finished operations of every player.
    ~ASyncManager();
    ASyncManager(const ASyncManager&) = delete;
    ASyncManager& operator=(const ASyncManager&) = delete;

    // The first operation with that id; null when there is none or it is cancelled.
    NetworkASync* findById(int64_t id);
    // The first operation with that id when it is cancelled; null otherwise.
    NetworkASync* findCancelledById(int64_t id);

    // Deletes the finished operations of `player` (every player's when null) and of no
    // player, and closes the owner objects of the kept operations whose player is
    // closing or over its resource limit.
    void removeFinished(NetworkASyncPlayer* player);
    void cancelAll();
    // Stops, cancels and deletes the operations of a player that is being destroyed;
    // busy ones get at most 60000 ms of the player's clock. Afterwards no registered
    // operation refers to the player.
    void shutdownPlayer(NetworkASyncPlayer* player);
    // A loader or movie goes away: closes the URL-stream clients that belong to it and,
    // with `includeMovie`, those of the operations working for it as a movie, telling
    // their notify targets (sockets) otherwise.
    void closeOperationsOf(const void* object, bool includeMovie);
    // The player unloads a movie level: closes the clients of its operations that do
    // not want to stay.
    void checkClients(NetworkASyncPlayer* player);

    PlatformCriticalSection* lock() { return &m_lock; }

private:
    friend class NetworkASync;
    friend class ASyncIterator;

    // Both under the lock.
    void registerOperation(NetworkASync* operation);
    void unlinkOperation(NetworkASync* operation);

    // Stops each busy operation of the player; true when there was one.
    bool stopBusyOperations(NetworkASyncPlayer* player);
    void cancelOperationsOf(NetworkASyncPlayer* player);
    void waitForBusyOperations(NetworkASyncPlayer* player);
    // One pass of the wait; true when it met a busy operation of the player.
    bool shutdownPass(NetworkASyncPlayer* player, int32_t remainingMillis);
    void detachOperationsFrom(NetworkASyncPlayer* player);
    static void closeOwnersClient(NetworkASync* operation);

    NetworkASync* m_head = nullptr;
    PlatformCriticalSection m_lock;
    int32_t m_lastId = 0;
};

}  // namespace Zunder
