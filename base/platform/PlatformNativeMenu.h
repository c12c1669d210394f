#pragma once
// The platform menu of a script native menu. It never holds items: every operation
// answers null, 0 or nothing.

#include <cstdint>

#include "base/platform/PlatformMenuObject.h"

namespace Zunder {

class PlatformMenuItemBase;

class PlatformNativeMenu : public PlatformMenuObject {
public:
    explicit PlatformNativeMenu(PlatformMenuHost* host) : PlatformMenuObject(host) {}

    // The platform object that holds this menu.
    virtual RCObject* getParent() const;
    virtual int32_t getItemCount() const;
    virtual PlatformMenuItemBase* addItemAt(PlatformMenuItemBase* item, int32_t index);
    virtual PlatformMenuItemBase* getItemAt(int32_t index) const;
    virtual PlatformMenuItemBase* removeItemAt(int32_t index);
    virtual void removeAllItems();
};

// A platform menu in the host's collector, without a script object yet: the script
// menu makes it on first use and then becomes its script object.
PlatformNativeMenu* createPlatformNativeMenu(PlatformMenuHost* host);

}  // namespace Zunder
