#pragma once
// The native half of a Shape. One made by script code gets a node of the script shape
// character, an empty shape, at its construction.

#include "api/display/DisplayObject.h"

namespace Quenvar {

class ShapeObject : public DisplayObject {
public:
    ShapeObject(VTable* vtable, ScriptObject* delegate);
};

}  // namespace Quenvar
