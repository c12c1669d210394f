#include "host/quartzcore/CATransform3D.h"

namespace host {

// Scaling first means scaling the first three rows of the matrix.
CATransform3D CATransform3DScale(const CATransform3D& transform, CGFloat sx, CGFloat sy, CGFloat sz) {
    CATransform3D scaled = transform;
    scaled.m11 *= sx, scaled.m12 *= sx, scaled.m13 *= sx, scaled.m14 *= sx;
    scaled.m21 *= sy, scaled.m22 *= sy, scaled.m23 *= sy, scaled.m24 *= sy;
    scaled.m31 *= sz, scaled.m32 *= sz, scaled.m33 *= sz, scaled.m34 *= sz;
    return scaled;
}

bool CATransform3DIsIdentity(const CATransform3D& transform) {
    return transform == CATransform3DIdentity;
}

}  // namespace host
