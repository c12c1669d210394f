#pragma once
// A layer's geometry and the few display flags the stage view sets.
//
// Geometry: `bounds` is the layer's own coordinate space, `position` is where its
// anchor point (the centre, fixed here) sits in the superlayer, and `transform` applies
// about the anchor point. `frame` is derived, never stored: the bounding box of the
// bounds rectangle transformed about the anchor (the affine part of the transform) and
// moved to the position. Setting the frame sets the bounds size and the position so
// that an untransformed layer covers exactly that rectangle.
//
// No change here animates: every property takes its new value at once, inside a
// transaction or not (`CATransaction`), so a layer always shows what was set last.
// Main thread only.

#include "host/coregraphics/CGGeometry.h"
#include "host/quartzcore/CATransform3D.h"

namespace host {

class CALayer {
public:
    CALayer() = default;
    virtual ~CALayer() = default;
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    CGRect bounds() const { return m_bounds; }
    void setBounds(CGRect bounds) { m_bounds = bounds; }
    CGPoint position() const { return m_position; }
    void setPosition(CGPoint position) { m_position = position; }
    CATransform3D transform() const { return m_transform; }
    void setTransform(const CATransform3D& transform) { m_transform = transform; }
    CGRect frame() const;
    void setFrame(CGRect frame);

    // Pixels per point of the layer's backing (1 until set).
    CGFloat contentsScale() const { return m_contentsScale; }
    void setContentsScale(CGFloat scale) { m_contentsScale = scale; }
    // An opaque layer promises to cover its bounds, so nothing behind it shows.
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }

    // The border drawn inside the bounds: its width in points (0, none, to begin with)
    // and its colour's red, green, blue and alpha components.
    CGFloat borderWidth() const { return m_borderWidth; }
    void setBorderWidth(CGFloat width) { m_borderWidth = width; }
    struct BorderColor {
        CGFloat red = 0, green = 0, blue = 0, alpha = 1;
        bool operator==(const BorderColor&) const = default;
    };
    BorderColor borderColor() const { return m_borderColor; }
    void setBorderColor(BorderColor color) { m_borderColor = color; }

    // Marks the contents for redrawing; nothing draws a layer's contents here, so the
    // mark only records the request.
    void setNeedsDisplay() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }

private:
    CGRect m_bounds;
    CGPoint m_position;
    CATransform3D m_transform = CATransform3DIdentity;
    CGFloat m_contentsScale = 1;
    bool m_opaque = false;
    CGFloat m_borderWidth = 0;
    BorderColor m_borderColor;
    bool m_needsDisplay = false;
};

}  // namespace host
