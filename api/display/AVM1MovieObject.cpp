#include "api/display/AVM1MovieObject.h"

namespace Quenvar {

bool AVM1MovieObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return DisplayObject::gcTrace(gc, cursor);
}

}  // namespace Quenvar
