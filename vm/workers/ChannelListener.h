#pragma once
// What a channel tells the worker objects that hold it. Both calls run on the thread
// that changed the channel, with the channel's lock held: a listener only records or
// posts, and never calls back into the channel or runs script.

#include <cstdint>

namespace Quenvar {

class ChannelListener {
public:
    virtual void stateChanged(int32_t state) = 0;
    virtual void messageArrived() = 0;

protected:
    ~ChannelListener() = default;
};

}  // namespace Quenvar
