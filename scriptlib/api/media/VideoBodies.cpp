// The compiled constructor of Video: the base makes the display object, then the native
// half sizes it and gives it its node.

#include "ApiCallsPackage.vantor.media.h"
#include "ApiCode.h"
#include "api/media/VideoObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_media_Video_iinit(VideoObject* self, int32_t p_width, int32_t p_height, MethodEnv* env) {
    vantor_media_Video::constructBase(self, env);
    vantor_media_Video::instance::call_private_ctor(self, p_width, p_height);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
