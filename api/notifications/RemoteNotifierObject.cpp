#include "api/notifications/RemoteNotifierObject.h"

#include <string>
#include <vector>

#include "api/notifications/RemoteNotificationPlatform.h"
#include "api/notifications/RemoteNotifierSubscribeOptionsObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

RemoteNotifierObject::RemoteNotifierObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

// Before the dispatcher's own teardown: the registry must not name a notifier that is
// half gone.
RemoteNotifierObject::~RemoteNotifierObject() {
    if (RemoteNotifierRegistry* registry = m_registry) {
        m_registry = nullptr;
        registry->remove(this);
    }
}

bool RemoteNotifierObject::isListening(RemoteNotifierRegistry::Listening kind) const {
    switch (kind) {
        case RemoteNotifierRegistry::Listening::Status:
            return m_statusListeners > 0;
        case RemoteNotifierRegistry::Listening::Notification:
            return m_notificationListeners > 0;
        case RemoteNotifierRegistry::Listening::Token:
            return m_tokenListeners > 0;
    }
    return false;
}

// Event types are interned, so the names compare by identity.
uint32_t* RemoteNotifierObject::countFor(String* type) {
    AvmCore* avm = core();
    if (type == avm->internStringLatin1("status")) return &m_statusListeners;
    if (type == avm->internStringLatin1("notification")) return &m_notificationListeners;
    if (type == avm->internStringLatin1("token")) return &m_tokenListeners;
    return nullptr;
}

// A notifier enters a registry once, whatever the type of the listener that brings it
// in; one that can reach no registry (no player, or a closing one) counts nothing.
void RemoteNotifierObject::listenerAdded(String* type) {
    if (!m_registry) {
        RemoteNotificationPlatform* platform = RemoteNotificationPlatform::of(core());
        RemoteNotifierRegistry* registry = platform ? platform->remoteNotifiers() : nullptr;
        if (!registry) return;
        registry->add(this);
        m_registry = registry;
    }
    if (uint32_t* count = countFor(type)) ++*count;
}

void RemoteNotifierObject::listenerRemoved(String* type) {
    if (!m_registry) return;
    if (uint32_t* count = countFor(type); count && *count > 0) --*count;
    if (!countsAreZero()) return;
    RemoteNotifierRegistry* registry = m_registry;
    m_registry = nullptr;
    registry->remove(this);
}

void RemoteNotifierObject::deliverStatus(String* code, String* level) {
    dispatchStatusEvent(core()->internStringLatin1("status"), false, false, code, level);
}

void RemoteNotifierObject::deliverNotification(Atom data) {
    dispatchRemoteNotificationEvent(core()->internStringLatin1("notification"), false, false, data, nullptr);
}

void RemoteNotifierObject::deliverToken(String* tokenId) {
    dispatchRemoteNotificationEvent(core()->internStringLatin1("token"), false, false, kNullObjectAtom,
                                    tokenId);
}

void RemoteNotifierObject::subscribe(ScriptObject* options) {
    RemoteNotificationPlatform* platform = RemoteNotificationPlatform::of(core());
    if (!platform) return;
    if (!options) {
        platform->subscribeRemoteNotifications(nullptr);
        return;
    }
    std::vector<std::string> styles;
    auto* subscription = dynamic_cast<RemoteNotifierSubscribeOptionsObject*>(options);
    if (ScriptObject* list = subscription ? subscription->get_notificationStyles() : nullptr) {
        const uint32_t length = list->getLengthProperty();
        for (uint32_t i = 0; i < length; ++i) {
            Utf8StringHolder name(core()->coerceToString(list->getUintProperty(i)));
            styles.emplace_back(name.data, size_t(name.length));
        }
    }
    platform->subscribeRemoteNotifications(&styles);
}

void RemoteNotifierObject::unsubscribe() {
    if (RemoteNotificationPlatform* platform = RemoteNotificationPlatform::of(core()))
        platform->unsubscribeRemoteNotifications();
}

}  // namespace Quenvar
