// The compiled bodies of Microphone and MicrophoneEnhancedOptions. A Microphone's
// constructor is refused on a device without a microphone, then the base makes the
// dispatcher. The enhanced options keep only the values they take: a mode of
// MicrophoneEnhancedMode, an echo path of 128 or 256; anything else is ignored without
// an error, and automatic gain is never on.

#include "ApiCallsPackage.vantor.media.h"
#include "ApiCode.h"
#include "api/media/MicrophoneObject.h"
#include "vm/core/Atom.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace EnhancedOptions = vantor_media_MicrophoneEnhancedOptions::instance;

Atom vantor_media_Microphone_iinit(MicrophoneObject* self, MethodEnv* env) {
    // Must stay ahead of the base constructor: a refusal then ends the construction before any
    // dispatcher is made.
    self->checkSupported();
    vantor_media_Microphone::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_media_MicrophoneEnhancedOptions_instance_get_mode(ScriptObject* self, MethodEnv*) {
    return EnhancedOptions::get_private_m_mode(self);
}

Atom vantor_media_MicrophoneEnhancedOptions_instance_set_mode(ScriptObject* self, ::Quenvar::String* p_mode,
                                                              MethodEnv*) {
    // The null test guards the comparison, so a null mode matches nothing. With "headset" the
    // third entry matches and the given string is stored; with an unlisted word no entry matches
    // and the earlier mode stays. The entries differ, so at most one store happens.
    for (const char* mode : {"fullDuplex", "halfDuplex", "headset", "speakerMute", "off"})
        if (p_mode && p_mode->equalsLatin1(mode)) EnhancedOptions::set_private_m_mode(self, p_mode);
    return kUndefinedAtom;
}

int32_t vantor_media_MicrophoneEnhancedOptions_instance_get_echoPath(ScriptObject* self, MethodEnv*) {
    return EnhancedOptions::get_private_m_echoPath(self);
}

Atom vantor_media_MicrophoneEnhancedOptions_instance_set_echoPath(ScriptObject* self, int32_t p_echoPath,
                                                                  MethodEnv*) {
    // Setting 256 stores it; setting 200 afterwards fails both comparisons, and the getter still
    // answers 256.
    if (p_echoPath == 128 || p_echoPath == 256) EnhancedOptions::set_private_m_echoPath(self, p_echoPath);
    return kUndefinedAtom;
}

bool vantor_media_MicrophoneEnhancedOptions_instance_get_nonLinearProcessing(ScriptObject* self, MethodEnv*) {
    return EnhancedOptions::get_private_m_nlp(self);
}

Atom vantor_media_MicrophoneEnhancedOptions_instance_set_nonLinearProcessing(ScriptObject* self,
                                                                             bool p_enabled, MethodEnv*) {
    // Both boolean values are valid, so this setter stores without a check.
    EnhancedOptions::set_private_m_nlp(self, p_enabled);
    return kUndefinedAtom;
}

bool vantor_media_MicrophoneEnhancedOptions_instance_get_autoGain(ScriptObject*, MethodEnv*) {
    return false;
}

// The value is dropped, so the getter answers false even right after a write of true.
Atom vantor_media_MicrophoneEnhancedOptions_instance_set_autoGain(ScriptObject*, bool, MethodEnv*) {
    return kUndefinedAtom;
}

// An int32_t despite the yes-or-no name, so compare it as a number.
int32_t vantor_media_MicrophoneEnhancedOptions_instance_get_isVoiceDetected(ScriptObject* self, MethodEnv*) {
    return EnhancedOptions::get_private_m_isVoiceDetected(self);
}

Atom vantor_media_MicrophoneEnhancedOptions_instance_set_isVoiceDetected(ScriptObject* self,
                                                                         int32_t p_voiceDetected,
                                                                         MethodEnv*) {
    // Stored as given, with no range check: a negative value reads back unchanged.
    EnhancedOptions::set_private_m_isVoiceDetected(self, p_voiceDetected);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
