/*
 * Answers each menu query with null or 0 and ignores changes, so an added item is neither kept nor
 * returned.
 */
#include "base/platform/PlatformNativeMenu.h"

#include "base/platform/PlatformMenuHost.h"

namespace Zunder {

RCObject* PlatformNativeMenu::getParent() const {
    return nullptr;
}

int32_t PlatformNativeMenu::getItemCount() const {
    return 0;
}

PlatformMenuItemBase* PlatformNativeMenu::addItemAt(PlatformMenuItemBase* /*item*/, int32_t /*index*/) {
    return nullptr;
}

PlatformMenuItemBase* PlatformNativeMenu::getItemAt(int32_t /*index*/) const {
    return nullptr;
}

PlatformMenuItemBase* PlatformNativeMenu::removeItemAt(int32_t /*index*/) {
    return nullptr;
}

void PlatformNativeMenu::removeAllItems() {}

// `host` must not be null: its collector supplies the memory, and the new menu keeps the pointer.
PlatformNativeMenu* createPlatformNativeMenu(PlatformMenuHost* host) {
    return new (host->gc()) PlatformNativeMenu(host);
}

}  // namespace Zunder
