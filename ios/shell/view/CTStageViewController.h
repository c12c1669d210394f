#pragma once
// The root view controller: its view is the stage view, which it slides up so that a
// focused text field or web view stays visible above the keyboard.
//
// A slide is a transform of the view that moves it `offset` points up. The controller
// is idle or transforming: while one slide animates, further requests only replace the
// pending transform, and when the animation stops the controller animates to the pending
// one, so the last request made during an animation is the one applied after it. An
// animation starts only when the wanted transform differs from the view's.
//
// The stage view is made by the stage view factory; until the shell points it at the
// stage view, the factory makes a plain view.

#include <functional>
#include <memory>

#include "host/coregraphics/CGAffineTransform.h"
#include "host/coregraphics/CGGeometry.h"
#include "host/uikit/UIView.h"
#include "host/uikit/UIViewController.h"

namespace ios {

class CTStageViewController : public host::UIViewController {
public:
    static constexpr const char* kScrollAnimationName = "Scroll rect into view";
    static constexpr double kScrollAnimationDuration = 0.25;

    // Makes the stage view with the key window's bounds for its controller.
    using StageViewFactory =
        std::function<std::shared_ptr<host::UIView>(host::CGRect frame, CTStageViewController& controller)>;
    // Null restores the plain view.
    static void setStageViewFactory(StageViewFactory factory);

    void loadView() override;

    // Slides the view so that `rect` shows inside `viewRect`, the visible part of the
    // view; both in view coordinates. Ignored while a web view has scrolled itself.
    void scrollRectIntoView_viewRect(host::CGRect rect, host::CGRect viewRect);
    // The slide's distance up: 0 when the rectangle lies inside the visible one, else
    // the distance that centres it, within 0 and the bounds height minus the visible
    // height.
    static host::CGFloat scrollOffsetFor(host::CGRect rect, host::CGRect viewRect,
                                         host::CGFloat boundsHeight);

    bool isTextFieldTransforming() const { return m_textFieldIsTransforming; }
    host::CGAffineTransform pendingTransform() const { return m_pendingTransform; }
    void setPendingTransform(const host::CGAffineTransform& transform) { m_pendingTransform = transform; }
    bool stageWebViewScrolled() const { return m_stageWebViewScrolled; }
    void setStageWebViewScrolled(bool scrolled) { m_stageWebViewScrolled = scrolled; }
    // Not owned: the video view moves with the stage while it exists.
    std::shared_ptr<host::UIView> videoView() const { return m_videoView.lock(); }
    void setVideoView(const std::shared_ptr<host::UIView>& view) { m_videoView = view; }

private:
    void animateTransform(const host::CGAffineTransform& transform);
    void textFieldTransformationDidStop_finished_context(const std::string& animationId, bool finished,
                                                         void* context);

    bool m_textFieldIsTransforming = false;
    host::CGAffineTransform m_pendingTransform = host::CGAffineTransformIdentity;
    bool m_stageWebViewScrolled = false;
    std::weak_ptr<host::UIView> m_videoView;
};

}  // namespace ios
