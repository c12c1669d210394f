#include "api/ui/MouseClass.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerErrorId.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

using coreplayer::CorePlayer;

struct CursorName {
    const char* name;
    uint32_t code;
};
// In the order a name is matched.
constexpr CursorName kCursorNames[] = {
    {"arrow", CorePlayer::kCursorArrow}, {"button", CorePlayer::kCursorButton},
    {"hand", CorePlayer::kCursorHand},   {"ibeam", CorePlayer::kCursorIBeam},
    {"auto", CorePlayer::kCursorAuto},
};

}  // namespace

MouseClass::MouseClass(VTable* classVTable) : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

CorePlayer* MouseClass::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

void MouseClass::hide() {
    if (CorePlayer* owner = player()) owner->setMouseVisible(false);
}

void MouseClass::show() {
    if (CorePlayer* owner = player()) owner->setMouseVisible(true);
}

bool MouseClass::get_supportsCursor() {
    CorePlayer* owner = player();
    return owner && owner->supportsCursor();
}

// A code outside the table is taken back to auto.
String* MouseClass::get_cursor() {
    CorePlayer* owner = player();
    if (!owner || !owner->supportsCursor()) return nullptr;
    for (const CursorName& row : kCursorNames)
        if (row.code == owner->cursorCode) return core()->internStringLatin1(row.name);
    owner->cursorCode = CorePlayer::kCursorAuto;
    return core()->internStringLatin1("auto");
}

void MouseClass::set_cursor(String* value) {
    CorePlayer* owner = player();
    if (!owner || !owner->supportsCursor()) return;
    if (!value) toplevel()->throwNullArgumentError("cursor");
    for (const CursorName& row : kCursorNames) {
        if (!value->equalsLatin1(row.name)) continue;
        owner->cursorCode = row.code;
        return;
    }
    toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "cursor");
}

}  // namespace Quenvar
