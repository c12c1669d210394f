/*
 * Builds the controller's view through a replaceable factory and slides that view up so that a
 * given rectangle, such as a text field, comes into its visible part. A scroll request becomes an
 * offset, then a target transform in `m_pendingTransform`. At most one slide is started at a time:
 * a request made meanwhile only replaces the target, and the stop callback then animates to the
 * latest one.
 */
#include "ios/shell/view/CTStageViewController.h"

#include <algorithm>

#include "host/uikit/UIWindow.h"

namespace ios {

using host::CGAffineTransform;
using host::CGFloat;
using host::CGRect;
using host::UIView;

namespace {

// Constructed on first call, so a factory can be set even during static initialisation.
CTStageViewController::StageViewFactory& stageViewFactory() {
    static CTStageViewController::StageViewFactory factory;
    return factory;
}

}  // namespace

void CTStageViewController::setStageViewFactory(StageViewFactory factory) {
    stageViewFactory() = std::move(factory);
}

void CTStageViewController::loadView() {
    m_textFieldIsTransforming = false;
    m_pendingTransform = host::CGAffineTransformIdentity;
    m_stageWebViewScrolled = false;
    m_videoView.reset();
    const std::shared_ptr<host::UIWindow> key = host::UIWindow::keyWindow();
    const CGRect frame = key ? key->bounds() : host::CGRectZero;
    // With no factory set, a plain `UIView` takes the stage's place.
    const StageViewFactory& factory = stageViewFactory();
    setView(factory ? factory(frame, *this) : std::make_shared<UIView>(frame));
}

// The upper bound is applied before the lower one, so a view shorter than its visible
// part is never slid down.
CGFloat CTStageViewController::scrollOffsetFor(CGRect rect, CGRect viewRect, CGFloat boundsHeight) {
    const bool topAbove = rect.origin.y < viewRect.origin.y;
    const bool bottomBelow = rect.origin.y + rect.size.height > viewRect.origin.y + viewRect.size.height;
    if (!topAbove && !bottomBelow) return 0;
    // Puts the rectangle in the middle of the visible part. With a visible part at y 0, 300 high,
    // a rectangle at y 350, 40 high, gives 350 - 130 = 220; bounds 480 high cap that at 180.
    const CGFloat centring =
        (rect.origin.y - viewRect.origin.y) - (viewRect.size.height - rect.size.height) / 2;
    return std::max<CGFloat>(0, std::min(centring, boundsHeight - viewRect.size.height));
}

void CTStageViewController::scrollRectIntoView_viewRect(CGRect rect, CGRect viewRect) {
    if (m_stageWebViewScrolled) return;
    const std::shared_ptr<UIView>& stage = view();
    const CGFloat offset = scrollOffsetFor(rect, viewRect, stage->bounds().size.height);
    const CGAffineTransform current = stage->transform();
    // Taking `current.ty` off makes the offset absolute, so repeated requests don't add up: for an
    // unscaled, unrotated view at ty -50, offset 180 gives -180, not -230.
    m_pendingTransform = host::CGAffineTransformTranslate(current, 0, -current.ty - offset);
    if (!m_textFieldIsTransforming) animateTransform(m_pendingTransform);
}

void CTStageViewController::animateTransform(const CGAffineTransform& transform) {
    const std::shared_ptr<UIView>& stage = view();
    // This also ends the chain of animations: once the view has the pending transform, the stop
    // callback starts no other.
    if (host::CGAffineTransformEqualToTransform(transform, stage->transform())) return;
    m_textFieldIsTransforming = true;
    UIView::beginAnimations_context(kScrollAnimationName, nullptr);
    // Weak, so a running animation doesn't keep the controller alive.
    std::weak_ptr<CTStageViewController> self =
        std::static_pointer_cast<CTStageViewController>(shared_from_this());
    UIView::setAnimationDelegate(self);
    UIView::setAnimationDidStopSelector([self](const std::string& animationId, bool finished, void* context) {
        if (auto controller = self.lock())
            controller->textFieldTransformationDidStop_finished_context(animationId, finished, context);
    });
    UIView::setAnimationDuration(kScrollAnimationDuration);
    UIView::setAnimationCurve(host::UIViewAnimationCurveEaseInOut);
    stage->setTransform(transform);
    if (std::shared_ptr<UIView> video = m_videoView.lock()) video->setTransform(transform);
    UIView::commitAnimations();
}

void CTStageViewController::textFieldTransformationDidStop_finished_context(
    const std::string& /*animationId*/, bool /*finished*/, void* /*context*/) {
    m_textFieldIsTransforming = false;
    animateTransform(m_pendingTransform);
}

}  // namespace ios
