// The bodies of collectable_base, the base of the collectable markers. The constructor
// reads the name of the marker's level clip (its parent's parent; a missing one is
// TypeError 1009) and, unless it is "mov", listens weakly for the marker's first
// enterFrame. init takes the listener off first, so it runs once even when a step
// fails, then counts the marker and writes its record into the level's table of
// myData.colArray, element by element: its index in its parent, state 0, its x and y,
// the hole number (characters 1 and 2 of its name) and the height code (from character
// 5 on); then it raises the hole's counter in myData.ctotsArray. The level is the
// number the level clip's name ends in. A level without a table is TypeError 1010
// after colcount has counted the marker, a 21st marker of a level 1010 after the level's
// count has too; a hole without a counter stores NaN there.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "api/display/DisplayObject.h"
#include "api/events/EventObject.h"
#include "collectable_baseCalls.h"
#include "collectable_baseCode.h"
#include "game/symbols/SymbolBodySupport.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::collectable_base::code {

using namespace ::Quenvar;
using gamesymbols::nonNull;
using gamesymbols::usable;

namespace {

namespace Marker = collectable_base::instance;
namespace Display = abcblock::Api::vantor_display_DisplayObject::instance;
namespace Dispatcher = abcblock::Api::vantor_events_EventDispatcher::instance;

// int() of a string: its number, white space and leading zeros allowed, then ToInt32;
// text that is no number gives 0.
int32_t integerOf(MethodEnv* env, String* text) {
    return env->core()->toInt32(stringToAtom(text));
}

// The marker's own init, bound to it: every read gives the same listener.
ScriptObject* boundInit(MethodEnv* env, ScriptObject* self) {
    return atomObject(
        eventBodies::getProperty(env, self->toAtom(), multinames::private_collectable_base_init));
}

}  // namespace

Atom collectable_base_iinit(MovieClipObject* self, MethodEnv* env) {
    Marker::storeSlotDefaults(self, env);
    collectable_base::constructBase(self, env);
    DisplayObject* level =
        nonNull(env, Display::call_get_parent(nonNull(env, Display::call_get_parent(self))));
    Marker::set_private_iname(self, Display::call_get_name(level));
    String* mov = bodies::poolString(env, strings::mov);
    String* iname = Marker::get_private_iname(self);
    if (iname && iname->equals(mov)) return kUndefinedAtom;
    Dispatcher::call_addEventListener(self, bodies::poolString(env, strings::enterFrame),
                                      boundInit(env, self), false, 0, true);
    return kUndefinedAtom;
}

Atom collectable_base_instance_private_init(MovieClipObject* self, ScriptObject* p_e, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    AvmCore* core = env->core();
    Dispatcher::call_removeEventListener(self, bodies::poolString(env, strings::enterFrame),
                                         boundInit(env, self), false);
    String* iname = nonNull(env, Marker::get_private_iname(self));
    Marker::set_private_aa(
        self, integerOf(env, iname->substring(int32_t(iname->length()) - 2, int32_t(iname->length()))));
    const Atom shared = gamesymbols::usableGlobal(env, multinames::myData);
    eventBodies::setProperty(
        env, shared, multinames::colcount,
        core->add(eventBodies::getProperty(env, shared, multinames::colcount), intToAtom(1)));
    const Atom levels = usable(env, eventBodies::getProperty(env, shared, multinames::colArray));
    const Atom table = usable(env, aotGetIntProperty(frame, Marker::get_private_aa(self), levels));
    const Atom header = usable(env, aotGetIntProperty(frame, 0, table));
    aotSetIntProperty(frame, 0, header, core->add(aotGetIntProperty(frame, 0, header), intToAtom(1)));
    Marker::set_private_bb(self, core->toInt32(aotGetIntProperty(frame, 0, header)));

    // Each element: the record is read, the value worked out, then the record written.
    auto write = [&](int32_t element, Atom value) {
        const Atom record =
            aotGetIntProperty(frame, Marker::get_private_bb(self),
                              usable(env, aotGetIntProperty(frame, Marker::get_private_aa(self), levels)));
        aotSetIntProperty(frame, element, usable(env, record), value);
    };
    auto recordNow = [&] {
        return aotGetIntProperty(frame, Marker::get_private_bb(self),
                                 usable(env, aotGetIntProperty(frame, Marker::get_private_aa(self), levels)));
    };
    {
        const Atom record = recordNow();
        const Atom target =
            Api::vantor_events_Event::instance::call_get_target(static_cast<EventObject*>(nonNull(env, p_e)));
        const Atom parent = eventBodies::getProperty(env, target, multinames::parent);
        const Multiname getChildIndex = bodies::poolName(env, multinames::getChildIndex);
        Atom arguments[] = {usable(env, parent), target};
        const Atom index = aotCallProperty(frame, &getChildIndex, 2, arguments);
        aotSetIntProperty(frame, 0, usable(env, record), index);
    }
    write(1, intToAtom(0));
    write(2, core->doubleToAtom(Display::call_get_x(self)));
    write(3, core->doubleToAtom(Display::call_get_y(self)));
    String* name = nonNull(env, Display::call_get_name(self));
    write(4, intToAtom(integerOf(env, name->substring(1, 3))));
    write(5, intToAtom(integerOf(env, name->substring(5, int32_t(name->length())))));

    const Atom hole = aotGetIntProperty(frame, 4, usable(env, recordNow()));
    const Atom counts = usable(env, eventBodies::getProperty(env, shared, multinames::ctotsArray));
    aotSetIntProperty(
        frame, core->toInt32(hole), counts,
        core->add(aotGetIntProperty(frame, core->toInt32(hole), usable(env, counts)), intToAtom(1)));
    return kUndefinedAtom;
}

}  // namespace abcblock::collectable_base::code
