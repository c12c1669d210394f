#include "host/uikit/UIPopoverController.h"

#include "host/uikit/UIImagePickerController.h"

namespace host {

namespace {

std::weak_ptr<UIPopoverController>& shownPopover() {
    static std::weak_ptr<UIPopoverController> popover;
    return popover;
}

}  // namespace

void UIPopoverController::presentPopoverFromRect_inView_permittedArrowDirections_animated(
    CGRect rect, std::shared_ptr<UIView> view, uint64_t arrowDirections, bool /*animated*/) {
    m_fromRect = rect;
    m_inView = std::move(view);
    m_arrowDirections = arrowDirections;
    m_visible = true;
    shownPopover() = shared_from_this();
    if (auto picker = std::dynamic_pointer_cast<UIImagePickerController>(m_content))
        UIImagePickerController::setVisiblePicker(picker);
}

void UIPopoverController::dismissPopoverAnimated(bool /*animated*/) {
    m_visible = false;
    if (shownPopover().lock().get() == this) shownPopover().reset();
}

std::shared_ptr<UIPopoverController> UIPopoverController::visiblePopover() {
    return shownPopover().lock();
}

void UIPopoverController::userTappedOutside() {
    if (!m_visible) return;
    std::shared_ptr<UIPopoverController> self = shared_from_this();
    dismissPopoverAnimated(true);
    if (auto picker = std::dynamic_pointer_cast<UIImagePickerController>(m_content))
        if (UIImagePickerController::visiblePicker() == picker)
            UIImagePickerController::setVisiblePicker(nullptr);
    if (std::shared_ptr<UIPopoverControllerDelegate> told = delegate())
        told->popoverControllerDidDismissPopover(*this);
}

}  // namespace host
