/*
 * Converts a matrix held in fixed or float form into flat six-element arrays, and inverts such a
 * float array. The functions share no state. The inverse reads the same a, b, c, d, tx, ty layout
 * that the float conversion writes, so its result can follow directly.
 */
#include "render/gpu/tess/MeshMatrices.h"

namespace render {

void toFixedMatrix(const Zunder::MATRIX& m, int32_t out[6]) {
    if (m.isFloat()) {
        const float parts[4] = {m._fp.a, m._fp.b, m._fp.c, m._fp.d};
        for (int i = 0; i < 4; ++i) {
            // Out-of-range values saturate instead of overflowing the conversion.
            const double scaled = double(parts[i]) * 65536.0;
            // Infinities fall into the two saturating cases; not-a-number fails every comparison,
            // including with itself, and gives 0. A part of 0.5 gives 32768.
            out[i] = scaled >= 2147483647.0    ? INT32_MAX
                     : scaled <= -2147483648.0 ? INT32_MIN
                     : scaled == scaled        ? int32_t(scaled)
                                               : 0;
        }
    } else {
        out[0] = m._fixed.a;
        out[1] = m._fixed.b;
        out[2] = m._fixed.c;
        out[3] = m._fixed.d;
    }
    out[4] = m.tx;
    out[5] = m.ty;
}

void toFloatMatrix(const Zunder::MATRIX& m, float out[6]) {
    Zunder::FloatMatrix floats;
    m.toFloatMatrix(floats);
    out[0] = floats.a;
    out[1] = floats.b;
    out[2] = floats.c;
    out[3] = floats.d;
    out[4] = float(m.tx);
    out[5] = float(m.ty);
}

void invertFloatMatrix(float m[6]) {
    // Copied first, since the results overwrite the input.
    const float a = m[0], b = m[1], c = m[2], d = m[3], tx = m[4], ty = m[5];
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    if (b == 0 && c == 0) {
        if (a == 0 || d == 0) {
            for (int i = 0; i < 6; ++i) m[i] = identity[i];
            return;
        }
        // Scale 2 with tx 10 gives scale 0.5 with tx -5.
        m[0] = 1 / a;
        m[3] = 1 / d;
        m[4] = -m[0] * tx;
        m[5] = -m[3] * ty;
        return;
    }
    const float det = a * d - b * c;
    if (det == 0) {
        for (int i = 0; i < 6; ++i) m[i] = identity[i];
        return;
    }
    m[0] = d / det;
    m[1] = -b / det;
    m[2] = -c / det;
    m[3] = a / det;
    // The translation uses the linear part already inverted above.
    m[4] = -(m[0] * tx + m[2] * ty);
    m[5] = -(m[1] * tx + m[3] * ty);
}

}  // namespace render
