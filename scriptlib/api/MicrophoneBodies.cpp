// The compiled constructor of Microphone: a device without a microphone refuses it, then
// the base makes the dispatcher.

#include "ApiCallsPackage.vantor.media.h"
#include "ApiCode.h"
#include "api/media/MicrophoneObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_media_Microphone_iinit(MicrophoneObject* self, MethodEnv* env) {
    self->checkSupported();
    vantor_media_Microphone::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
