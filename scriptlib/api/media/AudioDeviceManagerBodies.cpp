// The compiled body of AudioDeviceManager: the static `audioDeviceManager` is the
// class's native `getInstance`.

#include "ApiCallsPackage.vantor.media.h"
#include "ApiCode.h"
#include "api/media/AudioDeviceManagerClass.h"
#include "api/media/AudioDeviceManagerObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

AudioDeviceManagerObject* vantor_media_AudioDeviceManager_statics_get_audioDeviceManager(
    AudioDeviceManagerClass* self, MethodEnv*) {
    return vantor_media_AudioDeviceManager::statics::call_getInstance(self);
}

}  // namespace abcblock::Api::code
