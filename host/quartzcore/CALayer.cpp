#include "host/quartzcore/CALayer.h"

#include <algorithm>

namespace host {

namespace {

constexpr CGPoint kAnchorPoint{0.5, 0.5};

}  // namespace

// The four corners of the bounds, taken relative to the anchor, go through the affine
// part of the transform; their bounding box moved to the position is the frame.
CGRect CALayer::frame() const {
    CGFloat anchorX = m_bounds.size.width * kAnchorPoint.x;
    CGFloat anchorY = m_bounds.size.height * kAnchorPoint.y;
    CGFloat left = -anchorX, right = m_bounds.size.width - anchorX;
    CGFloat top = -anchorY, bottom = m_bounds.size.height - anchorY;
    const CATransform3D& t = m_transform;
    CGFloat minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (CGFloat x : {left, right}) {
        for (CGFloat y : {top, bottom}) {
            CGFloat mappedX = x * t.m11 + y * t.m21 + t.m41;
            CGFloat mappedY = x * t.m12 + y * t.m22 + t.m42;
            minX = first ? mappedX : std::min(minX, mappedX);
            maxX = first ? mappedX : std::max(maxX, mappedX);
            minY = first ? mappedY : std::min(minY, mappedY);
            maxY = first ? mappedY : std::max(maxY, mappedY);
            first = false;
        }
    }
    return CGRect{{m_position.x + minX, m_position.y + minY}, {maxX - minX, maxY - minY}};
}

void CALayer::setFrame(CGRect frame) {
    m_bounds.size = frame.size;
    m_position = {frame.origin.x + frame.size.width * kAnchorPoint.x,
                  frame.origin.y + frame.size.height * kAnchorPoint.y};
}

}  // namespace host
