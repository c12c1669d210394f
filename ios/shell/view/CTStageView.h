#pragma once
// The view that shows the stage: its layer is the GL layer the frames are presented
// into, and it draws nothing itself. It holds the platform player once one is set or
// made on first use, plays one player frame per tick of its frame clock, lays its layer
// out for the stage's content size, frames its host view for full screen and turns every
// touch into player input. Main thread only.
//
// Frame clock: at most one of the display link (one tick per display refresh, while the
// application is active) and the inactive timer (one tick every
// `kInactiveTickInterval` seconds) exists (`hasFrameClock`); starting a clock while one
// exists keeps the first.
//
// Scale: the layer is scaled by bounds size over content size per axis. A component is
// 1 whenever that quotient is not a positive finite number (`isUsableScale`), so a
// content size of 0, before the stage has one, scales by 1 and never yields infinities.
//
// Player: the view deletes the player it holds when the movie unloads or the view goes,
// except the player of the platform application object or of the runtime host, which
// delete their own.
//
// Touches (CTStageViewTouches.cpp): each tracked touch has one record (`CTTouchInfo`)
// in `touchInfo()`, in the order the touches began, from its begin until its end record
// reaches the player. The mouse touch is the first touch that begins while none is
// tracked; it alone turns into mouse input, and no other touch takes its place until
// every tracked touch has gone.
//
// Gestures (CTStageViewGestures.cpp): two tracked touches that moved past
// `kTransformMotionThreshold` make a transform gesture (zoom, rotate, pan) until one of
// them lifts; a lone touch may make one swipe; two touches lifted less than
// `kTwoFingerTapWindow` apart make a two-finger tap. At most one two-finger timer is
// live: a timer whose reference is replaced or dropped is invalidated first
// (`scheduleTwoFingerTimer`), so a stale one never clears a newer tap.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "host/coregraphics/CGAffineTransform.h"
#include "host/coregraphics/CGGeometry.h"
#include "host/eagl/PresentedFrame.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/NSTimer.h"
#include "host/quartzcore/CADisplayLink.h"
#include "host/quartzcore/CATransform3D.h"
#include "host/uikit/UIView.h"
#include "ios/shell/view/CTGestureState.h"
#include "ios/shell/view/CTResponderChaining.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTStageViewSeam.h"
#include "player/input/TouchPointState.h"

namespace coreplayer {
struct GestureEventData;
}

namespace ios {

class CTPlayer;
class CTStageView;

// What the stage view asks about hover: true from `touchMayHover` holds the mouse press
// of the primary touch back for `CTStageView::kHoverDelay` seconds.
class CTStageViewDelegate {
public:
    virtual ~CTStageViewDelegate() = default;
    virtual bool touchMayHover(const host::UITouch& touch) = 0;
    virtual void touchDidHover(const host::UITouch& touch) = 0;
};

// One tracked touch: where and when it began, the view's transform then, and the id
// its touch records carry (from a process-wide counter, never reused).
class CTTouchInfo {
public:
    CTTouchInfo(std::shared_ptr<host::UITouch> touch, CTStageView* view);

    // The touch's location in `view`, corrected for a change of the view's transform
    // since the record was made, so a finger at rest stays put while the view moves.
    host::CGPoint currentPointInView(const host::UIView* view) const;
    host::CGPoint currentPoint() const;
    // The embedded record, rebuilt now.
    const coreplayer::TouchEventData* currentTouchEventData();

    host::CGPoint initialPoint() const { return m_initialPoint; }
    double initialTimeStamp() const { return m_initialTimeStamp; }
    const std::shared_ptr<host::UITouch>& touch() const { return m_touch; }
    int32_t touchId() const { return m_id; }
    bool isMouse() const { return m_isMouse; }
    void setMouse(bool mouse) { m_isMouse = mouse; }
    bool isTransformGestureInput() const { return m_isTransformGestureInput; }
    void setTransformGestureInput(bool input) { m_isTransformGestureInput = input; }

    float motionDistance() const;
    double distanceToPoint(host::CGPoint point) const;
    double distanceToTouchWithInfo(const CTTouchInfo& other) const;
    double initialDistanceToTouchWithInfo(const CTTouchInfo& other) const;

    // Touch record stages.
    static constexpr uint8_t kStageBegan =
        coreplayer::TouchEventData::kBegin | coreplayer::TouchEventData::kMove;
    static constexpr uint8_t kStageMoved = coreplayer::TouchEventData::kMove;
    static constexpr uint8_t kStageEnded = coreplayer::TouchEventData::kEnd;
    static uint8_t stageForPhase(host::UITouchPhase phase);

private:
    host::CGPoint m_initialPoint;
    double m_initialTimeStamp = 0;
    host::CGAffineTransform m_initialViewTransform;
    CTStageView* m_view;
    std::shared_ptr<host::UITouch> m_touch;
    int32_t m_id;
    coreplayer::TouchEventData m_data;
    bool m_isTransformGestureInput = false;
    bool m_isMouse = false;
};

class CTStageView : public host::UIView,
                    public CTStageViewSeam,
                    public CTControllerOwnedView,
                    public CTOrientationChaining,
                    public CTFullScreenChaining {
public:
    static constexpr const char* kDidLoadNotification = "CTStageViewDidLoadNotification";
    enum AnimationMode : int { kAnimationDisplayLink = 0, kAnimationInactiveTimer = 1 };
    static constexpr int64_t kAnimationFrameInterval = 1;
    static constexpr int64_t kPreferredFramesPerSecond = 60;
    static constexpr double kInactiveTickInterval = 0.25;
    static constexpr double kHoverDelay = 0.75;

    // The key window's bounds are the frame the stage view controller gives.
    CTStageView(host::CGRect frame, CTStageViewController* controller);
    ~CTStageView() override;
    // What the shell points `CTStageViewController::setStageViewFactory` at.
    static CTStageViewController::StageViewFactory stageViewFactory();

    // The presented frames of the view's display context go to the frame sink after each
    // frame clock tick, oldest first. With `wanted`, the display context asks it before
    // it draws a frame, and a frame not wanted reaches the sink undrawn, without pixels.
    using FrameSink = std::function<void(const host::PresentedFrame& frame)>;
    void setFrameSink(FrameSink sink, host::FrameWanted wanted = {}) {
        m_frameSink = std::move(sink);
        m_frameWanted = std::move(wanted);
    }

    // ---- The player -------------------------------------------------------------------
    CTPlayer* player() const { return m_player; }
    // The view takes the player over; an earlier one is left as it is.
    void setPlayer(CTPlayer* player) override { m_player = player; }
    // The player, made on first use by the view's own process globals; null when the
    // heap must not be entered or the new player's pending shutdown ran.
    CTPlayer* _player();
    // False when the player could not enter the VM.
    bool loadMovieWithURLString(const std::string& url);
    void unloadMovie();
    void pause();
    void resume();

    // ---- Accessors --------------------------------------------------------------------
    CTStageViewController* controller() const { return m_controller; }
    void setDelegate(CTStageViewDelegate* delegate) { m_delegate = delegate; }
    CTStageViewDelegate* delegate() const { return m_delegate; }
    // Takes effect at the next layout of the layer.
    bool autoScalesContent() const { return m_autoScalesContent; }
    void setAutoScalesContent(bool autoScales) override { m_autoScalesContent = autoScales; }
    void setDisplayContext(render::DisplayContext* context) override;
    render::DisplayContext* displayContext() const { return m_displayContext; }
    bool canBecomeFirstResponder() const { return true; }
    void updateOrientation(int64_t orientation) override { m_currentOrientation = orientation; }
    int64_t currentOrientation() const { return m_currentOrientation; }

    // ---- What the player asks (CTStageViewLink) --------------------------------------
    host::CGSize contentSize() const override { return m_contentSize; }
    void setContentSize(host::CGSize size) override;
    host::CGRect bounds() const override { return UIView::bounds(); }
    bool isFullScreen() override { return chained::isFullScreen(self()); }
    bool isFullScreen() const override;
    void didLoad() override;

    // ---- What the window, its view client and the view controller ask (CTStageViewSeam)
    host::UIView& uiView() override { return *this; }
    // The text control among the view's subviews that is first responder (a StageText's
    // field, the native editor's) gives the keyboard up.
    void endEditing(bool force) override;
    render::DisplayContextView* displayContextView() override;
    render::EAGLScreenHost* screenHost() override;

    // ---- Layout -----------------------------------------------------------------------
    void setFrame(host::CGRect frame);
    // The bounds alone; the layer keeps its layout.
    void setBounds(host::CGRect bounds) { UIView::setBounds(bounds); }
    void _sizeLayerToFit();
    host::CATransform3D _scaleTransform() const;
    host::CGPoint _scaleFactor() const;
    static bool isUsableScale(double scale);
    // Frames the host view for the key window, letterboxed to the full-screen source
    // rectangle's aspect in full screen, and has it lay itself out again.
    void updateFullScreenRect() override;
    // The frame `updateFullScreenRect` gives the host: `windowRect` is the key window's
    // bounds mapped through this view's transform, `windowSize` their size and `source`
    // the full-screen source rectangle when there is one.
    static host::CGRect fullScreenHostFrame(host::CGRect windowRect, host::CGSize windowSize,
                                            const Zunder::SRECT* source);
    // No display list scales the full screen on the GPU here.
    bool _usingGPUFullScreenScaling() const { return false; }

    // ---- Frame clock ------------------------------------------------------------------
    void _startAnimation(int mode);
    void _stopAnimation();
    void _restartAnimation(int mode);
    void _displayTimerDraw();
    bool hasFrameClock() const { return m_displayLink || m_animationTimer; }
    const std::shared_ptr<host::CADisplayLink>& displayLink() const { return m_displayLink; }
    const std::shared_ptr<host::NSTimer>& animationTimer() const { return m_animationTimer; }

    // ---- Responder chain --------------------------------------------------------------
    host::UIViewController* owningController() const override;
    int64_t orientation() override { return chained::orientation(self()); }
    void setOrientation(int64_t value) override { chained::setOrientation(self(), value); }
    bool autoOrients() override { return chained::autoOrients(self()); }
    void setAutoOrients(bool value) override { chained::setAutoOrients(self(), value); }
    int32_t aspectRatio() override { return chained::aspectRatio(self()); }
    void setAspectRatio(int32_t value) override { chained::setAspectRatio(self(), value); }
    bool isReorienting() override { return chained::isReorienting(self()); }
    int64_t pendingOrientation() override { return chained::pendingOrientation(self()); }
    void setFullScreen(bool value) override { chained::setFullScreen(self(), value); }

    // ---- Touches (CTStageViewTouches.cpp) ---------------------------------------------
    // The view UIView's own hit test finds. Besides, every stage web view among the
    // subviews hears whether the point falls inside it and, when it does, the point in
    // window coordinates as its tap point ((0, 0) otherwise); a point inside one, outside
    // the engine's soft keyboard and while the page's own keyboard is down, hides the
    // engine's keyboard, so a tap into a page closes the engine's text input.
    std::shared_ptr<host::UIView> hitTest_withEvent(host::CGPoint point, const host::UIEvent* event) override;
    void touchesBegan_withEvent(const host::UITouchSet& touches, const host::UIEvent* event) override;
    void touchesMoved_withEvent(const host::UITouchSet& touches, const host::UIEvent* event) override;
    void touchesEnded_withEvent(const host::UITouchSet& touches, const host::UIEvent* event) override;
    void touchesCancelled_withEvent(const host::UITouchSet& touches, const host::UIEvent* event) override;
    void mouseDown(const host::UITouch& touch);
    void mouseMove(const host::UITouch& touch);
    void mouseUp(const host::UITouch& touch);
    void doubleClick(const host::UITouch& touch);
    CTTouchInfo* _infoForTouch(const host::UITouch& touch) const;
    void _endInfoForTouch(const host::UITouch& touch);
    void _hoverTimerDidFire();
    host::CGPoint _moviePointForTouch(const host::UITouch& touch) const;
    // A view point as a stage point: screen scale, full-screen source mapping, then the
    // layer's scale; never NaN (as 0) and always within the float range.
    host::CGPoint _scaledPoint(host::CGPoint viewPoint) const;
    host::CGPoint convertPointToPlayerPoint(host::CGPoint devicePoint) const;

    const std::vector<std::unique_ptr<CTTouchInfo>>& touchInfo() const { return m_touchInfo; }
    CTTouchInfo* mouseTouchInfo() const { return m_mouseTouchInfo; }
    int64_t activeTouchCount() const { return m_activeTouchCount; }
    int64_t touchesEndedRecursionDepth() const { return m_touchesEndedRecursionDepth; }
    bool hoverPending() const { return m_hoverTimer != nullptr; }

    // ---- Gestures (CTStageViewGestures.cpp) -------------------------------------------
    // The kinds of gesture record the view hands to the player.
    enum class GestureKind { kZoom, kRotate, kPan, kSwipe, kTwoFingerTap };
    static constexpr float kTransformMotionThreshold = 20.0f;
    static constexpr double kSwipeMinimumTravel = 64.0;
    static constexpr double kSwipeMaximumDrift = 32.0;
    static constexpr double kTwoFingerTapWindow = 0.5;

    void _updateMultiTouchTransformGesture();
    void _endMultiTouchTransformGesture();
    void _checkForSwipeGesture();
    void _twoFingerTouchTimerDidFire();
    // The touch bookkeeping of the two-finger tap: after a begin call, and before and
    // after the loop of an end call.
    void gestureBookkeepingAfterBegin(size_t trackedTouches);
    void gestureBookkeepingBeforeEnd();
    void gestureBookkeepingAfterEnd();
    float _angleOfLineFormedByPoint(host::CGPoint p0, host::CGPoint p1) const;
    static double _radiansForDegrees(double degrees);

    int32_t currentTransformGesture() const { return m_currentTransformGesture; }
    bool twoFingerTapPending() const { return m_twoFingerTouchTimer != nullptr; }

protected:
    std::shared_ptr<host::CALayer> makeLayer() override;
    // The player entries the view reaches, one place each, so a test's view can record
    // the order of the calls.
    virtual void playerDisplayTick(CTPlayer& player);
    virtual void playerHandleMouse(CTPlayer& player, int32_t kind, double x, double y);
    virtual void playerHandleDoubleClick(CTPlayer& player, double x, double y);
    virtual void playerHandleTouch(CTPlayer& player, const coreplayer::TouchEventData& touch);
    virtual void playerHandleGesture(CTPlayer& player, GestureKind kind,
                                     coreplayer::GestureEventData& gesture);

private:
    CTResponder self() const { return {const_cast<CTStageView*>(this), nullptr}; }
    class DisplaySide;
    void releasePlayer();
    void sendMouse(const host::UITouch& touch, int32_t kind);
    void clearTouchInfo();
    void beganTouches(const host::UITouchSet& touches, const host::UIEvent* event);
    void movedTouches(const host::UITouchSet& touches);
    void endedTouches(const host::UITouchSet& touches);
    void deliverGesture(GestureKind kind, coreplayer::GestureEventData& gesture);
    // The stage point of a view point, each coordinate truncated before and after scaling.
    Zunder::SPOINT gesturePoint(host::CGPoint viewPoint) const;
    void scheduleTwoFingerTimer();
    void invalidateTwoFingerTimer();

    CTStageViewController* m_controller;
    CTPlayer* m_player = nullptr;
    CTTouchInfo* m_mouseTouchInfo = nullptr;
    host::CGSize m_contentSize;
    render::DisplayContext* m_displayContext = nullptr;
    std::unique_ptr<DisplaySide> m_displaySide;
    FrameSink m_frameSink;
    host::FrameWanted m_frameWanted;
    CTStageViewDelegate* m_delegate = nullptr;
    std::shared_ptr<host::NSTimer> m_hoverTimer;
    std::vector<std::unique_ptr<CTTouchInfo>> m_touchInfo;
    bool m_autoScalesContent = true;
    int32_t m_currentTransformGesture = 0;
    int64_t m_activeTouchCount = 0;
    std::recursive_mutex m_touchesSyncLock;
    int64_t m_touchesEndedRecursionDepth = -1;
    bool m_didRecurseTouchesEnded = false;
    bool m_couldBeSwipe = false;
    bool m_couldBeTwoFingerTapBegin = false;
    bool m_couldBeTwoFingerTapEnd = false;
    host::CGPoint m_twoFingerTap{0, 0};
    std::shared_ptr<host::NSTimer> m_twoFingerTouchTimer;
    CTGestureState m_gestureState;
    int64_t m_animationFrameInterval = kAnimationFrameInterval;
    std::shared_ptr<host::CADisplayLink> m_displayLink;
    std::shared_ptr<host::NSTimer> m_animationTimer;
    int64_t m_currentOrientation = 0;
};

}  // namespace ios
