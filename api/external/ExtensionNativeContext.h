#pragma once
// The object behind an `NXKContext`. It is an asynchronous operation of the context's
// player, so a status event posted for it from any thread travels the player's message
// queue and reaches the context on the player's thread. It reaches its context object
// only through the object's weak reference, which the object clears when it dies.
//
// Registry: the process keeps the live native contexts with the registry and id of
// their operation; a native context is live from its creation until it is retired (its
// context is disposed) or destroyed, and only a live one takes status events.

#include <cstdint>
#include <string>

#include "base/net/NetworkASync.h"

namespace Zunder {
class GCWeakRef;
}

namespace Quenvar {

class ExtensionContextObject;

class ExtensionNativeContext final : public Zunder::NetworkASync {
public:
    ExtensionNativeContext(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                           Zunder::GCWeakRef* object);
    ~ExtensionNativeContext() override;

    // Null once the context object died.
    ExtensionContextObject* object() const;
    void forgetObject() { m_object = nullptr; }
    // Leaves the registry and ends the operation; its messages still queued are dropped.
    void retire();

    static bool isLive(const void* context);
    // False for a context that is not live; queues the event otherwise.
    static bool post(const void* context, const std::string& code, const std::string& level);

private:
    static void unregister(const void* context);

    Zunder::GCWeakRef* m_object;
};

}  // namespace Quenvar
