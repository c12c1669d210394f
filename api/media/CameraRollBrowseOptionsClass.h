#pragma once
// The class object of CameraRollBrowseOptions: only application and runtime content
// makes one (SecurityError 3205).

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class CameraRollBrowseOptionsClass : public ClassClosure {
public:
    explicit CameraRollBrowseOptionsClass(VTable* classVTable);
};

}  // namespace Quenvar
