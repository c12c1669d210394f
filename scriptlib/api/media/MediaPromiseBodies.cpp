// The compiled bodies of MediaPromise that need nothing but the promise: it is always
// read asynchronously.

#include "ApiCallsPackage.vantor.media.h"
#include "ApiScripts.h"
#include "api/media/MediaPromiseObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

bool vantor_media_MediaPromise_instance_get_isAsync(MediaPromiseObject* /*self*/, MethodEnv* /*env*/) {
    return true;
}

}  // namespace abcblock::Api::code
