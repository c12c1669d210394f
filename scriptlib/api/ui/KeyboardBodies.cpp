// The compiled class initializer of Keyboard: the declared constants, then the one
// computed constant, a new mutable array of the key names in their declaration order.

#include <cstdint>
#include <iterator>

#include "ApiCallsPackage.vantor.ui.h"
#include "ApiScripts.h"
#include "api/ui/KeyboardClass.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Keyboard = vantor_ui_Keyboard;

// A further key name has to be added to the list below by hand, at its declared place. The array
// size and the loop follow from the list, but the names after the new one move up by one index.
Atom vantor_ui_Keyboard_cinit(KeyboardClass* self, MethodEnv* env) {
    namespace Statics = Keyboard::statics;
    // This fills the constant slots that the getters below read. If it ran after them, the list
    // would be built from slots that do not yet hold their names.
    Statics::storeSlotDefaults(self, env);
    // The list has 73 entries, and a name's position here is its index in the script array. The
    // four arrows take 0 to 3, and function key n stands at 3 + n, so F1 is at 4 and F35 at 38.
    // Insert follows at 39, and PlayPause ends the list at 72.
    String* const keyNames[] = {
        Statics::get_KEYNAME_UPARROW(self),      Statics::get_KEYNAME_DOWNARROW(self),
        Statics::get_KEYNAME_LEFTARROW(self),    Statics::get_KEYNAME_RIGHTARROW(self),
        Statics::get_KEYNAME_F1(self),           Statics::get_KEYNAME_F2(self),
        Statics::get_KEYNAME_F3(self),           Statics::get_KEYNAME_F4(self),
        Statics::get_KEYNAME_F5(self),           Statics::get_KEYNAME_F6(self),
        Statics::get_KEYNAME_F7(self),           Statics::get_KEYNAME_F8(self),
        Statics::get_KEYNAME_F9(self),           Statics::get_KEYNAME_F10(self),
        Statics::get_KEYNAME_F11(self),          Statics::get_KEYNAME_F12(self),
        Statics::get_KEYNAME_F13(self),          Statics::get_KEYNAME_F14(self),
        Statics::get_KEYNAME_F15(self),          Statics::get_KEYNAME_F16(self),
        Statics::get_KEYNAME_F17(self),          Statics::get_KEYNAME_F18(self),
        Statics::get_KEYNAME_F19(self),          Statics::get_KEYNAME_F20(self),
        Statics::get_KEYNAME_F21(self),          Statics::get_KEYNAME_F22(self),
        Statics::get_KEYNAME_F23(self),          Statics::get_KEYNAME_F24(self),
        Statics::get_KEYNAME_F25(self),          Statics::get_KEYNAME_F26(self),
        Statics::get_KEYNAME_F27(self),          Statics::get_KEYNAME_F28(self),
        Statics::get_KEYNAME_F29(self),          Statics::get_KEYNAME_F30(self),
        Statics::get_KEYNAME_F31(self),          Statics::get_KEYNAME_F32(self),
        Statics::get_KEYNAME_F33(self),          Statics::get_KEYNAME_F34(self),
        Statics::get_KEYNAME_F35(self),          Statics::get_KEYNAME_INSERT(self),
        Statics::get_KEYNAME_DELETE(self),       Statics::get_KEYNAME_HOME(self),
        Statics::get_KEYNAME_BEGIN(self),        Statics::get_KEYNAME_END(self),
        Statics::get_KEYNAME_PAGEUP(self),       Statics::get_KEYNAME_PAGEDOWN(self),
        Statics::get_KEYNAME_PRINTSCREEN(self),  Statics::get_KEYNAME_SCROLLLOCK(self),
        Statics::get_KEYNAME_PAUSE(self),        Statics::get_KEYNAME_SYSREQ(self),
        Statics::get_KEYNAME_BREAK(self),        Statics::get_KEYNAME_RESET(self),
        Statics::get_KEYNAME_STOP(self),         Statics::get_KEYNAME_MENU(self),
        Statics::get_KEYNAME_USER(self),         Statics::get_KEYNAME_SYSTEM(self),
        Statics::get_KEYNAME_PRINT(self),        Statics::get_KEYNAME_CLEARLINE(self),
        Statics::get_KEYNAME_CLEARDISPLAY(self), Statics::get_KEYNAME_INSERTLINE(self),
        Statics::get_KEYNAME_DELETELINE(self),   Statics::get_KEYNAME_INSERTCHAR(self),
        Statics::get_KEYNAME_DELETECHAR(self),   Statics::get_KEYNAME_PREV(self),
        Statics::get_KEYNAME_NEXT(self),         Statics::get_KEYNAME_SELECT(self),
        Statics::get_KEYNAME_EXECUTE(self),      Statics::get_KEYNAME_UNDO(self),
        Statics::get_KEYNAME_REDO(self),         Statics::get_KEYNAME_FIND(self),
        Statics::get_KEYNAME_HELP(self),         Statics::get_KEYNAME_MODESWITCH(self),
        Statics::get_KEYNAME_PLAYPAUSE(self),
    };
    // The size is taken from the list, so the two cannot drift apart.
    ArrayObject* array = ArrayClass::of(env->toplevel())->newArray(uint32_t(std::size(keyNames)));
    // Elements are written from 0 to 72 without gaps. Each pointer is used without a null test, so
    // each name slot must hold a string by now.
    for (uint32_t index = 0; index < std::size(keyNames); ++index)
        array->setUintProperty(index, keyNames[index]->toAtom());
    // The array is published after it is filled, so the static does not show a partly filled one.
    // If a step above throws, this slot keeps what storeSlotDefaults gave it.
    Statics::set_CharCodeStrings(self, array);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
