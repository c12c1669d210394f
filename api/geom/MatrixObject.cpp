#include "api/geom/MatrixObject.h"

namespace Quenvar {

MatrixObject::MatrixObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

}  // namespace Quenvar
