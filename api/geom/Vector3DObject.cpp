/*
 * Constructs a Vector3D instance; its slots start out zeroed.
 */
#include "api/geom/Vector3DObject.h"

namespace Quenvar {

Vector3DObject::Vector3DObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

}  // namespace Quenvar
