/*
 * Keeps a tree of views and walks it both ways: hit testing goes down into the subviews, while
 * window conversions and unhandled touches climb the superview pointers. Adding a view first
 * detaches it from its old superview, so the owning list and the raw back pointer stay in
 * agreement. Animation blocks live apart from the tree, on a stack per thread whose top the static
 * setters edit and whose commit schedules the did-stop callback.
 */
#include "host/uikit/UIView.h"

#include <algorithm>

#include "host/foundation/RunLoop.h"
#include "host/quartzcore/CALayer.h"

namespace host {

namespace {

// One open animation block.
struct AnimationBlock {
    std::string animationId;
    void* context = nullptr;
    std::weak_ptr<void> delegate;
    UIView::AnimationDidStop didStop;
    double duration = 0.2;
    UIViewAnimationCurve curve = UIViewAnimationCurveEaseInOut;
};

// `open` is a stack with the innermost block last. `committed` gains a name at each commit, so a
// nested block's name comes before that of the block around it.
struct AnimationState {
    std::vector<AnimationBlock> open;
    std::vector<std::string> committed;
};

AnimationState& animationState() {
    // One state per thread, so a block can be edited and committed only on the thread that opened
    // it.
    thread_local AnimationState state;
    return state;
}

// Null outside a block, where the setters then do nothing.
AnimationBlock* innermostBlock() {
    auto& open = animationState().open;
    return open.empty() ? nullptr : &open.back();
}

}  // namespace

// Subviews that outlive their superview (others hold them) are left without one.
UIView::~UIView() {
    // The back pointer is raw and would dangle in a view that lives on.
    for (const std::shared_ptr<UIView>& view : m_subviews)
        if (view->m_superview == this) view->m_superview = nullptr;
}

std::shared_ptr<CALayer> UIView::makeLayer() {
    return std::make_shared<CALayer>();
}

const std::shared_ptr<CALayer>& UIView::layer() {
    if (!m_layer) m_layer = makeLayer();
    return m_layer;
}

// Reading the scale makes the layer if there is none yet.
double UIView::contentScaleFactor() {
    return layer()->contentsScale();
}

void UIView::setContentScaleFactor(double scale) {
    layer()->setContentsScale(scale);
}

// The superview's point is taken relative to the frame's centre, undone through the
// transform, and placed about the bounds' centre.
CGPoint UIView::convertPointFromSuperview(CGPoint point) const {
    // Take a 40 by 20 frame at (100, 50), so centred on (120, 60), with bounds of that size at the
    // origin. Point (130, 65) is (10, 5) from the centre; undoing a scale of 2 gives (5, 2.5), and
    // adding half the bounds gives (25, 12.5).
    const CGPoint fromCentre{point.x - (m_frame.origin.x + m_frame.size.width / 2),
                             point.y - (m_frame.origin.y + m_frame.size.height / 2)};
    const CGPoint local = CGPointApplyAffineTransform(fromCentre, CGAffineTransformInvert(m_transform));
    return {local.x + m_bounds.origin.x + m_bounds.size.width / 2,
            local.y + m_bounds.origin.y + m_bounds.size.height / 2};
}

// The root of the superviews is the window, whose coordinates are the window's.
CGPoint UIView::convertPointFromWindow(CGPoint point) const {
    if (!m_superview) return point;
    // The superview converts first, because this view's own step needs a point in the superview's
    // coordinates.
    return convertPointFromSuperview(m_superview->convertPointFromWindow(point));
}

// About the centres again: the bounds' centre in the view is the frame's centre in the
// superview, with the transform applied between.
CGPoint UIView::convertPointToWindow(CGPoint point) const {
    if (!m_superview) return point;
    const CGPoint fromCentre{point.x - (m_bounds.origin.x + m_bounds.size.width / 2),
                             point.y - (m_bounds.origin.y + m_bounds.size.height / 2)};
    const CGPoint moved = CGPointApplyAffineTransform(fromCentre, m_transform);
    return m_superview->convertPointToWindow({moved.x + m_frame.origin.x + m_frame.size.width / 2,
                                              moved.y + m_frame.origin.y + m_frame.size.height / 2});
}

CGRect UIView::convertRectFromWindow(CGRect rect) const {
    const CGPoint a = convertPointFromWindow(rect.origin);
    const CGPoint b =
        convertPointFromWindow({rect.origin.x + rect.size.width, rect.origin.y + rect.size.height});
    // A flip or a half turn swaps the corners; taking the smaller and larger values keeps the
    // width and height from going negative.
    const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {{x, y}, {std::max(a.x, b.x) - x, std::max(a.y, b.y) - y}};
}

bool UIView::pointInside_withEvent(CGPoint point, const UIEvent* /*event*/) const {
    // The left and top edges are inside, the right and bottom ones outside, so a point on the line
    // between two adjoining views belongs to one of them. An empty size contains nothing.
    return point.x >= m_bounds.origin.x && point.y >= m_bounds.origin.y &&
           point.x < m_bounds.origin.x + m_bounds.size.width &&
           point.y < m_bounds.origin.y + m_bounds.size.height;
}

std::shared_ptr<UIView> UIView::hitTest_withEvent(CGPoint point, const UIEvent* event) {
    // A refusal here covers the whole subtree: subviews are not asked, even where they reach
    // beyond these bounds.
    if (m_hidden || !m_userInteractionEnabled || !pointInside_withEvent(point, event)) return nullptr;
    for (auto subview = m_subviews.rbegin(); subview != m_subviews.rend(); ++subview)
        if (auto hit = (*subview)->hitTest_withEvent((*subview)->convertPointFromSuperview(point), event))
            return hit;
    // The view must be owned by a shared_ptr, or shared_from_this throws.
    return shared_from_this();
}

// The set climbs unchanged, so each touch still names the view it began in; a view without a
// superview drops it. The other three phases do the same.
void UIView::touchesBegan_withEvent(const UITouchSet& touches, const UIEvent* event) {
    if (m_superview) m_superview->touchesBegan_withEvent(touches, event);
}

void UIView::touchesMoved_withEvent(const UITouchSet& touches, const UIEvent* event) {
    if (m_superview) m_superview->touchesMoved_withEvent(touches, event);
}

void UIView::touchesEnded_withEvent(const UITouchSet& touches, const UIEvent* event) {
    if (m_superview) m_superview->touchesEnded_withEvent(touches, event);
}

void UIView::touchesCancelled_withEvent(const UITouchSet& touches, const UIEvent* event) {
    if (m_superview) m_superview->touchesCancelled_withEvent(touches, event);
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    if (!view || view.get() == this) return;
    // This also runs when the view is already a subview here, so adding it again moves it to the
    // front instead of listing it twice.
    view->removeFromSuperview();
    view->m_superview = this;
    m_subviews.push_back(view);
}

void UIView::insertSubview_atIndex(const std::shared_ptr<UIView>& view, size_t index) {
    if (!view || view.get() == this) return;
    view->removeFromSuperview();
    view->m_superview = this;
    // The index counts the siblings after the removal: with A, B, C, inserting A at 2 gives B, C,
    // A.
    m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
}

// The superview's reference may be the last one: the view stays alive until it has left.
void UIView::removeFromSuperview() {
    if (!m_superview) return;
    std::shared_ptr<UIView> self = shared_from_this();
    auto& siblings = m_superview->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    m_superview = nullptr;
}

void UIView::beginAnimations_context(const std::string& animationId, void* context) {
    AnimationBlock block;
    block.animationId = animationId;
    block.context = context;
    animationState().open.push_back(std::move(block));
}

void UIView::setAnimationDelegate(std::weak_ptr<void> delegate) {
    if (AnimationBlock* block = innermostBlock()) block->delegate = std::move(delegate);
}

void UIView::setAnimationDidStopSelector(AnimationDidStop didStop) {
    if (AnimationBlock* block = innermostBlock()) block->didStop = std::move(didStop);
}

void UIView::setAnimationDuration(double seconds) {
    if (AnimationBlock* block = innermostBlock()) block->duration = seconds;
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    if (AnimationBlock* block = innermostBlock()) block->curve = curve;
}

void UIView::commitAnimations() {
    AnimationState& state = animationState();
    if (state.open.empty()) return;
    // The block leaves the stack here, so the one around it becomes the innermost again.
    AnimationBlock block = std::move(state.open.back());
    state.open.pop_back();
    state.committed.push_back(block.animationId);
    // Without a callback no timer is needed; the name has been recorded all the same.
    if (!block.didStop) return;
    // The timer keeps its own copy of the block. The context is a bare pointer that is only passed
    // along, so its owner must keep it valid until then. A negative duration counts as zero.
    RunLoop::current()->addTimer(std::make_shared<RunLoopTimer>(
        RunLoop::now() + std::max(block.duration, 0.0), 0, [block](RunLoopTimer&) {
            // A delegate that was never set locks to null just like one that is gone, so a
            // callback without a delegate does not run.
            if (block.delegate.lock()) block.didStop(block.animationId, true, block.context);
        }));
}

const std::vector<std::string>& UIView::committedAnimations() {
    return animationState().committed;
}

}  // namespace host
