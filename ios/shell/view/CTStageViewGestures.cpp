// The stage view's gesture recognisers over its tracked touches: transform gestures of
// two touches, the one-finger swipe and the two-finger tap. Each recognised gesture is
// one record handed to the platform player's gesture entry.

#include <cmath>
#include <numbers>

#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTStageView.h"
#include "player/core/PlayerEntry.h"
#include "player/input/PointerInput.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "vm/exec/SaturatingConversions.h"

namespace ios {

using coreplayer::GestureEventData;
using host::CGPoint;

namespace {

// Maps a gesture kind to the index of the constant string that names its type. A kind not returned
// inside the switch, the two-finger tap among them, reaches the final return, so the function has
// an answer for whatever it is given.
uint32_t typeStringIndex(CTStageView::GestureKind kind) {
    switch (kind) {
        case CTStageView::GestureKind::kZoom:
            return coreplayer::kGestureZoomString;
        case CTStageView::GestureKind::kRotate:
            return coreplayer::kGestureRotateString;
        case CTStageView::GestureKind::kPan:
            return coreplayer::kGesturePanString;
        case CTStageView::GestureKind::kSwipe:
            return coreplayer::kGestureSwipeString;
        case CTStageView::GestureKind::kTwoFingerTap:
            break;
    }
    return coreplayer::kGestureTwoFingerTapString;
}

// A fresh record: the neutral sample, no type, no phase.
GestureEventData neutralRecord() {
    GestureEventData gesture;
    gesture.init();
    gesture.phase = 0;
    gesture.velocity = 0;
    return gesture;
}

CGPoint midpoint(CGPoint a, CGPoint b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

}  // namespace

float CTStageView::_angleOfLineFormedByPoint(CGPoint p0, CGPoint p1) const {
    return angleOfLineFormedByPoints(p0, p1, bounds().size.height);
}

double CTStageView::_radiansForDegrees(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// Goes to whole numbers twice, once in view points and once in stage coordinates. The first step
// comes before the scaling, so with a device scale of 2 and a scale factor of 1, outside full
// screen, the result can only be even.
Zunder::SPOINT CTStageView::gesturePoint(CGPoint viewPoint) const {
    const CGPoint truncated{double(Quenvar::saturatingInt32(viewPoint.x)),
                            double(Quenvar::saturatingInt32(viewPoint.y))};
    const CGPoint stage = _scaledPoint(truncated);
    return {Quenvar::saturatingInt32(stage.x), Quenvar::saturatingInt32(stage.y)};
}

// The last step of each recogniser. The type is filled in here because it is a string of the
// player's script core; without a core it stays null and the record is still sent, and without a
// player the gesture is dropped. The caller's record is written to, so a reused record gets a new
// type with each delivery.
void CTStageView::deliverGesture(GestureKind kind, GestureEventData& gesture) {
    CTPlayer* player = m_player;
    if (!player) return;
    coreplayer::PlayerAvmCore* core = player->avmCore();
    gesture.type = core ? core->constantString(typeStringIndex(kind)) : nullptr;
    playerHandleGesture(*player, kind, gesture);
}

void CTStageView::playerHandleGesture(CTPlayer& player, GestureKind /*kind*/, GestureEventData& gesture) {
    player.handleGesture(gesture);
}

// ---- Transform gestures -------------------------------------------------------------------

// The three events of one update share the record, so a rotate event carries the scale
// of a zoom event before it.
void CTStageView::_updateMultiTouchTransformGesture() {
    // Needs two tracked touches, and takes the first two records. _endMultiTouchTransformGesture
    // also comes through here, so ending with fewer than two sends nothing.
    if (m_touchInfo.size() < 2) return;
    const CTTouchInfo& touch0 = *m_touchInfo[0];
    const CTTouchInfo& touch1 = *m_touchInfo[1];
    m_gestureState.addTransform(CTTransform(touch0, touch1, bounds().size.height));
    GestureEventData gesture = neutralRecord();
    gesture.isTransform = 1;
    // The gesture is placed at the midpoint of where the fingers came down, not where they are
    // now, so its position stays put while they move. The records are not read again after this
    // line, which matters because a delivery below can run scripts that drop them.
    const Zunder::SPOINT point = gesturePoint(midpoint(touch0.initialPoint(), touch1.initialPoint()));
    gesture.x = point.x;
    gesture.y = point.y;
    float value = 0;
    uint16_t phase = 0;
    // The gesture state decides which of the three changed and in what phase; one update can send
    // none, one or all of them, in the order zoom, rotate, pan.
    if (m_gestureState.hasZoom(value, phase)) {
        gesture.scaleX = gesture.scaleY = value;
        gesture.phase = phase;
        deliverGesture(GestureKind::kZoom, gesture);
    }
    if (m_gestureState.hasRotation(value, phase)) {
        gesture.rotation = value;
        gesture.phase = phase;
        deliverGesture(GestureKind::kRotate, gesture);
    }
    CGPoint translation{};
    if (m_gestureState.hasPan(translation, phase)) {
        gesture.offsetX = float(translation.x);
        gesture.offsetY = float(translation.y);
        gesture.phase = phase;
        deliverGesture(GestureKind::kPan, gesture);
    }
}

void CTStageView::_endMultiTouchTransformGesture() {
    // The state is told of the end first, so that the update after it reports the closing phases.
    // Both records must still be tracked at this point, which is why endedTouches calls this
    // before it erases the lifted touch.
    m_gestureState.end();
    _updateMultiTouchTransformGesture();
    // With the flags cleared on both fingers, lifting the second one does not end the same gesture
    // again.
    for (const std::unique_ptr<CTTouchInfo>& info : m_touchInfo) info->setTransformGestureInput(false);
    m_currentTransformGesture = kTransformGestureNull;
    m_couldBeTwoFingerTapBegin = false;
    // gestureBookkeepingBeforeEnd may have set this flag moments ago for the same lift. Left set,
    // the end of a pinch would also be sent as a two-finger tap.
    m_couldBeTwoFingerTapEnd = false;
}

// ---- Swipe --------------------------------------------------------------------------------

void CTStageView::_checkForSwipeGesture() {
    if (m_touchInfo.empty()) return;
    const CTTouchInfo& info = *m_touchInfo[0];
    const CGPoint current = info.currentPoint(), initial = info.initialPoint();
    const double dx = current.x - initial.x, dy = current.y - initial.y;
    const float across = std::fabs(float(dx)), along = std::fabs(float(dy));
    const double elapsed = info.touch()->timestamp() - info.initialTimeStamp();
    GestureEventData gesture = neutralRecord();
    // A swipe needs enough travel along one axis and little drift on the other. A move of -120
    // points across in 0.25 seconds, if within the limits, gives offsetX -1 and velocity 480: the
    // sign goes to the offset, the velocity has none.
    if (across >= kSwipeMinimumTravel && along <= kSwipeMaximumDrift) {
        gesture.offsetX = dx > 0 ? 1 : -1;
        gesture.velocity = std::fabs(dx / elapsed);
    } else if (across <= kSwipeMaximumDrift && along >= kSwipeMinimumTravel) {
        gesture.offsetY = dy > 0 ? 1 : -1;
        gesture.velocity = std::fabs(dy / elapsed);
    } else {
        // m_couldBeSwipe is left set, so a drag still too short is measured again at its next
        // move.
        return;
    }
    m_couldBeTwoFingerTapBegin = false;
    invalidateTwoFingerTimer();
    // movedTouches starts a transform gesture only from the null state, so this value keeps one
    // from starting while the swipe's scripts run.
    m_currentTransformGesture = kTransformGestureSwipe;
    gesture.isTransform = 1;
    const Zunder::SPOINT point = gesturePoint(initial);
    gesture.x = point.x;
    gesture.y = point.y;
    // A swipe is a single event that stands for the whole gesture, hence one phase for all of it.
    gesture.phase = GestureEventData::kAll;
    deliverGesture(GestureKind::kSwipe, gesture);
    m_couldBeSwipe = false;
    m_currentTransformGesture = kTransformGestureNull;
}

// ---- Two-finger tap -----------------------------------------------------------------------

void CTStageView::invalidateTwoFingerTimer() {
    if (m_twoFingerTouchTimer) m_twoFingerTouchTimer->invalidate();
    m_twoFingerTouchTimer.reset();
}

// The timer drops its own reference even when the player cannot be entered, so no later
// invalidation reaches a timer that has fired.
void CTStageView::scheduleTwoFingerTimer() {
    // One timer serves both the wait for a second finger and the wait for the second lift, so a
    // new wait replaces the old one.
    invalidateTwoFingerTimer();
    m_twoFingerTouchTimer = host::NSTimer::scheduledTimerWithTimeInterval_repeats_block(
        kTwoFingerTapWindow, false, [this](host::NSTimer&) {
            m_twoFingerTouchTimer.reset();
            if (CTPlayer* player = m_player)
                coreplayer::enterPlayer(*player, [&] { _twoFingerTouchTimerDidFire(); });
        });
}

void CTStageView::_twoFingerTouchTimerDidFire() {
    m_twoFingerTouchTimer.reset();
    m_couldBeTwoFingerTapBegin = false;
    m_couldBeTwoFingerTapEnd = false;
}

// Called with the count after the whole batch is tracked. One finger opens the wait for a second
// and arms the swipe; two disarm the swipe and allow a tap on lifting; a third clears that again.
void CTStageView::gestureBookkeepingAfterBegin(size_t trackedTouches) {
    if (trackedTouches == 1) {
        m_couldBeTwoFingerTapBegin = true;
        m_couldBeSwipe = true;
        scheduleTwoFingerTimer();
        return;
    }
    invalidateTwoFingerTimer();
    m_couldBeTwoFingerTapBegin = false;
    m_couldBeSwipe = false;
    m_couldBeTwoFingerTapEnd = trackedTouches == 2;
}

void CTStageView::gestureBookkeepingBeforeEnd() {
    // A lone finger lifted within its window ends the wait for a second one.
    if (m_couldBeTwoFingerTapBegin) {
        invalidateTwoFingerTimer();
        m_couldBeTwoFingerTapBegin = false;
    } else if (m_touchInfo.size() == 2) {
        // The midpoint is kept now because the records are gone when the tap is sent. Touches
        // begun at (100, 200) and (140, 220) give (120, 210). The timer then limits how long the
        // other finger may stay down.
        m_twoFingerTap = midpoint(m_touchInfo[0]->initialPoint(), m_touchInfo[1]->initialPoint());
        m_couldBeTwoFingerTapEnd = true;
        scheduleTwoFingerTimer();
    }
}

void CTStageView::gestureBookkeepingAfterEnd() {
    // Runs after the lifted touches are erased. With one finger still down it leaves the flag
    // alone, and the tap is sent at the later lift unless the timer clears the flag first.
    if (!m_couldBeTwoFingerTapEnd || !m_touchInfo.empty()) return;
    invalidateTwoFingerTimer();
    // Cleared before the delivery, so that a touch end nested in the tap's scripts does not send
    // the tap twice.
    m_couldBeTwoFingerTapEnd = false;
    GestureEventData gesture = neutralRecord();
    gesture.phase = GestureEventData::kAll;
    const Zunder::SPOINT point = gesturePoint(m_twoFingerTap);
    gesture.x = point.x;
    gesture.y = point.y;
    deliverGesture(GestureKind::kTwoFingerTap, gesture);
}

}  // namespace ios
