#pragma once
// The matrix forms the drawing context uses with shape meshes: a `MATRIX` as six 16.16
// integers or as six floats (a, b, c, d, tx, ty), and the inverse of the float form.

#include <cstdint>

#include "base/geom/MATRIX.h"

namespace render {

// A float matrix's linear part times 65,536, truncated; the translation copied.
void toFixedMatrix(const Zunder::MATRIX& m, int32_t out[6]);
// A fixed matrix's linear part times 2^-16; the translation converted.
void toFloatMatrix(const Zunder::MATRIX& m, float out[6]);
// In place; a singular matrix (or a scale-only one with a zero scale) becomes the
// identity.
void invertFloatMatrix(float m[6]);

}  // namespace render
