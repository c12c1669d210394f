#pragma once
// The native half of RemoteNotifier: subscribing to remote (push) notifications through
// the platform player, and the listener counts that put the notifier in the player's
// remote-notifier registry, where the platform player finds it to deliver "status",
// "notification" and "token" events.
//
// The first listener added while the notifier is in no registry enters it (once); from
// then on each "status", "notification" or "token" listener added raises its type's
// count and each removed one lowers it, never below 0. When all three counts are 0
// after a removal the notifier leaves the registry. Destruction leaves it too, so the
// registry's untraced entry never outlives the notifier. The code context of the script
// that made the notifier is the dispatcher's creation context.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "api/notifications/RemoteNotifierRegistry.h"

namespace Quenvar {

class RemoteNotifierObject : public EventDispatcherObject {
public:
    RemoteNotifierObject(VTable* vtable, ScriptObject* delegate);
    ~RemoteNotifierObject() override;

    bool isRegistered() const { return m_registry != nullptr; }
    bool isListening(RemoteNotifierRegistry::Listening kind) const;
    // The registry is going: the notifier is in none from now on.
    void registryGone() { m_registry = nullptr; }

    // What the platform player delivers, each to a notifier that listens for its type.
    void deliverStatus(String* code, String* level);
    void deliverNotification(Atom data);
    void deliverToken(String* tokenId);

    // ----- natives
    // With no options the platform gets no styles (null), otherwise the options' styles.
    void subscribe(ScriptObject* options);
    void unsubscribe();

protected:
    void listenerAdded(String* type) override;
    void listenerRemoved(String* type) override;

private:
    // The count of listeners of the interned `type`, or null for a type not counted.
    uint32_t* countFor(String* type);
    bool countsAreZero() const {
        return m_statusListeners == 0 && m_notificationListeners == 0 && m_tokenListeners == 0;
    }

    // Not collected; cleared by the registry's end, and left in the destructor.
    RemoteNotifierRegistry* m_registry = nullptr;
    uint32_t m_statusListeners = 0;
    uint32_t m_notificationListeners = 0;
    uint32_t m_tokenListeners = 0;
};

}  // namespace Quenvar
