// The compiled bodies of the sound classes. A Sound's constructor always loads, also
// without a request: the native load then binds the sound character the Sound's class
// is bound to. A load without options uses a new SoundLoaderContext (1000 ms, no policy
// file); given options are used as they are. A transform's pan is not stored: setting it
// writes the matrix (√(1 - pan) on the left, √(1 + pan) on the right, no cross terms,
// NaN outside -1 ... 1) and reading it inverts that through the left channel while
// there are no cross terms, else reads 0.

#include <cmath>

#include "ApiCallsPackage.vantor.media.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundMixerClass.h"
#include "api/media/SoundObject.h"
#include "api/media/SoundTransformObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Sound = vantor_media_Sound;
namespace SoundLoaderContext = vantor_media_SoundLoaderContext;
namespace SoundTransform = vantor_media_SoundTransform;

// ----- Sound

Atom vantor_media_Sound_iinit(SoundObject* self, ScriptObject* p_stream, ScriptObject* p_context,
                              MethodEnv* env) {
    Sound::constructBase(self, nullptr, env);
    Sound::instance::call_load(self, p_stream, p_context);
    return kUndefinedAtom;
}

Atom vantor_media_Sound_instance_load(SoundObject* self, ScriptObject* p_stream, ScriptObject* p_context,
                                      MethodEnv* env) {
    ScriptObject* context = vantor_media_Sound_instance_private_buildLoaderContext_(self, p_context, env);
    self->_load(static_cast<URLRequestObject*>(p_stream),
                SoundLoaderContext::instance::get_checkPolicyFile(context),
                SoundLoaderContext::instance::get_bufferTime(context));
    return kUndefinedAtom;
}

ScriptObject* vantor_media_Sound_instance_private_buildLoaderContext_(SoundObject* /*self*/,
                                                                      ScriptObject* p_context,
                                                                      MethodEnv* env) {
    if (p_context) return p_context;
    const Atom arguments[] = {env->core()->doubleToAtom(1000), kFalseAtom};
    return constructBlockClass(env->toplevel(), ClassBlock::Api, SoundLoaderContext::classIndex, arguments,
                               2);
}

// ----- SoundLoaderContext

Atom vantor_media_SoundLoaderContext_iinit(ScriptObject* self, double p_bufferTime, bool p_checkPolicyFile,
                                           MethodEnv* env) {
    SoundLoaderContext::instance::storeSlotDefaults(self, env);
    SoundLoaderContext::constructBase(self, env);
    SoundLoaderContext::instance::set_bufferTime(self, p_bufferTime);
    SoundLoaderContext::instance::set_checkPolicyFile(self, p_checkPolicyFile);
    return kUndefinedAtom;
}

// ----- SoundTransform

Atom vantor_media_SoundTransform_iinit(SoundTransformObject* self, double p_vol, double p_panning,
                                       MethodEnv* env) {
    SoundTransform::constructBase(self, env);
    self->set_volume(p_vol);
    vantor_media_SoundTransform_instance_set_pan(self, p_panning, env);
    return kUndefinedAtom;
}

double vantor_media_SoundTransform_instance_get_pan(SoundTransformObject* self, MethodEnv* /*env*/) {
    if (self->get_leftToRight() == 0 && self->get_rightToLeft() == 0)
        return 1 - self->get_leftToLeft() * self->get_leftToLeft();
    return 0;
}

Atom vantor_media_SoundTransform_instance_set_pan(SoundTransformObject* self, double p_panning,
                                                  MethodEnv* /*env*/) {
    self->set_leftToLeft(std::sqrt(1 - p_panning));
    self->set_leftToRight(0);
    self->set_rightToRight(std::sqrt(1 + p_panning));
    self->set_rightToLeft(0);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
