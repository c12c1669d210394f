#pragma once
// A 2D affine transform of the drawing layer: a point (x, y) goes to
// (a x + c y + tx, b x + d y + ty).

#include "host/coregraphics/CGGeometry.h"

namespace host {

struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform&) const = default;
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{};

// `t` preceded by a translation: the translation is in `t`'s own coordinates.
inline CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty) {
    CGAffineTransform out = t;
    out.tx = t.a * tx + t.c * ty + t.tx;
    out.ty = t.b * tx + t.d * ty + t.ty;
    return out;
}

inline bool CGAffineTransformEqualToTransform(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return t1 == t2;
}

}  // namespace host
