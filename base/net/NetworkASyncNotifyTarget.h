#pragma once
// An object to tell when the movie that owns an asynchronous operation goes away (a
// socket names itself). The socket layer implements it.

#include <cstdint>

namespace Zunder {

class NetworkASyncNotifyTarget {
public:
    static constexpr int32_t kClosedState = 0;

    virtual ~NetworkASyncNotifyTarget() = default;

    // Moves the target to a connection state; the closed state ends its connection and
    // cancels its operation.
    virtual void setState(int32_t state, uint32_t flags) = 0;
};

}  // namespace Zunder
