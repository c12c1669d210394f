#pragma once
// The soft keyboard's notifications as a native view's controller follows them: its
// `keyboardDidShow`, `keyboardWillHide` and `keyboardDidHide` registered on the default
// notification centre for any sender, the tokens kept by the controller, which removes
// them before it goes.

#include <vector>

#include "host/foundation/NSNotificationCenter.h"
#include "host/uikit/UIKeyboard.h"

namespace ios {

using ObserverTokens = std::vector<host::NSNotificationCenter::ObserverToken>;

template <class Controller>
void observeKeyboard(Controller* controller, ObserverTokens& tokens) {
    host::NSNotificationCenter& centre = host::NSNotificationCenter::defaultCenter();
    tokens.push_back(
        centre.addObserverForName_object_usingBlock(host::UIKeyboard::kDidShowNotification, nullptr,
                                                    [controller](const host::NSNotification& notification) {
                                                        controller->keyboardDidShow(notification);
                                                    }));
    tokens.push_back(
        centre.addObserverForName_object_usingBlock(host::UIKeyboard::kWillHideNotification, nullptr,
                                                    [controller](const host::NSNotification& notification) {
                                                        controller->keyboardWillHide(notification);
                                                    }));
    tokens.push_back(
        centre.addObserverForName_object_usingBlock(host::UIKeyboard::kDidHideNotification, nullptr,
                                                    [controller](const host::NSNotification& notification) {
                                                        controller->keyboardDidHide(notification);
                                                    }));
}

inline void removeObservers(ObserverTokens& tokens) {
    for (host::NSNotificationCenter::ObserverToken token : tokens)
        host::NSNotificationCenter::defaultCenter().removeObserver(token);
    tokens.clear();
}

}  // namespace ios
