/*
 * Turns the movement of two touches into zoom, rotate and pan events. CTTransform::between
 * measures the whole movement since the touches began, and addTransform compares that total with
 * the thresholds to extend the recognised set. The has... queries then report the difference
 * between the last two transforms, so they are meant to be asked after each addTransform, and once
 * more after end. Calling begin resets everything for the next gesture.
 */
#include "ios/shell/view/CTGestureState.h"

#include <algorithm>
#include <cmath>

#include "ios/shell/view/CTStageView.h"
#include "player/input/PointerInput.h"

namespace ios {

using coreplayer::GestureEventData;
using host::CGPoint;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

float distanceOf(CGPoint a, CGPoint b) {
    const float dx = float(b.x - a.x), dy = float(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

// Of two movements along one axis, the one further in the direction touch 0 took.
double combinedMovement(double moved0, double moved1) {
    // Movements of 10 and -4 give 10, and -5 and -12 give -12; the two are never added up.
    return moved0 < 0 ? std::min(moved0, moved1) : std::max(moved0, moved1);
}

}  // namespace

const char* stringForTransformGesture(int32_t gesture) {
    switch (gesture) {
        case kTransformGestureNull:
            return "CTTransformGestureNull";
        case kTransformGestureZoom:
            return "CTTransformGestureZoom";
        case kTransformGestureRotate:
            return "CTTransformGestureRotate";
        case kTransformGesturePan:
            return "CTTransformGesturePan";
        default:
            // Combined sets end here too: zoom with rotate is 3, which matches no case, and so
            // does the swipe bit.
            return "CTTransformGesture<?>";
    }
}

float angleOfLineFormedByPoints(CGPoint p0, CGPoint p1, double viewHeight) {
    const double y0 = viewHeight - p0.y, y1 = viewHeight - p1.y;
    const double midX = (p0.x + p1.x) / 2, midY = (y0 + y1) / 2;
    // The arguments are x then y, which puts 0 at straight up. With p0 at (100, 0) and p1 at (0,
    // 0) the midpoint is (50, 0), so this is atan2(50, 0), or 90 degrees.
    return float(std::atan2(p0.x - midX, y0 - midY) * kDegreesPerRadian);
}

// ---- CTTransform --------------------------------------------------------------------------

CTTransform::CTTransform(const CTTouchInfo& touch0, const CTTouchInfo& touch1, double viewHeight)
    : CTTransform(between(touch0.initialPoint(), touch0.currentPoint(), touch1.initialPoint(),
                          touch1.currentPoint(), viewHeight)) {}

CTTransform CTTransform::between(CGPoint initial0, CGPoint current0, CGPoint initial1, CGPoint current1,
                                 double viewHeight) {
    CTTransform t;
    t.m_rotation = angleOfLineFormedByPoints(current0, current1, viewHeight) -
                   angleOfLineFormedByPoints(initial0, initial1, viewHeight);
    const float initialDistance = distanceOf(initial0, initial1);
    const float currentDistance = distanceOf(current0, current1);
    t.m_scale = currentDistance / initialDistance;
    // Touches that go from 100 to 130 points apart give a scale of 1.3 and a zoom distance of 30;
    // the distance, not the scale, is tested against the threshold.
    t.m_zoomDistance = currentDistance - initialDistance;
    t.m_translation = {combinedMovement(current0.x - initial0.x, current1.x - initial1.x),
                       combinedMovement(current0.y - initial0.y, current1.y - initial1.y)};
    const float x = float(t.m_translation.x), y = float(t.m_translation.y);
    t.m_absoluteTranslation = std::sqrt(x * x + y * y);
    return t;
}

// ---- CTGestureState -----------------------------------------------------------------------

void CTGestureState::begin() {
    *this = CTGestureState{};
}

void CTGestureState::addTransform(const CTTransform& transform) {
    m_previous = m_current;
    m_current = transform;
    // Saved before the early return for a pan, so that the transform after the one that recognised
    // it already reports an update rather than a second begin.
    m_previousGesture = m_currentGesture;
    if (panExcludesOthers()) return;
    // There is no return after a rotate, so one transform can add both bits: 7 degrees with 20
    // points of zoom gives 2 | 1 = 3.
    if (!(m_currentGesture & kTransformGestureRotate) && std::fabs(transform.rotation()) > kRotateThreshold)
        m_currentGesture |= kTransformGestureRotate;
    if (!(m_currentGesture & kTransformGestureZoom) && std::fabs(transform.zoomDistance()) > kZoomThreshold) {
        m_currentGesture |= kTransformGestureZoom;
        return;
    }
    // A rotate added just above makes the set non-null, so it wins over a pan crossing its
    // threshold in the same transform.
    if (m_currentGesture == kTransformGestureNull && transform.absoluteTranslation() > kPanThreshold)
        m_currentGesture = kTransformGesturePan;
}

CGPoint CTGestureState::translation() const {
    return {m_current.translation().x - m_previous.translation().x,
            m_current.translation().y - m_previous.translation().y};
}

uint16_t CTGestureState::phaseOf(int32_t gesture) const {
    if (m_ended) return GestureEventData::kEnd;
    // For a pan recognised by the third transform, the previous set is 0 and the phase is begin;
    // at the fourth it is 4 and the phase is update.
    return (m_previousGesture & gesture) ? GestureEventData::kUpdate : GestureEventData::kBegin;
}

bool CTGestureState::hasZoom(float& scaleChange, uint16_t& phase) const {
    if (!(m_currentGesture & kTransformGestureZoom)) return false;
    phase = phaseOf(kTransformGestureZoom);
    scaleChange = m_ended ? 1.0f : scale();
    // A begin or an end is reported even without a change, while an update with a scale change of
    // exactly 1 is suppressed.
    return m_ended || phase == GestureEventData::kBegin || scaleChange != 1.0f;
}

bool CTGestureState::hasRotation(float& rotationChange, uint16_t& phase) const {
    if (!(m_currentGesture & kTransformGestureRotate)) return false;
    phase = phaseOf(kTransformGestureRotate);
    rotationChange = m_ended ? 0.0f : rotation();
    return m_ended || phase == GestureEventData::kBegin || rotationChange != 0.0f;
}

bool CTGestureState::hasPan(CGPoint& translationChange, uint16_t& phase) const {
    if (!(m_currentGesture & kTransformGesturePan)) return false;
    phase = phaseOf(kTransformGesturePan);
    // An ended pan still carries the last difference, where zoom and rotation report neutral
    // values.
    translationChange = translation();
    return m_ended || phase == GestureEventData::kBegin || translationChange.x != 0 ||
           translationChange.y != 0;
}

}  // namespace ios
