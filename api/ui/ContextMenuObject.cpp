#include "api/ui/ContextMenuObject.h"

namespace Quenvar {

ContextMenuObject::ContextMenuObject(VTable* vtable, ScriptObject* delegate) : MenuObject(vtable, delegate) {}

ContextMenuObject::~ContextMenuObject() {
    m_clipboardItems = nullptr;
}

bool ContextMenuObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_clipboardItems);
    return MenuObject::gcTrace(gc, cursor);
}

}  // namespace Quenvar
