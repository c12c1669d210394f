#pragma once
// The class object of Geolocation: `isSupported` asks the process's device services,
// `permissionStatus` their permission manager for the location; construction is refused
// outside the application and runtime sandboxes.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class GeolocationClass : public ClassClosure {
public:
    explicit GeolocationClass(VTable* classVTable);

    // ----- natives
    bool get_isSupported();
    String* get_permissionStatus();
};

}  // namespace Quenvar
