// The compiled bodies of Camera: its constructor makes the dispatcher of a Camera with no
// device (a script-built Camera stays without one), and the package function
// scanHardware has the class's native look for cameras and microphones again.

#include "ApiCallsPackage.vantor.media.h"
#include "api/ApiClassLookup.h"
#include "api/media/CameraClass.h"
#include "api/media/CameraObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_media_Camera_iinit(CameraObject* self, MethodEnv* env) {
    vantor_media_Camera::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

Atom script306_vantor_media_scanHardware(ScriptObject* /*self*/, MethodEnv* env) {
    auto* cameras = static_cast<CameraClass*>(
        blockClass(env->toplevel(), ClassBlock::Api, vantor_media_Camera::classIndex));
    vantor_media_Camera::statics::call_scanHardware_(cameras);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
