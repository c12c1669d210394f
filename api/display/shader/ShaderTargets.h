#pragma once
// The three kinds of image a shader reads as an input and writes as a job's result: a
// BitmapData (32-bit pixels), a ByteArray or a Vector.<Number> (32-bit floats, so many
// channels a pixel). Anything else, null and undefined included, is none of them.

#include "vm/core/Atom.h"

namespace Quenvar {

enum class ShaderImageKind { kNone, kBitmapData, kByteArray, kNumberVector };

ShaderImageKind shaderImageKindOf(Atom value);

}  // namespace Quenvar
