/*
 * Answers the Multitouch statics from the player behind the current core, which is looked up again
 * on each call, so no player is cached here. Mode names and mode values are translated through one
 * table, by name when setting and by value when reading. The two support queries go through the
 * root-player check, while the other statics use whichever player the core has.
 */
#include "api/ui/MultitouchClass.h"

#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

using coreplayer::CorePlayer;

struct InputModeName {
    const char* name;
    uint8_t mode;
};
constexpr InputModeName kInputModeNames[] = {
    {"none", CorePlayer::kInputNone},
    {"gesture", CorePlayer::kInputGesture},
    {"touchPoint", CorePlayer::kInputTouchPoint},
};

// The returned row lives in the static table, so the pointer stays valid after the call; null
// means no row matched.
const InputModeName* inputModeNamed(const String* name) {
    for (const InputModeName& row : kInputModeNames)
        if (name->equalsLatin1(row.name)) return &row;
    return nullptr;
}

const InputModeName* inputModeOf(uint8_t mode) {
    for (const InputModeName& row : kInputModeNames)
        if (row.mode == mode) return &row;
    return nullptr;
}

}  // namespace

MultitouchClass::MultitouchClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

CorePlayer* MultitouchClass::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

CorePlayer* MultitouchClass::rootPlayer() {
    CorePlayer* owner = player();
    // A player whose root is another player gives null here, so both support queries answer false
    // for it whatever the platform offers.
    return owner && owner->rootPlayer == owner ? owner : nullptr;
}

String* MultitouchClass::get_inputMode() {
    CorePlayer* owner = player();
    // Without a player the mode reads as none, which has a row, so the error below is left for a
    // stored value outside the table, such as 3.
    const InputModeName* row = inputModeOf(owner ? owner->inputMode : uint8_t{CorePlayer::kInputNone});
    if (!row) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "inputMode");
    return core()->internStringLatin1(row->name);
}

void MultitouchClass::set_inputMode(String* value) {
    if (!value) toplevel()->throwNullArgumentError("inputMode");
    // The name is checked before the player is looked up, so an unknown name raises the error even
    // where there is no player to keep the mode.
    const InputModeName* row = inputModeNamed(value);
    if (!row) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "inputMode");
    CorePlayer* owner = player();
    if (!owner || row->mode == owner->inputMode) return;
    owner->setInputMode(CorePlayer::kInputNone);
    owner->setInputMode(row->mode);
}

bool MultitouchClass::get_supportsTouchEvents() {
    CorePlayer* owner = rootPlayer();
    // The supported modes are a bit mask: 3 answers true here and for gestures, 2 for gestures
    // alone.
    return owner && (owner->getSupportedInputModes() & CorePlayer::kInputTouchPoint) != 0;
}

bool MultitouchClass::get_supportsGestureEvents() {
    CorePlayer* owner = rootPlayer();
    return owner && (owner->getSupportedInputModes() & CorePlayer::kInputGesture) != 0;
}

ScriptObject* MultitouchClass::get_supportedGestures() {
    CorePlayer* owner = player();
    if (!owner) return nullptr;
    const std::vector<std::string> names = owner->getSupportedGestures();
    if (names.empty()) return nullptr;
    Toplevel* top = toplevel();
    ScriptObject* list = VectorClass::of(top)->newVector(top->builtinClass(Toplevel::kStringClass));
    for (uint32_t i = 0; i < names.size(); ++i)
        list->setUintProperty(i, core()->newStringUTF8FromCString(names[i].c_str())->toAtom());
    return list;
}

int32_t MultitouchClass::get_maxTouchPoints() {
    CorePlayer* owner = player();
    return owner ? owner->getMaxTouchPoints() : 0;
}

bool MultitouchClass::get_mapTouchToMouse() {
    CorePlayer* owner = player();
    return owner && owner->mapTouchToMouse;
}

void MultitouchClass::set_mapTouchToMouse(bool value) {
    if (CorePlayer* owner = player()) owner->mapTouchToMouse = value;
}

}  // namespace Quenvar
