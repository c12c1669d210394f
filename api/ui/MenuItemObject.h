#pragma once
// The native half of a NativeMenuItem: the pairing of the script item with its platform
// item, and the item's "select" from the platform.
//
// Pairing: the platform item is made on first use, with a dispatcher (the platform's
// owner record) that names this object, so each platform item has at most one script
// item (`forPlatformItem` makes one for a platform item that has none). The script
// constructor keeps neither label nor separator flag, so the platform item gets none.
// The item's menu
// and submenu are the script menus of the platform item's menu and submenu; the submenu's
// is kept once found.
//
// Select: the platform's choice of the item gives a "select" Event, neither bubbling nor
// cancelable, to the item's listeners (the item its target even when nobody listens),
// then to its menu and every enclosing menu unless a listener stops its propagation.
// Nothing is delivered while the player is gone, closing or shutting down; a listener's
// error is reported as this object's uncaught error and the answer is then false.

#include <cstdint>
#include <functional>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "base/platform/ScriptMenuItem.h"

namespace Zunder {
class PlatformNativeMenuItem;
}  // namespace Zunder

namespace Quenvar {

class MenuObject;

class MenuItemObject : public EventDispatcherObject, public Zunder::ScriptMenuItem {
public:
    MenuItemObject(VTable* vtable, ScriptObject* delegate);
    ~MenuItemObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script item of a platform item: its dispatcher's item when it has one
    // (`created` false), else a new NativeMenuItem (made in the toplevel of `menu`)
    // attached to it (`created` true).
    static MenuItemObject* forPlatformItem(Zunder::PlatformNativeMenuItem* platformItem, MenuObject* menu,
                                           bool* created);
    // The platform item, made on first use; null without a player.
    Zunder::PlatformNativeMenuItem* getPlatformItem();
    // The script menus of the platform item's menu and submenu, or null.
    MenuObject* getMenuObject();
    MenuObject* getSubmenuObject();

    // ----- platform events; each answers whether a listener prevented the default
    // The platform's choice of this item.
    virtual bool dispatchSelect();
    // A new Event of `type` to this item's listeners.
    virtual bool dispatchEventOfType(String* type);
    // The platform dispatcher's call: the choice, as `dispatchSelect` answers it.
    int32_t select(bool flag) override;

protected:
    // The steps every platform event of an item starts with: nothing while platform events
    // cannot arrive; otherwise `work` runs inside the player's entry, its script errors
    // reported as this object's. The answer is the work's, false when it did not run.
    bool runPlatformEvent(const std::function<bool()>& work);

private:
    void createPlatformItem();

    Zunder::RCMember<Zunder::PlatformNativeMenuItem> m_platformItem;
    Zunder::RCMember<MenuObject> m_submenuObject;
    // gcTrace names m_platformItem and m_submenuObject.
};

}  // namespace Quenvar
