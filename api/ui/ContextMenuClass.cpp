#include "api/ui/ContextMenuClass.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/ui/ContextMenuObject.h"
#include "api/ui/MenuClass.h"
#include "avm1/actions/ActionList.h"
#include "player/script/PlayerCodeContext.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

namespace {

// The content version of the calling code; code without a security context of its own
// is the engine's, as new as any content.
bool callerHasClipboardItems(AvmCore* core) {
    auto* context = dynamic_cast<coreplayer::PlayerCodeContext*>(core->codeContext());
    const coreplayer::SecurityContext* caller = context ? context->securityContext() : nullptr;
    return !caller || caller->swfVersion >= ContextMenuClass::kFirstVersionWithClipboardItems;
}

}  // namespace

ContextMenuClass::ContextMenuClass(VTable* classVTable)
    : ClassClosure(classVTable, &createContextMenuInstance) {
    createVanillaPrototype();
}

ScriptObject* ContextMenuClass::createContextMenuInstance(ScriptObject* classObject) {
    MenuClass::refuseOutsideTheRootPlayer(classObject);
    auto* menu = static_cast<ContextMenuObject*>(createNativeInstance<ContextMenuObject>(classObject));
    if (callerHasClipboardItems(classObject->core()))
        menu->setClipboardItems(
            constructBlockClass(classObject->toplevel(), ClassBlock::Api,
                                abcblock::Api::vantor_ui_ContextMenuClipboardItems::classIndex, {}));
    return menu;
}

}  // namespace Quenvar
