/*
 * Sorts a script value into an image kind by its native class, so that callers can then cast it
 * statically.
 */
#include "api/display/shader/ShaderTargets.h"

#include "api/display/BitmapDataObject.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"

namespace Quenvar {

ShaderImageKind shaderImageKindOf(Atom value) {
    // Must come first, because atomObject below is applied only to an atom that holds a real
    // object.
    if (!isObjectAtom(value) || isNullOrUndefinedAtom(value)) return ShaderImageKind::kNone;
    ScriptObject* object = atomObject(value);
    if (dynamic_cast<BitmapDataObject*>(object)) return ShaderImageKind::kBitmapData;
    if (dynamic_cast<ByteArrayObject*>(object)) return ShaderImageKind::kByteArray;
    if (dynamic_cast<DoubleVectorObject*>(object)) return ShaderImageKind::kNumberVector;
    return ShaderImageKind::kNone;
}

}  // namespace Quenvar
