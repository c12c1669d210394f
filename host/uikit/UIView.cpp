#include "host/uikit/UIView.h"

#include <algorithm>

#include "host/foundation/RunLoop.h"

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

struct AnimationState {
    std::vector<AnimationBlock> open;
    std::vector<std::string> committed;
};

AnimationState& animationState() {
    thread_local AnimationState state;
    return state;
}

AnimationBlock* innermostBlock() {
    auto& open = animationState().open;
    return open.empty() ? nullptr : &open.back();
}

}  // namespace

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    if (!view || view.get() == this) return;
    view->removeFromSuperview();
    view->m_superview = this;
    m_subviews.push_back(view);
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
    AnimationBlock block = std::move(state.open.back());
    state.open.pop_back();
    state.committed.push_back(block.animationId);
    if (!block.didStop) return;
    RunLoop::current()->addTimer(std::make_shared<RunLoopTimer>(
        RunLoop::now() + std::max(block.duration, 0.0), 0, [block](RunLoopTimer&) {
            if (block.delegate.lock()) block.didStop(block.animationId, true, block.context);
        }));
}

const std::vector<std::string>& UIView::committedAnimations() {
    return animationState().committed;
}

}  // namespace host
