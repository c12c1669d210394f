#pragma once
// One player's side of one LocalConnection store (global or per-user): the objects
// connected here (local listeners, newest first), the messages waiting to be posted (in
// the order they were sent), and the per-frame poll that receives at most one message
// for a local listener and posts at most one queued message.
//
// The segment is touched only under the platform's lock, and no script runs while it is
// held: a received message is copied out and the slot freed before the lock goes, then
// delivered; a post's status is told after the unlock. A slot that claims more than the
// slot holds, addressed to a listener here, is freed without a delivery.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/localconnection/LocalConnectionAccess.h"
#include "net/localconnection/LocalConnectionPlatform.h"

namespace net {

// A connected object: its qualified name and the sandbox type of its security context,
// taken when it connected.
class LocalConnectionListener {
public:
    LocalConnectionListener(std::string name, int32_t sandboxType)
        : m_name(std::move(name)), m_sandboxType(sandboxType) {}
    virtual ~LocalConnectionListener() = default;

    // The connected object; null once it has been collected.
    virtual const void* object() const = 0;
    // Calls the receiving object for a message copied out of the slot; fills `violation`
    // when a sandbox pairing is to be reported.
    virtual void deliver(const uint8_t* data, size_t size, LocalConnectionViolation& violation) = 0;

    const std::string& name() const { return m_name; }
    int32_t sandboxType() const { return m_sandboxType; }

private:
    const std::string m_name;
    const int32_t m_sandboxType;
};

// A send waiting for the slot: the target's protocol version it was written for, the
// sender's SWF version and sandbox type, and the message's bytes.
class LocalConnectionMessage {
public:
    LocalConnectionMessage(uint32_t expectedVersion, int32_t swfVersion, int32_t sandboxType,
                           std::vector<uint8_t> bytes)
        : m_expectedVersion(expectedVersion),
          m_swfVersion(swfVersion),
          m_sandboxType(sandboxType),
          m_bytes(std::move(bytes)) {}
    virtual ~LocalConnectionMessage() = default;

    // Tells the sender how its post ended.
    virtual void notifyStatus(bool success) = 0;

    uint32_t expectedVersion() const { return m_expectedVersion; }
    int32_t swfVersion() const { return m_swfVersion; }
    int32_t sandboxType() const { return m_sandboxType; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    const uint32_t m_expectedVersion;
    const int32_t m_swfVersion;
    const int32_t m_sandboxType;
    const std::vector<uint8_t> m_bytes;
};

class LocalConnectionManager {
public:
    enum class Registration : uint8_t { kRegistered, kRefused, kNoSegment };

    struct Hooks {
        // Frees what the collector can: the reap of objects whose count is zero, or
        // (`full`) a whole collection. Finalizers of dead connected objects remove their
        // registry entries.
        std::function<void(bool full)> reclaim;
        // A sandbox violation of a delivery.
        std::function<void(const LocalConnectionViolation&)> reportViolation;
    };

    LocalConnectionManager(std::unique_ptr<LocalConnectionPlatform> platform, Hooks hooks);
    ~LocalConnectionManager();
    LocalConnectionManager(const LocalConnectionManager&) = delete;
    LocalConnectionManager& operator=(const LocalConnectionManager&) = delete;

    LocalConnectionPlatform& platform() { return *m_platform; }

    // Refused when the object already has a listener here or the name is taken (after a
    // reap and then a full collection let dead owners go); kNoSegment without a segment.
    Registration registerListener(std::shared_ptr<LocalConnectionListener> listener);
    // Unlinks the object's listener; true when its registry entry was removed.
    bool unregisterListener(const void* object);
    bool hasListenerFor(const void* object) const;
    // Listeners whose objects were collected leave the registry and the list.
    void purgeDeadListeners();
    void queueMessage(std::unique_ptr<LocalConnectionMessage> message);
    size_t queuedMessageCount() const { return m_queue.size(); }
    // The per-frame step; cheap when nothing is connected or queued.
    void poll();

private:
    void sendNextMessage();
    void removeAllListeners();
    std::shared_ptr<LocalConnectionListener> findListenerNamed(const std::string& name) const;

    std::unique_ptr<LocalConnectionPlatform> m_platform;
    Hooks m_hooks;
    std::vector<std::shared_ptr<LocalConnectionListener>> m_listeners;  // newest first
    std::deque<std::unique_ptr<LocalConnectionMessage>> m_queue;
};

}  // namespace net
