#pragma once
// The player's queue of messages from asynchronous operations. Any thread may post; only
// the player's thread delivers, and each message is delivered at most once, in the order
// posted. A message is a singly linked node (`NetworkASyncMessageImpl::next`); the queue
// owns it from the post until it is deleted after delivery or by a purge. `m_tail` is
// meaningful only while `m_head` is not null.
//
// The queue's lock guards the links; it is held only while linking and unlinking, never
// while a message is handled, the registry is asked or the player is woken. Lock order:
// the operations' registry lock comes before the queue's lock (posts arrive with the
// registry's lock held), so no path asks the registry while holding the queue's lock.
//
// `processing` is set while a delivery or a purge runs. A delivery that finds it set
// returns at once: a message handler that pumps the run loop must not deliver the
// messages behind its own ahead of it. Only a post to an empty queue wakes the player;
// the earlier wake-up covers a post behind it.
//
// Delivery is bounded: the time spent is checked before each message against the budget,
// so a budget that is not negative delivers at least one message and a negative one
// delivers none. What is left waits for the next delivery, and the player is woken when
// an operation of it is still registered to ask for one.

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/threads/PlatformCriticalSection.h"

namespace Zunder {
class ASyncManager;
class NetworkASync;
class NetworkASyncMessageImpl;
class NetworkASyncPlayer;
}  // namespace Zunder

namespace coreplayer {

class AsyncMessageQueue {
public:
    // What the player supplies. `deliver` handles one message for its live operation
    // inside the player's VM entry; it answers false when the entry ran a pending
    // shutdown instead, which ends the delivery. `wake` asks the platform to run a
    // delivery on the player's thread soon; it may be called from any thread.
    struct Hooks {
        std::function<bool(Zunder::NetworkASyncMessageImpl& message, Zunder::NetworkASync& operation)>
            deliver;
        std::function<void()> wake;
    };

    // `owner` is the player whose thread delivers; its clock times the budget.
    AsyncMessageQueue(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer& owner, Hooks hooks);
    // Deletes the messages still queued.
    ~AsyncMessageQueue();
    AsyncMessageQueue(const AsyncMessageQueue&) = delete;
    AsyncMessageQueue& operator=(const AsyncMessageQueue&) = delete;

    // Any thread: appends the message, and wakes the player when the queue was empty and
    // the message's operation is still registered.
    void post(Zunder::NetworkASyncMessageImpl* message);
    // Player's thread: delivers queued messages while the time spent stays within
    // `budgetMillis`. Does nothing while another delivery or a purge is in progress.
    void deliver(int32_t budgetMillis);
    // At the owner's shutdown: detaches the queue, queues again each message whose live
    // operation belongs to another player and is not finished, and deletes the rest.
    // Posts that race it are kept, behind the messages kept.
    void purge();

    bool processing() const { return m_processing.load(std::memory_order_acquire); }
    bool empty();

private:
    // Unlinks the head for delivery, or answers null and ends the delivery: the queue is
    // empty, or the budget is spent (then `wakeForRest` tells whether to ask for more).
    Zunder::NetworkASyncMessageImpl* takeNext(bool overBudget, bool& wakeForRest);
    // Appends under the lock; answers whether the queue was empty.
    bool append(Zunder::NetworkASyncMessageImpl* message);
    bool ownerHasRegisteredOperation();
    void deleteChain(Zunder::NetworkASyncMessageImpl* message);

    Zunder::ASyncManager& m_registry;
    Zunder::NetworkASyncPlayer& m_owner;
    Hooks m_hooks;
    Zunder::PlatformCriticalSection m_lock;
    Zunder::NetworkASyncMessageImpl* m_head = nullptr;
    Zunder::NetworkASyncMessageImpl* m_tail = nullptr;
    std::atomic<bool> m_processing{false};
};

}  // namespace coreplayer
