#pragma once
// A 2x3 affine matrix: maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty). The linear part
// is in one of two forms sharing the same words, told apart by `type`: 0 for 16.16
// fixed point (0x10000 = 1.0), 1 for single-precision float. The translation is integer
// twips in both forms.

#include <cstdint>

#include "geom/FloatMatrix.h"

namespace Zunder {

struct MATRIX {
    static constexpr uint32_t kFixedForm = 0;
    static constexpr uint32_t kFloatForm = 1;
    static constexpr int32_t kFixedOne = 0x10000;

    struct FixedLinear {
        int32_t a, b, c, d;
    };
    struct FloatLinear {
        float a, b, c, d;
    };

    MATRIX() { setFixedIdentity(); }

    void setFixedIdentity();
    void setFloatIdentity();

    // The six floats of this matrix: the linear part copied bit for bit when `type` is
    // 1, else read as fixed point and scaled by 2^-16; the translation converted without
    // scaling.
    void toFloatMatrix(FloatMatrix& out) const;

    union {
        FixedLinear _fixed;
        FloatLinear _fp;
    };
    int32_t tx;
    int32_t ty;
    uint32_t type;
};

static_assert(sizeof(MATRIX) == 28);

}  // namespace Zunder
