#pragma once
// The class object of AudioDeviceManager. This device offers no choice of audio output,
// so there is no manager: `getInstance` is null and `isSupported` false. Scripts cannot
// make one.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class AudioDeviceManagerObject;

class AudioDeviceManagerClass : public ClassClosure {
public:
    explicit AudioDeviceManagerClass(VTable* classVTable);

    // ----- natives
    AudioDeviceManagerObject* getInstance() { return nullptr; }
    bool get_isSupported() { return false; }
};

}  // namespace Quenvar
