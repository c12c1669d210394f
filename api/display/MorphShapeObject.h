#pragma once
// The native half of a MorphShape, the script face of a morph shape a timeline placed.
// It adds nothing to its base; its class admits no construction by script code.

#include "api/display/DisplayObject.h"

namespace Quenvar {

class MorphShapeObject : public DisplayObject {
public:
    using DisplayObject::DisplayObject;
};

}  // namespace Quenvar
