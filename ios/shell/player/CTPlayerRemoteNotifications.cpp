// The platform player's share of remote notifications: the styles the system shows,
// the registration with the system, and the delivery of its answers and of arriving
// notifications to the player's remote notifiers.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/notifications/RemoteNotifierObject.h"
#include "api/notifications/RemoteNotifierRegistry.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIDevice.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/player/NotificationPayloadObject.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace ios {

namespace {

using Listening = Quenvar::RemoteNotifierRegistry::Listening;

constexpr uint64_t kAlertType = 4;
constexpr uint64_t kSoundType = 2;
constexpr uint64_t kBadgeType = 1;
constexpr uint64_t kAllTypes = kAlertType | kSoundType | kBadgeType;
constexpr double kFirstSystemWithUserNotificationSettings = 8.0;

// Asks the system for the types; systems from version 8 take the user's settings and
// the registration apart.
void registerWithSystem(uint64_t types) {
    host::UIApplication& application = host::UIApplication::sharedApplication();
    const double systemVersion =
        std::strtod(host::UIDevice::currentDevice().systemVersion().c_str(), nullptr);
    if (systemVersion >= kFirstSystemWithUserNotificationSettings) {
        application.registerUserNotificationSettings(types);
        application.registerForRemoteNotifications();
    } else {
        application.registerForRemoteNotificationTypes(types);
    }
}

std::string lowercaseHex(const std::vector<uint8_t>& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    char pair[3];
    for (uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

}  // namespace

std::vector<std::string> CTPlayer::getSupportedNotificationStyles() {
    return {"alert", "sound", "badge"};
}

// A style the system does not know cancels the whole registration; no styles at all
// ask for every type.
void CTPlayer::subscribeRemoteNotifications(const std::vector<std::string>* styles) {
    uint64_t types = 0;
    if (styles) {
        for (const std::string& style : *styles) {
            if (style == "alert")
                types |= kAlertType;
            else if (style == "sound")
                types |= kSoundType;
            else if (style == "badge")
                types |= kBadgeType;
            else
                return;
        }
    }
    registerWithSystem(types == 0 ? kAllTypes : types);
}

void CTPlayer::unsubscribeRemoteNotifications() {
    registerWithSystem(0);
}

// Each delivery enters the player, so a pending shutdown or a heap that must not be
// entered ends it before any script runs.
void CTPlayer::deliverToRemoteNotifiers(Listening kind,
                                        const std::function<void(Quenvar::RemoteNotifierObject&)>& deliver) {
    enterPlayer(*this, [&] {
        Quenvar::RemoteNotifierRegistry* registry = closing ? nullptr : remoteNotifiers();
        if (registry) registry->forEachListening(kind, deliver);
    });
}

void CTPlayer::remoteNotificationTokenReceived(const std::vector<uint8_t>& deviceToken) {
    const std::string tokenId = lowercaseHex(deviceToken);
    deliverToRemoteNotifiers(Listening::Token, [&](Quenvar::RemoteNotifierObject& notifier) {
        notifier.deliverToken(notifier.core()->newStringLatin1(tokenId.c_str()));
    });
}

void CTPlayer::remoteNotificationRegistrationFailed(const std::string& error) {
    deliverToRemoteNotifiers(Listening::Status, [&](Quenvar::RemoteNotifierObject& notifier) {
        Quenvar::AvmCore* core = notifier.core();
        notifier.deliverStatus(
            core->newStringUTF8(reinterpret_cast<const uint8_t*>(error.data()), int32_t(error.size())),
            core->internStringLatin1("error"));
    });
}

void CTPlayer::remoteNotificationReceived(const host::PropertyListDictionary& payload) {
    deliverToRemoteNotifiers(Listening::Notification, [&](Quenvar::RemoteNotifierObject& notifier) {
        notifier.deliverNotification(notificationPayloadObject(notifier.toplevel(), payload));
    });
}

}  // namespace ios
