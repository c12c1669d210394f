// The bodies of SFX, the game's sound-effect player. Every operation works on the
// static fields: five channel slots in schanArray and one shared sound transform,
// strans. playSound sets the transform's volume and pan first, then picks a numbered
// variant, looks the sound's class up by name, builds the sound and plays it on the
// slot when the slot holds a channel; nothing is caught, so a failure leaves whatever
// the earlier steps changed. A slot that holds nothing (a number outside 0 to 4, or a
// slot whose play gave null) plays, stops and changes nothing.

#include <cstdint>
#include <limits>

#include "ApiCallsPackage.vantor.media.h"
#include "SFXCalls.h"
#include "SFXCode.h"
#include "api/ApiClassLookup.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/utils/VantorUtilScript.h"
#include "game/symbols/SymbolBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/numbers/MathClass.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::SFX::code {

using namespace ::Quenvar;
using gamesymbols::nonNull;

namespace Shared = SFX::statics;
namespace Transform = abcblock::Api::vantor_media_SoundTransform::instance;

namespace {

// What slot `slot` holds: undefined beyond the table and for a negative number.
Atom slotContent(MethodFrame* frame, MethodEnv* env, ScriptObject* shared, int32_t slot) {
    return aotGetIntProperty(frame, slot, nonNull(env, Shared::get_schanArray(shared))->toAtom());
}

// The shared transform given to the channel in `slot`, by name, when the slot holds one.
void applyTransform(MethodFrame* frame, MethodEnv* env, ScriptObject* shared, int32_t slot) {
    const Atom channel = slotContent(frame, env, shared, slot);
    if (!aotToBoolean(frame, channel)) return;
    const Multiname name = bodies::poolName(env, multinames::soundTransform);
    aotSetProperty(frame, &name, channel, Shared::get_strans(shared)->toAtom());
}

SoundTransformObject* transformOf(MethodEnv* env, ScriptObject* shared) {
    return static_cast<SoundTransformObject*>(nonNull(env, Shared::get_strans(shared)));
}

}  // namespace

Atom SFX_cinit(ClassClosure* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    Shared::storeSlotDefaults(self, env);
    Shared::set_b(self, 4);
    Shared::set_totalschan(self, 4);
    ArrayObject* slots = ArrayClass::of(env->toplevel())->newArray(0);
    slots->setLength(uint32_t(Shared::get_totalschan(self)));
    Shared::set_schanArray(self, slots);
    return kUndefinedAtom;
}

// The class object is the script global's binding of the class. The loop counter is
// the static a, and the loop runs to totalschan inclusive: five slots.
Atom SFX_iinit(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    SFX::constructBase(self, env);
    Toplevel* toplevel = env->toplevel();
    ScriptObject* shared = script0::global::get_SFX(atomObject(env->scope()->getScope(0)));
    nonNull(env, shared);
    Shared::set_strans(shared, constructBlockClass(toplevel, ClassBlock::Api,
                                                   abcblock::Api::vantor_media_SoundTransform::classIndex,
                                                   {intToAtom(1), intToAtom(0)}));
    Shared::set_schan(shared, constructBlockClass(toplevel, ClassBlock::Api,
                                                  abcblock::Api::vantor_media_SoundChannel::classIndex, {}));
    for (Shared::set_a(shared, 0); Shared::get_a(shared) <= Shared::get_totalschan(shared);
         Shared::set_a(shared, Shared::get_a(shared) + 1)) {
        ScriptObject* channel = constructBlockClass(toplevel, ClassBlock::Api,
                                                    abcblock::Api::vantor_media_SoundChannel::classIndex, {});
        aotSetIntProperty(scope.frame(), Shared::get_a(shared),
                          nonNull(env, Shared::get_schanArray(shared))->toAtom(), channel->toAtom());
    }
    Shared::set_private_instance(shared, self);
    return kUndefinedAtom;
}

Atom SFX_statics_playSound(ClassClosure* self, String* p_soundName, int32_t p_slot, double p_volume,
                           int32_t p_loops, double p_pan, int32_t p_variants, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = env->core();
    Transform::call_set_volume(transformOf(env, self), p_volume);
    Transform::call_set_pan(transformOf(env, self), p_pan);
    String* name = p_soundName;
    if (p_variants >= 1) {
        auto* math = static_cast<MathClass*>(nonNull(env, toplevel->builtinClass(MathClass::kClassId)));
        const int32_t variant = aotDoubleToInt(math->random() * double(p_variants) + 1);
        name = aotConcatStrings(frame, name, core->intToString(variant));
    }
    const Atom definition =
        VantorUtilScript::getDefinitionByName(atomObject(env->scope()->getScope(0)), name);
    const Atom soundClass =
        aotAsTypeLate(frame, definition, toplevel->builtinClass(Toplevel::kClassClass)->toAtom());
    Atom arguments[] = {kNullObjectAtom};
    const Atom made = aotConstruct(frame, soundClass, 1, arguments);
    ClassClosure* soundType = apiClass(toplevel, abcblock::Api::vantor_media_Sound::classIndex);
    auto* sound =
        static_cast<SoundObject*>(atomObject(toplevel->coerce(made, soundType->ivtable()->traits())));
    Shared::set_private_mysoundobj(self, sound);
    const int32_t loops = p_loops == -1 ? std::numeric_limits<int32_t>::max() : p_loops;
    if (!aotToBoolean(frame, slotContent(frame, env, self, p_slot))) return kUndefinedAtom;
    SoundChannelObject* channel = abcblock::Api::vantor_media_Sound::instance::call_play(
        nonNull(env, sound), 0, loops, static_cast<SoundTransformObject*>(Shared::get_strans(self)));
    aotSetIntProperty(frame, p_slot, nonNull(env, Shared::get_schanArray(self))->toAtom(),
                      channel ? channel->toAtom() : kNullObjectAtom);
    return kUndefinedAtom;
}

// stop() by name on what the slot holds.
Atom SFX_statics_stopSound(ClassClosure* self, int32_t p_slot, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    const Atom channel = slotContent(scope.frame(), env, self, p_slot);
    if (!aotToBoolean(scope.frame(), channel)) return kUndefinedAtom;
    const Multiname stop = bodies::poolName(env, multinames::stop);
    Atom receiver[] = {channel};
    aotCallProperty(scope.frame(), &stop, 1, receiver);
    return kUndefinedAtom;
}

Atom SFX_statics_panSound(ClassClosure* self, int32_t p_slot, double p_pan, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    Transform::call_set_pan(transformOf(env, self), p_pan);
    applyTransform(scope.frame(), env, self, p_slot);
    return kUndefinedAtom;
}

Atom SFX_statics_volumeSound(ClassClosure* self, int32_t p_slot, double p_volume, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    Transform::call_set_volume(transformOf(env, self), p_volume);
    applyTransform(scope.frame(), env, self, p_slot);
    return kUndefinedAtom;
}

}  // namespace abcblock::SFX::code
