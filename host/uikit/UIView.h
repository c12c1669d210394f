#pragma once
// A view as far as the shell's controllers use it: its frame and bounds, its transform,
// its place among its superview's subviews, whether it is hidden, its layer, the
// touches it is told of, and the block-style animations.
//
// Geometry is stored as set: the frame and the bounds are two fields here (no layout
// ties them), and the transform is kept beside them. A view owns its subviews; a
// subview knows its superview without owning it. A point of the superview maps into
// the view about the centres: the frame's centre in the superview is the bounds'
// centre in the view, and the transform applies about it.
//
// The layer is made on the first ask by `makeLayer` (a subclass answers the layer
// class it draws into), so it exists only for views that use one. Its geometry is its
// own: the view does not copy its frame or bounds into it. The content scale factor is
// the layer's contents scale.
//
// Touches: a view is told of the touches that began in it (`hitTest_withEvent`: the
// deepest visible, interactive subview containing the point, the last added first);
// a view that does not handle a phase passes it to its superview.
//
// Animations: `beginAnimations_context` opens a block on the calling thread and
// `commitAnimations` closes it. Properties set inside a block take their new values at
// once, as they do outside one; what the block adds is its end: one duration after the
// commit, on the committing thread's run loop and its clock (so virtual time in tests),
// the block's did-stop callback runs with its name, "finished" and its context, when
// its delegate still exists. Blocks nest; each one ends on its own. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/coregraphics/CGAffineTransform.h"
#include "host/coregraphics/CGGeometry.h"
#include "host/uikit/UITouch.h"

namespace host {

class CALayer;

enum UIViewAnimationCurve : int64_t {
    UIViewAnimationCurveEaseInOut = 0,
    UIViewAnimationCurveEaseIn = 1,
    UIViewAnimationCurveEaseOut = 2,
    UIViewAnimationCurveLinear = 3,
};

class UIView : public std::enable_shared_from_this<UIView> {
public:
    using AnimationDidStop =
        std::function<void(const std::string& animationId, bool finished, void* context)>;

    explicit UIView(CGRect frame = CGRectZero) : m_frame(frame), m_bounds{{0, 0}, frame.size} {}
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    CGRect frame() const { return m_frame; }
    void setFrame(CGRect frame) { m_frame = frame; }
    CGRect bounds() const { return m_bounds; }
    void setBounds(CGRect bounds) { m_bounds = bounds; }
    CGAffineTransform transform() const { return m_transform; }
    void setTransform(const CGAffineTransform& transform) { m_transform = transform; }

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    // Recorded only: every touch that begins in a view reaches it.
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }

    const std::shared_ptr<CALayer>& layer();
    double contentScaleFactor();
    void setContentScaleFactor(double scale);

    // A point of the superview (of the window, for the root view) in this view.
    CGPoint convertPointFromSuperview(CGPoint point) const;
    // A point of the window at the root of this view's superviews, in this view.
    CGPoint convertPointFromWindow(CGPoint point) const;
    // A point of this view in that window: the inverse of `convertPointFromWindow`.
    CGPoint convertPointToWindow(CGPoint point) const;
    // A rectangle of that window in this view: the box of its two corners' images.
    CGRect convertRectFromWindow(CGRect rect) const;
    virtual bool pointInside_withEvent(CGPoint point, const UIEvent* event) const;
    // `point` in this view's coordinates; null when neither the view nor a subview takes it.
    virtual std::shared_ptr<UIView> hitTest_withEvent(CGPoint point, const UIEvent* event);

    virtual void touchesBegan_withEvent(const UITouchSet& touches, const UIEvent* event);
    virtual void touchesMoved_withEvent(const UITouchSet& touches, const UIEvent* event);
    virtual void touchesEnded_withEvent(const UITouchSet& touches, const UIEvent* event);
    virtual void touchesCancelled_withEvent(const UITouchSet& touches, const UIEvent* event);

    UIView* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return m_subviews; }
    void addSubview(const std::shared_ptr<UIView>& view);
    // Index 0 is the back; an index past the end adds at the front.
    void insertSubview_atIndex(const std::shared_ptr<UIView>& view, size_t index);
    void removeFromSuperview();

    static void beginAnimations_context(const std::string& animationId, void* context);
    // The delegate is held weakly: the did-stop callback runs only while it exists.
    static void setAnimationDelegate(std::weak_ptr<void> delegate);
    static void setAnimationDidStopSelector(AnimationDidStop didStop);
    static void setAnimationDuration(double seconds);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void commitAnimations();
    // The blocks committed on this thread, in order (their names), for tests to read.
    static const std::vector<std::string>& committedAnimations();

protected:
    virtual std::shared_ptr<CALayer> makeLayer();

private:
    CGRect m_frame;
    CGRect m_bounds;
    CGAffineTransform m_transform = CGAffineTransformIdentity;
    std::shared_ptr<CALayer> m_layer;
    bool m_hidden = false;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
    UIView* m_superview = nullptr;
    std::vector<std::shared_ptr<UIView>> m_subviews;
};

}  // namespace host
