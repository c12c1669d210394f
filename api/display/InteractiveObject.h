#pragma once
// The native half of an InteractiveObject: the base of the display objects that take
// input. Its input members come with the input natives; here it only carries the chain
// from DisplayObject down to the containers.

#include "api/display/DisplayObject.h"

namespace Quenvar {

class InteractiveObject : public DisplayObject {
public:
    InteractiveObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate) {}
};

}  // namespace Quenvar
