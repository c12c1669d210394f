#include "api/ui/MenuItemObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "api/ui/MenuObject.h"
#include "base/platform/MenuItemDispatcher.h"
#include "base/platform/PlatformMenuHost.h"
#include "base/platform/PlatformNativeMenuItem.h"
#include "player/core/CorePlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Api = abcblock::Api;

MenuItemObject::MenuItemObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

MenuItemObject::~MenuItemObject() {
    m_submenuObject = nullptr;
    m_platformItem = nullptr;
}

bool MenuItemObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_platformItem);
    gc->traceObjectPointer(m_submenuObject);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

bool MenuItemObject::runPlatformEvent(const std::function<bool()>& work) {
    bool answer = false;
    MenuObject::enterForPlatformEvent(MenuObject::playerOf(core()),
                                      [&] { reportingErrors([&] { answer = work(); }); });
    return answer;
}

// The script constructor ignores its label and separator flag, so an item has neither
// to give its platform item: the item is made as no separator, with no label.
void MenuItemObject::createPlatformItem() {
    coreplayer::CorePlayer* owner = MenuObject::playerOf(core());
    Zunder::PlatformMenuHost* host = owner ? owner->getPlatformHost() : nullptr;
    if (!host) return;
    auto* dispatcher = new (host->gc()) Zunder::MenuItemDispatcher(host);
    dispatcher->setScriptItem(this);
    m_platformItem = Zunder::createPlatformNativeMenuItem(host, dispatcher, 0);
}

Zunder::PlatformNativeMenuItem* MenuItemObject::getPlatformItem() {
    if (!m_platformItem) createPlatformItem();
    return m_platformItem.get();
}

MenuItemObject* MenuItemObject::forPlatformItem(Zunder::PlatformNativeMenuItem* platformItem,
                                                MenuObject* menu, bool* created) {
    *created = false;
    if (!platformItem) return nullptr;
    Zunder::MenuItemDispatcher* dispatcher = platformItem->dispatcher();
    if (dispatcher)
        if (auto* attached = dynamic_cast<MenuItemObject*>(dispatcher->getScriptItem())) return attached;
    auto* made = static_cast<MenuItemObject*>(
        constructBlockClass(menu->toplevel(), ClassBlock::Api, Api::vantor_display_NativeMenuItem::classIndex,
                            {kNullObjectAtom, kFalseAtom}));
    made->m_platformItem = platformItem;
    if (dispatcher) dispatcher->setScriptItem(made);
    *created = true;
    return made;
}

MenuObject* MenuItemObject::getMenuObject() {
    Zunder::PlatformNativeMenuItem* platformItem = getPlatformItem();
    return platformItem ? MenuObject::forPlatformMenu(platformItem->getMenu(), this) : nullptr;
}

MenuObject* MenuItemObject::getSubmenuObject() {
    Zunder::PlatformNativeMenuItem* platformItem = getPlatformItem();
    if (!platformItem) return nullptr;
    m_submenuObject = MenuObject::forPlatformMenu(platformItem->getSubmenu(), this);
    return m_submenuObject.get();
}

// Without a "select" listener the item is still the event's target, so its menus see
// which item was chosen.
bool MenuItemObject::dispatchSelect() {
    return runPlatformEvent([&] {
        String* type = core()->internStringLatin1("select");
        EventObject* event = MenuObject::newPlainEvent(toplevel(), type);
        bool prevented = false;
        if (hasListenersFor(type, false)) {
            dispatchAlongPath(event);
            prevented = event->isDefaultPrevented();
        } else {
            event->setTarget(eventTarget());
        }
        MenuObject* menu = getMenuObject();
        if (menu && !event->propagationStopped()) menu->dispatchPlatformEvent(event);
        return prevented;
    });
}

bool MenuItemObject::dispatchEventOfType(String* type) {
    return runPlatformEvent([&] {
        String* interned = core()->internString(type);
        if (!hasListenersFor(interned, false)) return false;
        EventObject* event = MenuObject::newPlainEvent(toplevel(), interned);
        dispatchAlongPath(event);
        return event->isDefaultPrevented();
    });
}

int32_t MenuItemObject::select(bool /*flag*/) {
    return dispatchSelect() ? 1 : 0;
}

}  // namespace Quenvar
