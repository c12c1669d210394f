/*
 * Keeps network operations in a singly linked list, newest at the head, and looks them up, cancels
 * and deletes them under one lock. Shutting down a player follows a fixed order: busy operations
 * are stopped and messages purged, the operations are cancelled, with a bounded wait if any was
 * busy, finished ones are deleted, and the rest are detached. Only removeFinished deletes
 * operations here; the other steps merely change their state.
 */
#include "base/net/ASyncManager.h"

#include <vector>

#include "base/memory/CriticalSection.h"
#include "base/net/ASyncIterator.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncClient.h"
#include "base/net/NetworkASyncNotifyTarget.h"
#include "base/net/NetworkASyncOwnerObject.h"
#include "base/net/NetworkASyncPlayer.h"
#include "base/threads/ThreadServices.h"

namespace Zunder {

ASyncManager::ASyncManager() {
    m_lock.initMutex();
}

ASyncManager::~ASyncManager() {
    // A null player makes finished operations of every player deletable. This has to come before
    // the mutex is destroyed, because removeFinished locks it.
    removeFinished(nullptr);
    m_lock.destroyMutex();
}

// Takes no lock itself, so the caller must hold the registry's lock while the head changes.
void ASyncManager::registerOperation(NetworkASync* operation) {
    // Counting in unsigned arithmetic avoids signed overflow: after 2147483647 the id continues at
    // -2147483648.
    m_lastId = int32_t(uint32_t(m_lastId) + 1u);
    operation->m_id = m_lastId;
    operation->m_next = m_head;
    operation->m_linked = true;
    m_head = operation;
}

// Follows the links instead of the nodes, so removing the head needs no special case. An operation
// that is not in the list leaves the list unchanged. As with registerOperation, the caller holds
// the lock.
void ASyncManager::unlinkOperation(NetworkASync* operation) {
    NetworkASync** link = &m_head;
    while (*link && *link != operation) link = &(*link)->m_next;
    if (*link) *link = operation->m_next;
    operation->m_next = nullptr;
    operation->m_linked = false;
}

// A cancelled operation counts as not found here; findCancelledById gives the opposite answer for
// the same id.
NetworkASync* ASyncManager::findById(int64_t id) {
    CriticalSectionLocker hold(&m_lock);
    for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
        if (operation->m_id == id) return operation->cancelled() ? nullptr : operation;
    }
    return nullptr;
}

NetworkASync* ASyncManager::findCancelledById(int64_t id) {
    CriticalSectionLocker hold(&m_lock);
    for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
        if (operation->m_id == id) return operation->cancelled() ? operation : nullptr;
    }
    return nullptr;
}

void ASyncManager::removeFinished(NetworkASyncPlayer* player) {
    CriticalSectionLocker hold(&m_lock);
    NetworkASync** link = &m_head;
    while (NetworkASync* operation = *link) {
        NetworkASyncPlayer* owner = operation->player();
        // A null `player` admits every operation. Otherwise an operation whose owner is another,
        // still attached player is left for that player: with players A and B, a call for A
        // deletes A's and ownerless operations but not B's.
        const bool deletable = !operation->hasPlayer() || !owner || owner == player || !player;
        if (deletable && operation->isFinished()) {
            *link = operation->m_next;
            // The list already bypasses the operation before it is deleted. `link` then stays in
            // place, since it now refers to the successor, which the next turn examines.
            operation->m_next = nullptr;
            operation->m_linked = false;
            delete operation;
            continue;
        }
        // An operation that stays has its owner object closed when its player is closing or over
        // its limit, whichever player the call was for.
        if (owner && (owner->isClosing() || owner->resourceLimitHit())) {
            if (NetworkASyncOwnerObject* object = operation->getOwnerObject()) object->close();
        }
        link = &operation->m_next;
    }
}

void ASyncManager::cancelAll() {
    CriticalSectionLocker hold(&m_lock);
    for (NetworkASync* operation = m_head; operation; operation = operation->m_next) operation->cancel();
}

void ASyncManager::closeOwnersClient(NetworkASync* operation) {
    NetworkASyncOwnerObject* owner = operation->getOwnerObject();
    if (NetworkASyncClient* client = owner ? owner->client() : nullptr) client->close();
}

void ASyncManager::shutdownPlayer(NetworkASyncPlayer* player) {
    bool anyBusy = false;
    {
        // The purge looks operations up and asks whether they are finished; under the
        // lock none of them is deleted meanwhile.
        CriticalSectionLocker hold(&m_lock);
        // The iterator inside locks the registry again on this thread, so the lock must be
        // re-entrant.
        anyBusy = stopBusyOperations(player);
        player->purgeAsyncMessages();
    }
    if (anyBusy) {
        // Called after the block above has released the lock; otherwise the pauses between passes
        // would keep other threads out.
        waitForBusyOperations(player);
    } else {
        cancelOperationsOf(player);
    }
    removeFinished(player);
    detachOperationsFrom(player);
}

// Only asks busy operations to stop and reports whether there were any; that answer chooses
// between waiting and cancelling at once.
bool ASyncManager::stopBusyOperations(NetworkASyncPlayer* player) {
    bool anyBusy = false;
    ASyncIterator operations(*this, player);
    while (NetworkASync* operation = operations.next()) {
        if (operation->idle()) continue;
        operation->stop();
        anyBusy = true;
    }
    return anyBusy;
}

void ASyncManager::cancelOperationsOf(NetworkASyncPlayer* player) {
    ASyncIterator operations(*this, player);
    while (NetworkASync* operation = operations.next()) {
        if (operation->cancelled()) continue;
        // The client is reached through the operation's owner object, so it is closed before the
        // operation is cancelled.
        closeOwnersClient(operation);
        operation->cancel();
    }
}

void ASyncManager::waitForBusyOperations(NetworkASyncPlayer* player) {
    // The unsigned sum may wrap, and the signed difference still gives the time left: a deadline
    // of 5 seen at timer 0xFFFFFFFB leaves 10.
    const uint32_t deadline = player->getTimer() + uint32_t(kShutdownBudgetMillis);
    int32_t remaining = int32_t(deadline - player->getTimer());
    while (remaining >= 1) {
        // Ends early once a pass meets no busy operation, so the budget is an upper limit on
        // starting passes, not a fixed delay.
        if (!shutdownPass(player, remaining)) break;
        // The lock is free during the pause: network and media threads keep looking
        // operations up and posting while the busy ones wind down.
        platformSleepMillis(kShutdownPassPauseMillis);
        remaining = int32_t(deadline - player->getTimer());
    }
}

bool ASyncManager::shutdownPass(NetworkASyncPlayer* player, int32_t remainingMillis) {
    bool anyBusy = false;
    ASyncIterator operations(*this, player);
    while (NetworkASync* operation = operations.next()) {
        if (!operation->cancelled()) {
            closeOwnersClient(operation);
            operation->cancel();
            operation->detachPlayer();
        }
        if (!operation->idle()) {
            // Receives both the time left and the whole budget, so a step can tell how far the
            // shutdown has advanced.
            operation->shutdownStep(remainingMillis, kShutdownBudgetMillis);
            anyBusy = true;
        }
    }
    return anyBusy;
}

void ASyncManager::detachOperationsFrom(NetworkASyncPlayer* player) {
    // What is still registered (busy, or made while the player shut down) outlives the
    // player and must not reach it any more.
    ASyncIterator operations(*this, player);
    while (NetworkASync* operation = operations.next()) operation->detachPlayer();
}

void ASyncManager::closeOperationsOf(const void* object, bool includeMovie) {
    // A null loader or movie is not going away; matching it would hit every operation
    // that belongs to no movie.
    if (!object) return;
    struct Pending {
        NetworkASyncClient* client;
        NetworkASyncNotifyTarget* target;
    };
    std::vector<Pending> pending;
    {
        CriticalSectionLocker hold(&m_lock);
        for (NetworkASync* operation = m_head; operation; operation = operation->m_next) {
            NetworkASyncOwnerObject* owner = operation->getOwnerObject();
            NetworkASyncClient* client = owner ? owner->client() : nullptr;
            const bool ofObject = client && client->owner() == object;
            const bool ofMovie = includeMovie && operation->scriptPlayer() == object;
            // An operation matching both ways is entered once. The client may be null only for a
            // movie match, since ofObject requires one.
            if (ofObject || ofMovie) pending.push_back({client, operation->getNotifyTarget()});
        }
    }
    // Clients and sockets take locks of their own; they are called with the registry's
    // lock free. Only they are touched here, never the operations.
    for (const Pending& entry : pending) {
        if (entry.client) {
            entry.client->close();
        } else if (includeMovie && entry.target) {
            // Reached for operations without a client: the notify target is told of the closed
            // state in the client's place.
            entry.target->setState(NetworkASyncNotifyTarget::kClosedState, 0);
        }
    }
}

void ASyncManager::checkClients(NetworkASyncPlayer* player) {
    ASyncIterator operations(*this, player);
    while (NetworkASync* operation = operations.next()) {
        NetworkASyncOwnerObject* owner = operation->getOwnerObject();
        NetworkASyncClient* client = owner ? owner->client() : nullptr;
        // Closes a client whose query() returns false; operations lacking an owner object or a
        // client are passed over.
        if (client && !client->query()) client->close();
    }
}

}  // namespace Zunder
