#pragma once
// The device's orientation notices: while at least one caller has asked for them
// (`beginGeneratingDeviceOrientationNotifications`, undone by one `end...` each), a
// change of the device's orientation is posted to the default notification centre
// under `UIDeviceOrientationDidChangeNotification`, with the device as object. No
// sensor exists here: the headless run or a test sets the orientation and posts.

#include "host/uikit/UIDevice.h"

namespace host {

inline constexpr const char* UIDeviceOrientationDidChangeNotification =
    "UIDeviceOrientationDidChangeNotification";

void beginGeneratingDeviceOrientationNotifications(UIDevice& device);
void endGeneratingDeviceOrientationNotifications(UIDevice& device);
bool isGeneratingDeviceOrientationNotifications(const UIDevice& device);
// Sets the orientation and, while notices are generated, posts the change.
void setOrientationAndNotify(UIDevice& device, int64_t orientation);

}  // namespace host
