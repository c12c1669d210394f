#pragma once
// The native half of a Shape. One made by script code gets a node of the script shape
// character, an empty shape, at its construction. Its Graphics is made on the first
// read of `graphics` and the same one answers every later read.

#include "api/display/DisplayObject.h"

namespace Quenvar {

class GraphicsObject;

class ShapeObject : public DisplayObject {
public:
    ShapeObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    GraphicsObject* get_graphics();

private:
    Zunder::RCMember<GraphicsObject> m_graphics;
    // gcTrace names m_graphics.
};

}  // namespace Quenvar
