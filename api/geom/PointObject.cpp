/*
 * Constructs a Point's native half, with both coordinates starting at zero.
 */
#include "api/geom/PointObject.h"

namespace Quenvar {

PointObject::PointObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

}  // namespace Quenvar
