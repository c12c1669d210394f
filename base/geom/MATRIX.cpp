#include "geom/MATRIX.h"

namespace Zunder {

void MATRIX::setFixedIdentity() {
    _fixed = FixedLinear{kFixedOne, 0, 0, kFixedOne};
    tx = ty = 0;
    type = kFixedForm;
}

void MATRIX::setFloatIdentity() {
    _fp = FloatLinear{1.0f, 0.0f, 0.0f, 1.0f};
    tx = ty = 0;
    type = kFloatForm;
}

void MATRIX::toFloatMatrix(FloatMatrix& out) const {
    if (type == kFloatForm) {
        out.a = _fp.a;
        out.b = _fp.b;
        out.c = _fp.c;
        out.d = _fp.d;
    } else {
        constexpr float kFixedScale = 1.0f / 65536.0f;
        out.a = float(_fixed.a) * kFixedScale;
        out.b = float(_fixed.b) * kFixedScale;
        out.c = float(_fixed.c) * kFixedScale;
        out.d = float(_fixed.d) * kFixedScale;
    }
    out.tx = float(tx);
    out.ty = float(ty);
}

}  // namespace Zunder
