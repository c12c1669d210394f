#pragma once
// Where the readers of a played file put what they read: one message a tag or sample,
// laid out as a server stream's message (type, timestamp, stream id, payload), in the
// order they are to be played.

#include "net/rtmp/RtmpMessage.h"

namespace coreplayer {

class FileMessageSink {
public:
    virtual ~FileMessageSink() = default;
    virtual void deliver(net::RtmpMessage message) = 0;
};

}  // namespace coreplayer
