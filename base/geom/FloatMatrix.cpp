/*
 * Inverts and combines affine float matrices, with a shorter path when neither operand has b or c
 * terms. Both methods build their result in a local, so an output may also be an operand.
 */
#include "base/geom/FloatMatrix.h"

namespace Zunder {

void FloatMatrix::invert(FloatMatrix& out) const {
    FloatMatrix result;
    if (b == 0.0f && c == 0.0f) {
        result.a = 1.0f / a;
        result.d = 1.0f / d;
        result.b = result.c = 0.0f;
        result.tx = -(result.a * tx);
        result.ty = -(result.d * ty);
    } else {
        const float det = a * d - b * c;
        if (det == 0.0f) {
            // A zero determinant has no inverse, so the caller gets a default-constructed matrix
            // and no error.
            out = FloatMatrix{};
            return;
        }
        result.a = d / det;
        result.b = -b / det;
        result.c = -c / det;
        result.d = a / det;
        // The old translation is negated and taken through the inverted linear part.
        result.tx = -(result.c * ty + result.a * tx);
        result.ty = -(result.b * tx + result.d * ty);
    }
    out = result;
}

// Applies m1 first, then m2: a translation of 10 followed by a scale of 2 and a translation of 3
// gives tx = 23.
FloatMatrix FloatMatrix::concat(const FloatMatrix& m1, const FloatMatrix& m2) {
    FloatMatrix out;
    if (m1.b == 0.0f && m1.c == 0.0f && m2.b == 0.0f && m2.c == 0.0f) {
        out.a = m1.a * m2.a;
        out.d = m1.d * m2.d;
        out.b = out.c = 0.0f;
        out.tx = m1.tx * m2.a + m2.tx;
        out.ty = m1.ty * m2.d + m2.ty;
        return out;
    }
    out.a = m1.a * m2.a + m1.b * m2.c;
    out.b = m1.a * m2.b + m1.b * m2.d;
    out.c = m1.c * m2.a + m1.d * m2.c;
    out.d = m1.c * m2.b + m1.d * m2.d;
    out.tx = m1.tx * m2.a + m1.ty * m2.c + m2.tx;
    out.ty = m1.ty * m2.d + m1.tx * m2.b + m2.ty;
    return out;
}

}  // namespace Zunder
