#pragma once
// A layer's 4x4 transform, row vectors as the compositor uses them: a point (x, y, z, 1)
// maps to (x, y, z, 1) x M, so m41, m42 and m43 hold the translation.

#include "host/coregraphics/CGGeometry.h"

namespace host {

struct CATransform3D {
    CGFloat m11, m12, m13, m14;
    CGFloat m21, m22, m23, m24;
    CGFloat m31, m32, m33, m34;
    CGFloat m41, m42, m43, m44;
    bool operator==(const CATransform3D&) const = default;
};

inline constexpr CATransform3D CATransform3DIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// `transform` scaled by (sx, sy, sz) before it applies.
CATransform3D CATransform3DScale(const CATransform3D& transform, CGFloat sx, CGFloat sy, CGFloat sz);
bool CATransform3DIsIdentity(const CATransform3D& transform);

}  // namespace host
