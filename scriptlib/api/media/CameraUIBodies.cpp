// The compiled body of CameraUI: `launch` lets the native half open the camera for the
// media types MediaType names and refuses any other with ArgumentError 2004.

#include "ApiCallsPackage.vantor.media.h"
#include "ApiCode.h"
#include "api/ApiClassLookup.h"
#include "api/media/CameraUIClass.h"
#include "api/media/CameraUIObject.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace CameraUI = vantor_media_CameraUI;
namespace MediaType = vantor_media_MediaType;

Atom vantor_media_CameraUI_instance_launch(CameraUIObject* self, String* p_requestedMediaType,
                                           MethodEnv* env) {
    ClassClosure* mediaTypes = blockClass(env->toplevel(), ClassBlock::Api, MediaType::classIndex);
    const bool known =
        String::equalsStrings(p_requestedMediaType, MediaType::statics::get_IMAGE(mediaTypes)) ||
        String::equalsStrings(p_requestedMediaType, MediaType::statics::get_VIDEO(mediaTypes));
    if (!known) {
        auto* cameraUI =
            static_cast<CameraUIClass*>(blockClass(env->toplevel(), ClassBlock::Api, CameraUI::classIndex));
        env->toplevel()->throwArgumentError(CameraUI::statics::get_private_kInvalidParamError(cameraUI));
    }
    CameraUI::instance::call_internalLaunch(self, p_requestedMediaType);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
