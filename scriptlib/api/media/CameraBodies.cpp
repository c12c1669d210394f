// The package function scanHardware: the Camera class's native looks for cameras and
// microphones again.

#include "ApiCallsPackage.vantor.media.h"
#include "api/ApiClassLookup.h"
#include "api/media/CameraClass.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom script306_vantor_media_scanHardware(ScriptObject* /*self*/, MethodEnv* env) {
    auto* cameras = static_cast<CameraClass*>(
        blockClass(env->toplevel(), ClassBlock::Api, vantor_media_Camera::classIndex));
    vantor_media_Camera::statics::call_scanHardware_(cameras);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
