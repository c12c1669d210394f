#pragma once
// The player as the asynchronous operations see it: the owner of a message queue that
// it drains on its own thread, and the flags and clock the registry reads. The player
// implements it.
//
// Lock order: the registry's lock is taken before the player's message lock. The
// registry calls `postAsyncMessage` and `purgeAsyncMessages` with its lock held, and
// the player may look operations up in the registry from inside them; the player never
// takes the registry's lock while it holds its message lock on another path.

#include <cstdint>

namespace Zunder {

class NetworkASyncMessageImpl;

class NetworkASyncPlayer {
public:
    virtual ~NetworkASyncPlayer() = default;

    // Appends the message to the player's queue and wakes the player's thread to deliver
    // it. Called from any thread; the player owns the message from here on.
    virtual void postAsyncMessage(NetworkASyncMessageImpl* message) = 0;
    // At shutdown: detaches the queue, queues again each message whose live operation
    // belongs to another player and is not finished, and deletes every other message.
    virtual void purgeAsyncMessages() = 0;

    // Read from other players' threads as well.
    virtual bool isClosing() const = 0;
    virtual bool resourceLimitHit() const = 0;
    // The player's millisecond clock.
    virtual uint32_t getTimer() = 0;
};

}  // namespace Zunder
