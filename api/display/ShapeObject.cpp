/*
 * Gives a shape its display node at construction and its Graphics on first request, which the
 * object then keeps and traces.
 */
#include "api/display/ShapeObject.h"

#include "api/display/GraphicsClass.h"
#include "api/display/GraphicsObject.h"
#include "api/display/ScriptCharacters.h"

namespace Quenvar {

ShapeObject::ShapeObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate) {
    // A node already bound by the base constructor is kept.
    if (!sobject()) createNode(scriptCharacter(player(), coreplayer::CharacterType::Shape));
}

bool ShapeObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_graphics);
    return DisplayObject::gcTrace(gc, cursor);
}

GraphicsObject* ShapeObject::get_graphics() {
    if (!m_graphics) m_graphics = GraphicsClass::create(toplevel(), this);
    return m_graphics;
}

}  // namespace Quenvar
