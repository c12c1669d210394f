// The compiled bodies of Stage: the refused display-object setters, the members guarded
// by the owner check before their inherited operation, the validation of orientation,
// aspect-ratio and focus-direction names against their enumeration classes, and the
// forwarders to natives of other names.

#include <initializer_list>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/display/StageClass.h"
#include "api/display/StageObject.h"
#include "api/events/EventObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace {

namespace StageBodies = vantor_display_Stage;

// Ends the refused setters and the textSnapshot getter. Because it is marked noreturn, callers
// that declare an Atom or ScriptObject* result can end with this call and no return statement.
// That holds only while throwIllegalOperationError leaves by throwing; if it came back, the
// behaviour would be undefined.
[[noreturn]] void refuse(MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::StageMemberNotImplemented);
}

// Whether `value` equals one of the named constants of the API class, read at this call.
bool isOneOf(MethodEnv* env, uint32_t classIndex, String* value, std::initializer_list<uint32_t> names) {
    // The names are multiname ids looked up as properties of this class object, so what gets
    // compared is the value a constant holds, not the constant's own name.
    ScriptObject* classObject = blockClass(env->toplevel(), ClassBlock::Api, classIndex);
    for (uint32_t name : names) {
        // The constants are tried in the order the caller lists them, and the first match ends the
        // loop, so later ones are then not read.
        const Atom constant = eventBodies::getProperty(env, classObject->toAtom(), name);
        // The type test has to come first: atomString may be applied only to a string atom. A
        // constant holding anything else is skipped, not converted to text.
        if (isStringAtom(constant) && String::equalsStrings(value, atomString(constant))) return true;
    }
    return false;
}

// ArgumentError with the class's invalid-parameter id.
[[noreturn]] void throwInvalidParam(MethodEnv* env) {
    // The error id is a static of Stage, so the class object is fetched first and the id is read
    // from it at the time of the throw.
    ScriptObject* stageClass = blockClass(env->toplevel(), ClassBlock::Api, StageBodies::classIndex);
    env->toplevel()->throwArgumentError(
        int(StageBodies::statics::get_private_kInvalidParamError(stageClass)));
}

}  // namespace

Atom vantor_display_Stage_iinit(StageObject* self, MethodEnv* env) {
    StageBodies::constructBase(self, env);
    // Bodies with nothing to hand back to script return the undefined atom, here and in the
    // setters below.
    return kUndefinedAtom;
}

// ----- refused: each setter throws without looking at its value

#define STAGE_REFUSED_SETTER(property, Type)                                                \
    Atom vantor_display_Stage_instance_set_##property(StageObject*, Type, MethodEnv* env) { \
        refuse(env);                                                                        \
    }

// This line defines vantor_display_Stage_instance_set_name(StageObject*, String*, MethodEnv*). The
// second macro argument must be the exact parameter type of the setter's declaration, since in C++
// a different type would define a separate overload and leave the declared function without a
// body.
STAGE_REFUSED_SETTER(name, String*)
STAGE_REFUSED_SETTER(mask, ScriptObject*)
STAGE_REFUSED_SETTER(visible, bool)
STAGE_REFUSED_SETTER(x, double)
STAGE_REFUSED_SETTER(y, double)
STAGE_REFUSED_SETTER(z, double)
STAGE_REFUSED_SETTER(scaleX, double)
STAGE_REFUSED_SETTER(scaleY, double)
STAGE_REFUSED_SETTER(scaleZ, double)
STAGE_REFUSED_SETTER(rotation, double)
STAGE_REFUSED_SETTER(rotationX, double)
STAGE_REFUSED_SETTER(rotationY, double)
STAGE_REFUSED_SETTER(rotationZ, double)
STAGE_REFUSED_SETTER(alpha, double)
STAGE_REFUSED_SETTER(width, double)
STAGE_REFUSED_SETTER(height, double)
STAGE_REFUSED_SETTER(cacheAsBitmap, bool)
STAGE_REFUSED_SETTER(opaqueBackground, Atom)
STAGE_REFUSED_SETTER(scrollRect, ScriptObject*)
STAGE_REFUSED_SETTER(filters, ScriptObject*)
STAGE_REFUSED_SETTER(blendMode, String*)
STAGE_REFUSED_SETTER(transform, ScriptObject*)
STAGE_REFUSED_SETTER(accessibilityProperties, ScriptObject*)
STAGE_REFUSED_SETTER(scale9Grid, ScriptObject*)
STAGE_REFUSED_SETTER(tabEnabled, bool)
STAGE_REFUSED_SETTER(tabIndex, int32_t)
STAGE_REFUSED_SETTER(focusRect, Atom)
STAGE_REFUSED_SETTER(mouseEnabled, bool)
STAGE_REFUSED_SETTER(contextMenu, ScriptObject*)
#undef STAGE_REFUSED_SETTER

ScriptObject* vantor_display_Stage_instance_get_textSnapshot(StageObject*, MethodEnv* env) {
    // The one refused read in this group; no null is returned in its place, script gets the same
    // error as from the setters.
    refuse(env);
}

// ----- guarded: the owner check, then the operation of the base class itself

bool vantor_display_Stage_instance_get_mouseChildren(StageObject* self, MethodEnv*) {
    // No result is tested, so a failed check can stop the read only by not returning. It must stay
    // the first statement of each body in this group.
    self->requireOwnerPermissions();
    // The qualified name binds the call to ContainerObject's version. An unqualified virtual call
    // would pick an override in StageObject, if it had one.
    return self->ContainerObject::get_mouseChildren();
}
Atom vantor_display_Stage_instance_set_mouseChildren(StageObject* self, bool p_value, MethodEnv*) {
    // Checked before the write, so that a caller who is turned back leaves the flag as it was.
    self->requireOwnerPermissions();
    self->ContainerObject::set_mouseChildren(p_value);
    return kUndefinedAtom;
}
bool vantor_display_Stage_instance_get_tabChildren(StageObject* self, MethodEnv*) {
    self->requireOwnerPermissions();
    return self->ContainerObject::get_tabChildren();
}
Atom vantor_display_Stage_instance_set_tabChildren(StageObject* self, bool p_value, MethodEnv*) {
    self->requireOwnerPermissions();
    self->ContainerObject::set_tabChildren(p_value);
    return kUndefinedAtom;
}
int32_t vantor_display_Stage_instance_get_numChildren(StageObject* self, MethodEnv*) {
    self->requireOwnerPermissions();
    return self->ContainerObject::get_numChildren();
}
// Width and height can be read once the owner check passes, although their setters above refuse
// every caller.
double vantor_display_Stage_instance_get_width(StageObject* self, MethodEnv*) {
    self->requireOwnerPermissions();
    return self->DisplayObject::get_width();
}
double vantor_display_Stage_instance_get_height(StageObject* self, MethodEnv*) {
    self->requireOwnerPermissions();
    return self->DisplayObject::get_height();
}
ScriptObject* vantor_display_Stage_instance_addChild(StageObject* self, ScriptObject* p_child, MethodEnv*) {
    self->requireOwnerPermissions();
    // The static_cast does no run-time check, so p_child must already be a DisplayObject or null
    // when it arrives; null stays null and goes on to the base operation. The same holds for the
    // other members that take a child.
    return self->ContainerObject::addChild(static_cast<DisplayObject*>(p_child));
}
ScriptObject* vantor_display_Stage_instance_addChildAt(StageObject* self, ScriptObject* p_child,
                                                       int32_t p_index, MethodEnv*) {
    self->requireOwnerPermissions();
    // The index is passed on as given, negative values included; any range check is left to the
    // base operation.
    return self->ContainerObject::addChildAt(static_cast<DisplayObject*>(p_child), p_index);
}
Atom vantor_display_Stage_instance_setChildIndex(StageObject* self, ScriptObject* p_child, int32_t p_index,
                                                 MethodEnv*) {
    self->requireOwnerPermissions();
    self->ContainerObject::setChildIndex(static_cast<DisplayObject*>(p_child), p_index);
    return kUndefinedAtom;
}
ScriptObject* vantor_display_Stage_instance_removeChild(StageObject* self, ScriptObject* p_child,
                                                        MethodEnv*) {
    self->requireOwnerPermissions();
    return self->ContainerObject::removeChild(static_cast<DisplayObject*>(p_child));
}
ScriptObject* vantor_display_Stage_instance_getChildAt(StageObject* self, int32_t p_index, MethodEnv*) {
    self->requireOwnerPermissions();
    return self->ContainerObject::getChildAt(p_index);
}
bool vantor_display_Stage_instance_contains(StageObject* self, ScriptObject* p_child, MethodEnv*) {
    self->requireOwnerPermissions();
    return self->ContainerObject::contains(static_cast<DisplayObject*>(p_child));
}
Atom vantor_display_Stage_instance_addEventListener(StageObject* self, String* p_type,
                                                    ScriptObject* p_listener, bool p_useCapture,
                                                    int32_t p_priority, bool p_useWeakReference, MethodEnv*) {
    self->requireOwnerPermissions();
    self->EventDispatcherObject::addEventListener(p_type, p_listener, p_useCapture, p_priority,
                                                  p_useWeakReference);
    return kUndefinedAtom;
}
Atom vantor_display_Stage_instance_removeEventListener(StageObject* self, String* p_type,
                                                       ScriptObject* p_listener, bool p_useCapture,
                                                       MethodEnv*) {
    self->requireOwnerPermissions();
    self->EventDispatcherObject::removeEventListener(p_type, p_listener, p_useCapture);
    return kUndefinedAtom;
}
bool vantor_display_Stage_instance_dispatchEvent(StageObject* self, ScriptObject* p_event, MethodEnv* env) {
    self->requireOwnerPermissions();
    // Unlike the neighbouring listener members, this goes on to the compiled body of
    // EventDispatcher instead of a method of the native object, which is why it needs env.
    return vantor_events_EventDispatcher_instance_dispatchEvent(self, static_cast<EventObject*>(p_event),
                                                                env);
}
bool vantor_display_Stage_instance_hasEventListener(StageObject* self, String* p_type, MethodEnv*) {
    self->requireOwnerPermissions();
    return self->EventDispatcherObject::hasEventListener(p_type);
}
bool vantor_display_Stage_instance_willTrigger(StageObject* self, String* p_type, MethodEnv*) {
    self->requireOwnerPermissions();
    return self->EventDispatcherObject::willTrigger(p_type);
}

// ----- validated

Atom vantor_display_Stage_instance_setOrientation(StageObject* self, String* p_newOrientation,
                                                  MethodEnv* env) {
    // The argument is compared with up to four constant values. One equal to the value of
    // ROTATED_LEFT, for example, fails against DEFAULT, matches on the second comparison and is
    // accepted.
    if (!isOneOf(env, vantor_display_StageOrientation::classIndex, p_newOrientation,
                 {multinames::DEFAULT, multinames::ROTATED_LEFT, multinames::ROTATED_RIGHT,
                  multinames::UPSIDE_DOWN}))
        throwInvalidParam(env);
    // Reached only after a match, because throwInvalidParam does not return. The caller's own
    // string is passed on, not the constant it equalled.
    self->set__orientation(p_newOrientation);
    return kUndefinedAtom;
}

Atom vantor_display_Stage_instance_setAspectRatio(StageObject* self, String* p_newAspectRatio,
                                                  MethodEnv* env) {
    // Same scheme with three accepted values; a mismatch throws before the native setter runs, so
    // the aspect ratio is not touched.
    if (!isOneOf(env, vantor_display_StageAspectRatio::classIndex, p_newAspectRatio,
                 {multinames::PORTRAIT, multinames::LANDSCAPE, multinames::ANY}))
        throwInvalidParam(env);
    self->set__aspectRatio(p_newAspectRatio);
    return kUndefinedAtom;
}

Atom vantor_display_Stage_instance_assignFocus(StageObject* self, ScriptObject* p_objectToFocus,
                                               String* p_direction, MethodEnv* env) {
    // Only the direction is validated here. p_objectToFocus is handed on as it came, null
    // included, and a bad direction throws before any focus change is asked for.
    if (!isOneOf(env, vantor_display_FocusDirection::classIndex, p_direction,
                 {multinames::TOP, multinames::BOTTOM, multinames::NONE}))
        throwInvalidParam(env);
    self->_assignFocus(p_objectToFocus, p_direction);
    return kUndefinedAtom;
}

// ----- forwarders

Atom vantor_display_Stage_instance_set_autoOrients(StageObject* self, bool p_value, MethodEnv*) {
    // Forwards without the owner check that the guarded members make.
    self->setAutoOrients(p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_display_Stage_instance_get_nativeWindow(StageObject* self, MethodEnv*) {
    return self->get__nativeWindow();
}

ScriptObject* vantor_display_Stage_instance_private_supportedOrientations_stubImpl_(StageObject*,
                                                                                    MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    // Each call makes a new vector with String as its element type and adds nothing to it, so a
    // caller that changes its result does not affect another's.
    return VectorClass::of(toplevel)->newVector(toplevel->builtinClass(Toplevel::kStringClass));
}

Atom vantor_display_Stage_instance_get_constructor(StageObject*, MethodEnv*) {
    // Reads as null for every caller, with no owner check and no error.
    return kNullObjectAtom;
}

// Drops the value silently, where the refused setters throw: after an assignment, reading
// constructor still gives null.
Atom vantor_display_Stage_instance_set_constructor(StageObject*, Atom, MethodEnv*) {
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
