#pragma once
// A popover: a content view controller shown in a floating frame that points at a
// rectangle of a view, as tablets show pickers. It records how it was presented (the
// rectangle, the view, the arrow directions) and its content size, so tests read what
// was asked of it. The popover presented last is the process's `visiblePopover`; a
// test taps outside it with `userTappedOutside`, which dismisses it and tells the
// delegate, as the system does (a dismissal asked by code tells nobody). Presenting a
// popover whose content is an image picker makes that picker the visible one. Main
// thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/coregraphics/CGGeometry.h"
#include "host/uikit/UIView.h"
#include "host/uikit/UIViewController.h"

namespace host {

class UIPopoverController;

class UIPopoverControllerDelegate {
public:
    virtual ~UIPopoverControllerDelegate() = default;
    virtual void popoverControllerDidDismissPopover(UIPopoverController& popover) = 0;
};

inline constexpr uint64_t UIPopoverArrowDirectionAny = 15;

class UIPopoverController : public std::enable_shared_from_this<UIPopoverController> {
public:
    explicit UIPopoverController(std::shared_ptr<UIViewController> content) : m_content(std::move(content)) {}

    const std::shared_ptr<UIViewController>& contentViewController() const { return m_content; }
    std::shared_ptr<UIPopoverControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UIPopoverControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    const std::vector<std::shared_ptr<UIView>>& passthroughViews() const { return m_passthroughViews; }
    void setPassthroughViews(std::vector<std::shared_ptr<UIView>> views) {
        m_passthroughViews = std::move(views);
    }

    void presentPopoverFromRect_inView_permittedArrowDirections_animated(CGRect rect,
                                                                         std::shared_ptr<UIView> view,
                                                                         uint64_t arrowDirections,
                                                                         bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return m_visible; }
    CGSize popoverContentSize() const { return m_contentSize; }
    void setPopoverContentSize(CGSize size) { m_contentSize = size; }

    // How it was last presented.
    CGRect presentedFromRect() const { return m_fromRect; }
    const std::shared_ptr<UIView>& presentedInView() const { return m_inView; }
    uint64_t permittedArrowDirections() const { return m_arrowDirections; }

    static std::shared_ptr<UIPopoverController> visiblePopover();

    // ----- the user
    void userTappedOutside();

private:
    std::shared_ptr<UIViewController> m_content;
    std::weak_ptr<UIPopoverControllerDelegate> m_delegate;
    std::vector<std::shared_ptr<UIView>> m_passthroughViews;
    bool m_visible = false;
    CGSize m_contentSize{320, 480};
    CGRect m_fromRect{};
    std::shared_ptr<UIView> m_inView;
    uint64_t m_arrowDirections = 0;
};

}  // namespace host
