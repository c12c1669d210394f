#pragma once
// A message that an asynchronous operation posts to its player. It names its operation
// by id, not by pointer: the player looks the id up when it delivers the message, so a
// message whose operation has gone (or been cancelled) finds nothing and is deleted
// without being handled.

#include <cstdint>

namespace Zunder {

class NetworkASync;

class NetworkASyncMessageImpl {
public:
    virtual ~NetworkASyncMessageImpl() = default;

    // Runs on the player's thread, with the operation the message's id still resolves to.
    virtual void handle(NetworkASync* operation) = 0;

    NetworkASyncMessageImpl* next = nullptr;  // the player's queue link
    int64_t id = 0;                           // set when the message is posted
};

}  // namespace Zunder
