#pragma once
// The class object of Accelerometer: `isSupported` asks the process's device services;
// construction is refused outside the application and runtime sandboxes.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class AccelerometerClass : public ClassClosure {
public:
    explicit AccelerometerClass(VTable* classVTable);

    // ----- natives
    bool get_isSupported();
};

}  // namespace Quenvar
