#pragma once
// The class object of Microphone: finding the player's microphones. `getMicrophone`
// answers the one script Microphone of the player's microphone instance for the index
// (-1 the default), made on first request, or null for an index with no device;
// `getEnhancedMicrophone` switches the process to the enhanced microphone first (which
// makes every existing microphone unavailable) and is null for applications of API
// version 54 and below; `names` lists the device names; `isSupported` is whether the
// device has a microphone; `permissionStatus` is the permission service's answer
// (the player's component factory's): "granted" on this device, "denied" in a worker.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

class MicrophoneObject;
class String;

class MicrophoneClass : public ClassClosure {
public:
    // The last API version without the enhanced microphone.
    static constexpr int32_t kLastPlainApiVersion = 54;

    explicit MicrophoneClass(VTable* classVTable);

    // ----- natives
    bool get_isSupported();
    MicrophoneObject* getMicrophone(int32_t index);
    MicrophoneObject* getEnhancedMicrophone(int32_t index);
    ScriptObject* get_names();
    String* get_permissionStatus();

    coreplayer::CorePlayer* player();

private:
    MicrophoneObject* microphoneFor(int32_t index);
};

}  // namespace Quenvar
