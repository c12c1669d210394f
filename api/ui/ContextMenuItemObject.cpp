#include "api/ui/ContextMenuItemObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "api/ui/MenuObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ContextMenuItemObject::ContextMenuItemObject(VTable* vtable, ScriptObject* delegate)
    : MenuItemObject(vtable, delegate) {}

bool ContextMenuItemObject::dispatchSelect() {
    coreplayer::CorePlayer* owner = MenuObject::playerOf(core());
    if (!owner || owner->resourceLimitHit) return false;
    return runPlatformEvent([&] {
        String* type = core()->internStringLatin1("menuItemSelect");
        ScriptObject* menuOwner = static_cast<coreplayer::PlayerAvmCore*>(core())->contextMenuOwner();
        ScriptObject* made = constructBlockClass(toplevel(), ClassBlock::Api,
                                                 abcblock::Api::vantor_events_ContextMenuEvent::classIndex,
                                                 {stringToAtom(type), kFalseAtom, kFalseAtom, kNullObjectAtom,
                                                  menuOwner ? menuOwner->toAtom() : kNullObjectAtom});
        auto* event = dynamic_cast<EventObject*>(made);
        if (!event || !willTrigger(type)) return false;
        dispatchAlongPath(event);
        return event->isDefaultPrevented();
    });
}

}  // namespace Quenvar
