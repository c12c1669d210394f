#pragma once
// The native half of a NativeMenu: the pairing of the script menu with its platform
// menu, and the events the platform raises on a menu ("select" of one of its items,
// "preparing" and "displaying").
//
// Pairing: the platform menu is made on first use with the player's platform host and
// names this object as its owner, so each platform menu has at most one script menu
// (`forPlatformMenu` makes one for a platform menu that has none). The script objects of
// the platform items are made as they are first needed and kept in `m_itemObjects` at
// the item's platform index. This platform's menus hold no items (the script members of
// a menu give fixed answers and keep none), so no platform event ever arrives here.
//
// Delivery: an event reaches a menu's own listeners (at the target phase, the item or
// menu it was raised on staying its target), then, unless a listener stopped its
// propagation, the enclosing menus in turn. Nothing is delivered while the player is
// gone, closing or shutting down; an error a listener raises is reported as this
// object's uncaught error and the answer is then false.

#include <cstdint>
#include <functional>

#include "api/events/EventDispatcherObject.h"
#include "api/ui/MenuItemObject.h"
#include "base/memory/GCMember.h"
#include "base/vmpi/VMList.h"

namespace Zunder {
class PlatformNativeMenu;
}  // namespace Zunder

namespace coreplayer {
class CorePlayer;
}  // namespace coreplayer

namespace Quenvar {

class EventObject;

class MenuObject : public EventDispatcherObject {
public:
    MenuObject(VTable* vtable, ScriptObject* delegate);
    ~MenuObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The platform menu, made on first use; null without a player.
    Zunder::PlatformNativeMenu* getPlatformMenu();
    // The script menu of a platform menu: null for none, its owner when it has one, else
    // a new NativeMenu (made in the toplevel of `context`) that becomes its owner.
    static MenuObject* forPlatformMenu(Zunder::PlatformNativeMenu* platformMenu, ScriptObject* context);
    // The script item of the platform item at `index`; null outside the platform's item
    // count or where the platform gives no item there.
    MenuItemObject* getItemObject(int32_t index);
    // The script menu of the platform menu that holds this one, or null.
    MenuObject* getParentMenuObject();
    // The platform's item count; 0 without a platform menu.
    int32_t platformItemCount();

    // ----- platform events; each answers whether a listener prevented the default
    // Delivers `event`, raised on an item of this menu or of a submenu, here and to the
    // enclosing menus.
    virtual bool dispatchPlatformEvent(EventObject* event);
    virtual bool dispatchPreparing();
    virtual bool dispatchDisplaying();
    // A new Event of `type` to this menu, then one of its own to each item in platform
    // order, until a listener of the menu's event stops its propagation. An index the
    // platform gives no item for is skipped.
    virtual bool dispatchToMenuAndItems(String* type);

    // Runs `work` inside the player's entry when a platform event may reach scripts: the
    // player exists and is neither closing nor shutting down. False when it did not run
    // to its end.
    static bool enterForPlatformEvent(coreplayer::CorePlayer* player, const std::function<void()>& work);
    // The player of a script core; null for a core without one.
    static coreplayer::CorePlayer* playerOf(AvmCore* core);
    // A new Event of the interned `type`, neither bubbling nor cancelable.
    static EventObject* newPlainEvent(Toplevel* toplevel, String* type);
    // Whether the first "select" listener has had the submenus' script objects made.
    bool selectPrepared() const { return m_selectPrepared; }

protected:
    // The first "select" listener has every submenu's script object made, down the
    // whole tree, so that an item's "select" finds its way up through them.
    void listenerChanged(String* type) override;

private:
    void prepareForSelect();
    bool runPlatformEvent(const std::function<bool()>& work);

    Zunder::RCMember<Zunder::PlatformNativeMenu> m_platformMenu;
    Zunder::CollectedOwnerList<Zunder::RCList<MenuItemObject>> m_itemObjects;
    // gcTrace names m_platformMenu and m_itemObjects.
    bool m_selectPrepared = false;
};

}  // namespace Quenvar
