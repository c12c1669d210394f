/*
 * Copies the host's device, screen, window and user settings into one plain value, so the caller
 * holds a snapshot that does not follow later changes.
 */
#include "ios/shell/runtime/CTDeviceProfile.h"

#include "host/foundation/NSUserDefaults.h"
#include "host/foundation/PropertyList.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/view/CTUtilities.h"

namespace ios {

coreplayer::DeviceProfile deviceProfileOfHost() {
    coreplayer::DeviceProfile profile;
    const host::UIDevice& device = host::UIDevice::currentDevice();
    profile.systemVersion = device.systemVersion();
    profile.model = device.machine();
    profile.tablet = device.userInterfaceIdiom() == host::UIDevice::kUserInterfaceIdiomPad;
    const host::UIScreen& screen = host::UIScreen::mainScreen();
    profile.screenScale = screen.scale();
    profile.scaleFactor = CTUtilities::scale();
    // Holding the window by shared pointer keeps it alive while its bounds are read.
    const std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow();
    const host::CGRect bounds = window ? window->bounds() : screen.bounds();
    profile.windowWidth = bounds.size.width;
    profile.windowHeight = bounds.size.height;
    if (std::shared_ptr<host::NSUserDefaults> defaults = host::NSUserDefaults::standardUserDefaults()) {
        const std::optional<host::PropertyListValue> languages = defaults->objectForKey("AppleLanguages");
        // A missing setting or one that is not an array gives a null list, and an entry that is
        // not a string is passed over, so preferredLanguages may stay empty.
        if (const host::PropertyListArray* list = languages ? languages->array() : nullptr) {
            for (const host::PropertyListValue& entry : *list)
                if (const std::string* text = entry.string()) profile.preferredLanguages.push_back(*text);
        }
    }
    return profile;
}

}  // namespace ios
