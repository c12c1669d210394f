#include "api/ui/KeyboardClass.h"

#include "api/display/DisplayObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace Quenvar {

using coreplayer::CorePlayer;

KeyboardClass::KeyboardClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

bool KeyboardClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

CorePlayer* KeyboardClass::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

bool KeyboardClass::get_capsLock() {
    CorePlayer* owner = player();
    return owner && owner->isKeyToggled(kCapsLockKeyCode);
}

bool KeyboardClass::get_numLock() {
    CorePlayer* owner = player();
    return owner && owner->isKeyToggled(kNumLockKeyCode);
}

bool KeyboardClass::isAccessible() {
    auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(this->toplevel());
    coreplayer::SecurityContext* caller = toplevel ? toplevel->getCallerSecurityContext() : nullptr;
    CorePlayer* owner = player();
    const coreplayer::SecurityContext* recorded = owner ? owner->keyState.securityContext : nullptr;
    if (!recorded) return true;
    if (!caller) return false;
    return DisplayObject::contentAccessResult(caller, recorded) == 1;
}

String* KeyboardClass::get_physicalKeyboardType() {
    CorePlayer* owner = player();
    const uint32_t mask = owner ? owner->physicalKeyboardMask() : 0;
    const char* name = (mask & CorePlayer::kPhysicalAlphanumeric) ? "alphanumeric"
                       : (mask & CorePlayer::kPhysicalKeypad)     ? "keypad"
                                                                  : "none";
    return core()->newStringLatin1(name);
}

bool KeyboardClass::get_hasVirtualKeyboard() {
    CorePlayer* owner = player();
    return owner && owner->hasVirtualKeyboard();
}

}  // namespace Quenvar
