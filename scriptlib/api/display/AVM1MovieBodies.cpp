// The compiled bodies of AVM1Movie: the call bridge's script half. Calls into the old
// movie and the functions it may call cross as AMF0 in a ByteArray; `call` and
// `addCallback` refuse with IllegalOperationError 2014 while the native transport is
// unavailable, which on this platform is always.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/display/AVM1MovieObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/exec/ArgumentSpace.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace AVM1MovieBodies = vantor_display_AVM1Movie;

namespace {

void refuseWithoutTransport(AVM1MovieObject* self, MethodEnv* env) {
    if (!AVM1MovieBodies::instance::call_get_private_interopAvailable_(self))
        env->toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FeatureNotAvailableNow);
}

ScriptObject* callbackTable(AVM1MovieObject* self) {
    return atomObject(AVM1MovieBodies::instance::get_private_callbackTable(self));
}

}  // namespace

Atom vantor_display_AVM1Movie_iinit(AVM1MovieObject* self, MethodEnv* env) {
    AVM1MovieBodies::instance::storeSlotDefaults(self, env);
    AVM1MovieBodies::instance::set_private_callbackTable(self,
                                                         bodies::newPlainObject(env->toplevel())->toAtom());
    AVM1MovieBodies::constructBase(self, env);
    const Atom handler =
        eventBodies::getProperty(env, self->toAtom(), multinames::private_vantor_display_AVM1Movie_callAS3);
    AVM1MovieBodies::instance::call_private_setCallAS3_(self, atomObject(handler));
    return kUndefinedAtom;
}

Atom vantor_display_AVM1Movie_instance_call(AVM1MovieObject* self, String* p_functionName, const Atom* rest,
                                            uint32_t restCount, MethodEnv* env) {
    ArrayObject* arguments = bodies::restArray(env, rest, restCount);
    refuseWithoutTransport(self, env);
    ByteArrayObject* bytes = ByteArrayObject::create(env->toplevel());
    bytes->set_objectEncoding(0);
    bytes->writeObject(arguments->toAtom());
    AVM1MovieBodies::instance::call_private_callAS2_(self, p_functionName, bytes);
    return bytes->get_length() != 0 ? bytes->readObject() : kNullObjectAtom;
}

// A later registration under a name replaces the earlier one; null is stored as null.
Atom vantor_display_AVM1Movie_instance_addCallback(AVM1MovieObject* self, String* p_functionName,
                                                   ScriptObject* p_closure, MethodEnv* env) {
    refuseWithoutTransport(self, env);
    env->toplevel()->setPublicProperty(callbackTable(self)->toAtom(), p_functionName,
                                       p_closure ? p_closure->toAtom() : kNullObjectAtom);
    return kUndefinedAtom;
}

// Run by the native transport when the old movie calls a registered function: the
// arguments come in `p_data` and the result goes back in it. An error of the function
// leaves before the result is written.
Atom vantor_display_AVM1Movie_instance_private_callAS3_(AVM1MovieObject* self, String* p_functionName,
                                                        ScriptObject* p_data, MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    const Atom stored = toplevel->getPublicProperty(callbackTable(self)->toAtom(), p_functionName);
    const Atom function = toplevel->coerce(
        stored,
        static_cast<ClassClosure*>(toplevel->builtinClass(Toplevel::kFunctionClass))->ivtable()->traits());
    if (isNullOrUndefinedAtom(function))
        toplevel->throwError(coreplayer::PlayerErrorId::CallbackNotRegistered, p_functionName);
    if (!p_data) env->throwNullOrUndefinedError(kNullObjectAtom);
    auto* data = static_cast<ByteArrayObject*>(p_data);
    const Atom payload = toplevel->coerce(data->readObject(), ArrayClass::of(toplevel)->ivtable()->traits());
    ArrayObject* arguments =
        isNullOrUndefinedAtom(payload) ? nullptr : static_cast<ArrayObject*>(atomObject(payload));
    const uint32_t count = arguments ? arguments->getLengthProperty() : 0;
    uint64_t stackBuffer[ArgumentSpace::kStackSpaceBytes / sizeof(uint64_t)];
    ArgumentSpace space(env->core()->gc, (uint64_t(count) + 1) * sizeof(Atom), stackBuffer);
    Atom* argv = reinterpret_cast<Atom*>(space.words());
    argv[0] = kNullObjectAtom;
    for (uint32_t i = 0; i < count; ++i) argv[i + 1] = arguments->getUintProperty(i);
    const Atom result = atomObject(function)->call(int(count), argv);
    data->set_position(0);
    data->set_length(0);
    data->writeObject(result);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
