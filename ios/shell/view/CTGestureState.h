#pragma once
// What the stage view's transform gestures are made of: the transform of two tracked
// touches between where they began and where they are (`CTTransform`), and the gesture
// that a run of such transforms makes (`CTGestureState`). Distances are view points,
// angles degrees. Main thread only.
//
// A transform's values are taken once, when it is made: a transform kept as the
// previous one still answers for the moment it was made, whatever its touches did since.
//
// The recognised gestures are a bit set (`TransformGesture`). Zoom and rotate may join
// each other in either order; pan is recognised only while nothing else is, and a pan
// excludes the others for the rest of the gesture (`panExcludesOthers`).

#include <cstdint>

#include "host/coregraphics/CGGeometry.h"

namespace ios {

class CTTouchInfo;

enum TransformGesture : int32_t {
    kTransformGestureNull = 0,
    kTransformGestureZoom = 1,
    kTransformGestureRotate = 2,
    kTransformGesturePan = 4,
    kTransformGestureSwipe = 8,
};

// The name of a transform gesture code; "CTTransformGesture<?>" for any but the four
// named bits.
const char* stringForTransformGesture(int32_t gesture);

// The direction of `p0` seen from the midpoint of `p0` and `p1`, in degrees, 0 straight
// above it and growing clockwise on the screen; `viewHeight` flips the view's y axis.
float angleOfLineFormedByPoints(host::CGPoint p0, host::CGPoint p1, double viewHeight);

class CTTransform {
public:
    // The identity: rotation 0, scale 1, no translation.
    CTTransform() = default;
    // Touch 0 and touch 1 from their initial to their current points.
    CTTransform(const CTTouchInfo& touch0, const CTTouchInfo& touch1, double viewHeight);
    // The same from given points, as the touches' records hold them.
    static CTTransform between(host::CGPoint initial0, host::CGPoint current0, host::CGPoint initial1,
                               host::CGPoint current1, double viewHeight);

    float rotation() const { return m_rotation; }
    float scale() const { return m_scale; }
    host::CGPoint translation() const { return m_translation; }
    float zoomDistance() const { return m_zoomDistance; }
    float absoluteTranslation() const { return m_absoluteTranslation; }

private:
    float m_rotation = 0;
    float m_scale = 1;
    host::CGPoint m_translation{0, 0};
    float m_zoomDistance = 0;
    float m_absoluteTranslation = 0;
};

class CTGestureState {
public:
    // Past these a transform (measured from where the touches began) is a rotate, a
    // zoom or a pan.
    static constexpr float kRotateThreshold = 6.0f;
    static constexpr float kZoomThreshold = 16.0f;
    static constexpr float kPanThreshold = 20.0f;

    // Forgets the previous gesture: identity transforms, nothing recognised, not ended.
    void begin();
    void end() { m_ended = true; }
    // The transform becomes the current one, the current one the previous one, and the
    // recognised set is extended by what `transform` shows.
    void addTransform(const CTTransform& transform);

    // The changes from the previous transform to the current one; the scale change is
    // additive around 1.
    float rotation() const { return m_current.rotation() - m_previous.rotation(); }
    float scale() const { return m_current.scale() - m_previous.scale() + 1.0f; }
    host::CGPoint translation() const;

    // Each answers whether its gesture has an event to report now, with its value and
    // phase (`GestureEventData::Phase`): end once ended, update when the gesture was
    // already recognised before the last transform, else begin.
    bool hasZoom(float& scale, uint16_t& phase) const;
    bool hasRotation(float& rotation, uint16_t& phase) const;
    bool hasPan(host::CGPoint& translation, uint16_t& phase) const;

    int32_t currentGesture() const { return m_currentGesture; }
    bool ended() const { return m_ended; }
    bool panExcludesOthers() const { return m_currentGesture == kTransformGesturePan; }

private:
    uint16_t phaseOf(int32_t gesture) const;

    int32_t m_currentGesture = kTransformGestureNull;
    int32_t m_previousGesture = kTransformGestureNull;
    CTTransform m_current;
    CTTransform m_previous;
    bool m_ended = false;
};

}  // namespace ios
