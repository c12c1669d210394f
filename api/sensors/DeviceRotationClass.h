#pragma once
// The class object of DeviceRotation: `isSupported` asks the process's device services;
// construction is refused outside the application and runtime sandboxes.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class DeviceRotationClass : public ClassClosure {
public:
    explicit DeviceRotationClass(VTable* classVTable);

    // ----- natives
    bool get_isSupported();
};

}  // namespace Quenvar
