#pragma once
// What the remote-notification natives need of the player their core runs in: the
// style names the system can show a notification in, the subscription with the system,
// and the player's registry of notifiers. A player's script core provides it; a core
// of no player has none, and its notifiers neither subscribe nor register.

#include <string>
#include <vector>

namespace Quenvar {

class AvmCore;
class RemoteNotifierRegistry;

class RemoteNotificationPlatform {
public:
    // The platform of the player `core` runs in, or null.
    static RemoteNotificationPlatform* of(AvmCore* core);

    virtual std::vector<std::string> getSupportedNotificationStyles() = 0;
    // `styles` is null when the script gave no options.
    virtual void subscribeRemoteNotifications(const std::vector<std::string>* styles) = 0;
    virtual void unsubscribeRemoteNotifications() = 0;
    // The player's registry, made on first use; null once the player closes.
    virtual RemoteNotifierRegistry* remoteNotifiers() = 0;

protected:
    ~RemoteNotificationPlatform() = default;
};

}  // namespace Quenvar
