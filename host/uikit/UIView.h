#pragma once
// A view as far as the shell's controllers use it: its frame and bounds, its transform,
// its place among its superview's subviews, and the block-style animations.
//
// Geometry is stored as set: the frame and the bounds are two fields here (no layout
// ties them), and the transform is kept beside them. A view owns its subviews; a
// subview knows its superview without owning it.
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

namespace host {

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
    virtual ~UIView() = default;
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    CGRect frame() const { return m_frame; }
    void setFrame(CGRect frame) { m_frame = frame; }
    CGRect bounds() const { return m_bounds; }
    void setBounds(CGRect bounds) { m_bounds = bounds; }
    CGAffineTransform transform() const { return m_transform; }
    void setTransform(const CGAffineTransform& transform) { m_transform = transform; }

    UIView* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return m_subviews; }
    void addSubview(const std::shared_ptr<UIView>& view);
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

private:
    CGRect m_frame;
    CGRect m_bounds;
    CGAffineTransform m_transform = CGAffineTransformIdentity;
    UIView* m_superview = nullptr;
    std::vector<std::shared_ptr<UIView>> m_subviews;
};

}  // namespace host
