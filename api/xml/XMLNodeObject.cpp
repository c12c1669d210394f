/*
 * Reports the node's script slots to the collector, then the base object's references.
 */
#include "api/xml/XMLNodeObject.h"

namespace Quenvar {

bool XMLNodeObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

}  // namespace Quenvar
