#include "api/ui/MenuObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "base/platform/PlatformMenuHost.h"
#include "base/platform/PlatformNativeMenu.h"
#include "base/platform/PlatformNativeMenuItem.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Api = abcblock::Api;

namespace {

constexpr uint32_t kItemObjectsCapacity = 8;

}  // namespace

MenuObject::MenuObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate), m_itemObjects(Zunder::GC::gcOf(this), kItemObjectsCapacity) {}

MenuObject::~MenuObject() {
    m_platformMenu = nullptr;
}

bool MenuObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_platformMenu);
    m_itemObjects.gcTrace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

coreplayer::CorePlayer* MenuObject::playerOf(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

bool MenuObject::enterForPlatformEvent(coreplayer::CorePlayer* player, const std::function<void()>& work) {
    if (!player || player->closing || player->shutdownStarted || player->isShutdownPending()) return false;
    auto run = [&] { work(); };
    return coreplayer::enterPlayer(*player, run) == coreplayer::EntryOutcome::Ran;
}

EventObject* MenuObject::newPlainEvent(Toplevel* toplevel, String* type) {
    return static_cast<EventObject*>(constructBlockClass(toplevel, ClassBlock::Api,
                                                         Api::vantor_events_Event::classIndex,
                                                         {stringToAtom(type), kFalseAtom, kFalseAtom}));
}

bool MenuObject::runPlatformEvent(const std::function<bool()>& work) {
    bool answer = false;
    enterForPlatformEvent(playerOf(core()), [&] { reportingErrors([&] { answer = work(); }); });
    return answer;
}

Zunder::PlatformNativeMenu* MenuObject::getPlatformMenu() {
    if (m_platformMenu) return m_platformMenu.get();
    coreplayer::CorePlayer* owner = playerOf(core());
    Zunder::PlatformMenuHost* host = owner ? owner->getPlatformHost() : nullptr;
    if (!host) return nullptr;
    Zunder::PlatformNativeMenu* made = Zunder::createPlatformNativeMenu(host);
    m_platformMenu = made;
    made->setScriptObject(this);
    return made;
}

MenuObject* MenuObject::forPlatformMenu(Zunder::PlatformNativeMenu* platformMenu, ScriptObject* context) {
    if (!platformMenu) return nullptr;
    if (auto* owner = dynamic_cast<MenuObject*>(platformMenu->getScriptObject())) return owner;
    auto* made = static_cast<MenuObject*>(constructBlockClass(
        context->toplevel(), ClassBlock::Api, Api::vantor_display_NativeMenu::classIndex, {}));
    made->m_platformMenu = platformMenu;
    platformMenu->setScriptObject(made);
    return made;
}

int32_t MenuObject::platformItemCount() {
    Zunder::PlatformNativeMenu* menu = getPlatformMenu();
    return menu ? menu->getItemCount() : 0;
}

// A script item made here is kept at its platform index; the indices before it that
// hold none stay empty.
MenuItemObject* MenuObject::getItemObject(int32_t index) {
    Zunder::PlatformNativeMenu* menu = getPlatformMenu();
    if (!menu || index < 0 || index >= menu->getItemCount()) return nullptr;
    auto* platformItem = dynamic_cast<Zunder::PlatformNativeMenuItem*>(menu->getItemAt(index));
    if (!platformItem) return nullptr;
    bool created = false;
    MenuItemObject* item = MenuItemObject::forPlatformItem(platformItem, this, &created);
    if (created) {
        while (m_itemObjects.length() < uint32_t(index)) m_itemObjects.add(nullptr);
        m_itemObjects.set(uint32_t(index), item);
    }
    return item;
}

MenuObject* MenuObject::getParentMenuObject() {
    Zunder::PlatformNativeMenu* menu = getPlatformMenu();
    auto* parent = menu ? dynamic_cast<Zunder::PlatformNativeMenu*>(menu->getParent()) : nullptr;
    return parent ? dynamic_cast<MenuObject*>(parent->getScriptObject()) : nullptr;
}

// The event keeps the target it was raised on; here it is only this menu's turn.
bool MenuObject::dispatchPlatformEvent(EventObject* event) {
    return runPlatformEvent([&] {
        bool prevented = false;
        if (hasListenersFor(core()->internString(event->get_type()), false)) {
            event->setEventPhase(EventObject::kAtTarget);
            event->setCurrentTarget(eventTarget());
            invokeListeners(event);
            prevented = event->isDefaultPrevented();
        }
        if (!event->propagationStopped())
            if (MenuObject* parent = getParentMenuObject()) parent->dispatchPlatformEvent(event);
        return prevented;
    });
}

bool MenuObject::dispatchPreparing() {
    return dispatchToMenuAndItems(core()->internStringLatin1("preparing"));
}

bool MenuObject::dispatchDisplaying() {
    return dispatchToMenuAndItems(core()->internStringLatin1("displaying"));
}

bool MenuObject::dispatchToMenuAndItems(String* type) {
    return runPlatformEvent([&] {
        String* interned = core()->internString(type);
        EventObject* event = newPlainEvent(toplevel(), interned);
        bool prevented = false;
        if (hasListenersFor(interned, false)) {
            dispatchAlongPath(event);
            prevented = event->isDefaultPrevented();
        }
        const int32_t count = platformItemCount();
        for (int32_t index = 0; index < count && !event->propagationStopped(); ++index)
            if (MenuItemObject* item = getItemObject(index)) item->dispatchEventOfType(interned);
        return prevented;
    });
}

void MenuObject::listenerChanged(String* type) {
    if (!m_selectPrepared && type && type->equalsLatin1("select")) prepareForSelect();
}

// Marked prepared before the walk, so a platform whose submenus lead back to this menu
// ends the walk here.
void MenuObject::prepareForSelect() {
    if (m_selectPrepared) return;
    m_selectPrepared = true;
    const int32_t count = platformItemCount();
    for (int32_t index = 0; index < count; ++index) {
        MenuItemObject* item = getItemObject(index);
        if (MenuObject* submenu = item ? item->getSubmenuObject() : nullptr) submenu->prepareForSelect();
    }
}

}  // namespace Quenvar
