#pragma once
// What a stream needs of the connection it plays over: the player's clock, a way to
// send its own messages to the server, and the release of a received message once the
// stream is done with it (the connection counts the bytes it has handed out and stops
// reading from the socket while too many are held).
//
// Every call may come from any of the stream's threads.

#include <cstdint>
#include <string>

#include "net/rtmp/RtmpMessage.h"

namespace coreplayer {
struct CommandValue;
}

namespace coreplayer {

class StreamConnection {
public:
    virtual ~StreamConnection() = default;
    virtual uint32_t playerTimeMs() const = 0;
    // Queues `message` on the stream's outgoing queue `queue` (0 audio, 1 video, 2 data
    // and commands, 3 other) and wakes the sender.
    virtual void sendStreamMessage(uint32_t queue, net::RtmpMessage message) = 0;
    // Queues `message` on the connection's own queue (message stream 0).
    virtual void sendConnectionMessage(net::RtmpMessage message) = 0;
    // Something waits in a publish queue: the sender pulls again.
    virtual void wakeSender() {}
    // A call that waits for its answer: the connection keeps the responder with the next
    // transaction id, which it answers.
    virtual uint32_t addPendingCall(const CommandValue& responder) = 0;
    virtual void releaseReceived(const net::RtmpMessage& message) = 0;
    // The connection's URI as given to connect ("null" for a connection without a server).
    virtual const char* uri() const = 0;
    // The connection's own status delivery, for an error no stream handler took.
    virtual bool deliverStreamError(const char* code, const char* level, const char* description) = 0;
    // The capability bits of the server's connect answer; none without a server.
    virtual uint32_t serverCapabilities() const { return 0; }
    // How reliably a transport that can lose messages sends the stream's audio (2 until
    // the script said, then 0 or 1), video and data.
    virtual void applyReliability(uint32_t audio, bool video, bool data) {
        (void)audio;
        (void)video;
        (void)data;
    }
    // Whether the transport's way out for the stream's queue `queue` can take more now.
    virtual bool canTakeMore(uint32_t queue) const {
        (void)queue;
        return true;
    }
    // A group stream (its peer id names a group) publishes and plays inside that group:
    // true when the group took the name; a play of none stops playing. Refused without
    // a group.
    virtual bool publishToGroup(const std::string& name) {
        (void)name;
        return false;
    }
    virtual void unpublishFromGroup() {}
    virtual bool playFromGroup(const std::string* name) {
        (void)name;
        return false;
    }
};

}  // namespace coreplayer
