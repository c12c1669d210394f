#include "api/ui/MouseClass.h"

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::CorePlayer;

MouseClass::MouseClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc), cursorController(player()) {
    createVanillaPrototype();
}

CorePlayer* MouseClass::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

void MouseClass::hide() {
    if (CorePlayer* owner = player()) owner->setCursorVisible(false);
}

void MouseClass::show() {
    if (CorePlayer* owner = player()) owner->setCursorVisible(true);
}

String* MouseClass::get_cursor() {
    const char* name = cursorController.cursorName();
    return name ? core()->internStringLatin1(name) : nullptr;
}

void MouseClass::set_cursor(String* value) {
    using Choice = coreplayer::MouseCursorController::Choice;
    const Choice choice = cursorController.setCursor(value);
    if (choice == Choice::kNullName) toplevel()->throwNullArgumentError("cursor");
    if (choice == Choice::kUnknownName)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "cursor");
}

}  // namespace Quenvar
