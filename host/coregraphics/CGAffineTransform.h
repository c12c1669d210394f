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

// `t` preceded by a scale, in `t`'s own coordinates.
inline CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy) {
    return {t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

// `t` preceded by a rotation by `angle` radians (counter-clockwise with y upward), in
// `t`'s own coordinates.
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle);

// `t1` followed by `t2`.
inline CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// A transform that cannot be inverted (determinant 0) comes back unchanged.
inline CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
    const CGFloat determinant = t.a * t.d - t.b * t.c;
    if (determinant == 0) return t;
    return {t.d / determinant,
            -t.b / determinant,
            -t.c / determinant,
            t.a / determinant,
            (t.c * t.ty - t.d * t.tx) / determinant,
            (t.b * t.tx - t.a * t.ty) / determinant};
}

inline CGPoint CGPointApplyAffineTransform(CGPoint point, const CGAffineTransform& t) {
    return {t.a * point.x + t.c * point.y + t.tx, t.b * point.x + t.d * point.y + t.ty};
}

inline bool CGAffineTransformEqualToTransform(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return t1 == t2;
}

}  // namespace host
