#pragma once
// The part of a media-server connection that remote shared objects use: it carries
// shared-object messages (type 19 with AMF0 values, type 16 with AMF3 values) both
// ways, and tells the time the messages are stamped with.
//
// A connection hands every shared-object message it receives to the objects' registry
// (`RemoteSharedObjectRegistry::onSharedObjectMessage`) and, before it closes or goes,
// calls `RemoteSharedObjectRegistry::detachConnection`, so that no object keeps a
// connection that is gone.

#include <cstdint>
#include <string>
#include <vector>

namespace net {

enum SharedObjectMessageType : uint8_t {
    kSharedObjectAmf3Message = 16,
    kSharedObjectAmf0Message = 19,
};

// The object encoding from which a connection's objects speak the AMF3 message type.
constexpr uint32_t kFirstAmf3ObjectEncoding = 3;

class SharedObjectConnection {
public:
    virtual ~SharedObjectConnection() = default;

    // The URL the connection was opened with.
    virtual std::string url() const = 0;
    // The object encoding of the connection's script object: 0 (AMF0) or 3 (AMF3).
    virtual uint32_t objectEncoding() const = 0;
    // The player time in milliseconds, which stamps the messages and paces the objects'
    // automatic sending.
    virtual uint32_t playerTime() const = 0;
    // Queues one message on the connection's outgoing queue.
    virtual void sendMessage(SharedObjectMessageType type, std::vector<uint8_t> body, uint32_t time) = 0;
    // An error-level status of a connected object that no listener took.
    virtual void reportUnhandledStatus(const std::string& code, const std::string& level) = 0;
};

}  // namespace net
