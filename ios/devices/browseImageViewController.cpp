/*
 * Runs one pick from the photo library and passes its outcome to a media operation. Loading the
 * view builds the picker, and a popover on tablets, then schedules their presentation for a later
 * run loop turn. The outcome handlers close the picker, post a result and end in one common step
 * that drops the operation pointer. That pointer doubles as the state: once it is null, later
 * callbacks may still tidy the screen but report nothing.
 */
#include "ios/devices/browseImageViewController.h"

#include <cstdlib>
#include <utility>

#include "api/media/MediaManagerOperation.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIView.h"
#include "host/uikit/UIWindow.h"
#include "ios/devices/ImageOrientation.h"
#include "ios/devices/MediaBuffer.h"
#include "player/core/CorePlayer.h"

namespace ios {

namespace {

// Content above this version level gets its picked pictures upright.
constexpr int32_t kLastUnorientedVersionLevel = 55;

// The controller's full-window view: a tap on it goes to the controller.
class BrowseImageView final : public host::UIView {
public:
    // The controller owns this view, so the view refers back weakly; a strong reference would keep
    // both alive forever.
    BrowseImageView(host::CGRect frame, std::weak_ptr<browseImageViewController> controller)
        : UIView(frame), m_controller(std::move(controller)) {}
    void touchesBegan_withEvent(const host::UITouchSet& touches, const host::UIEvent* event) override {
        if (std::shared_ptr<browseImageViewController> controller = m_controller.lock())
            controller->touchesBegan_withEvent(touches, event);
    }

private:
    std::weak_ptr<browseImageViewController> m_controller;
};

}  // namespace

// The constructor is private, which rules out make_shared. The controller has to be owned by a
// shared pointer because viewDidLoad calls shared_from_this.
std::shared_ptr<browseImageViewController> browseImageViewController::initWithMediaManagerOperation(
    coreplayer::MediaManagerOperation* operation) {
    std::shared_ptr<browseImageViewController> made(new browseImageViewController());
    made->m_operation = operation;
    if (operation) operation->setBusy(true);
    return made;
}

// Matters only when no outcome was reported; after finishReporting the pointer is already null.
browseImageViewController::~browseImageViewController() {
    if (coreplayer::MediaManagerOperation* had = std::exchange(m_operation, nullptr)) had->setBusy(false);
}

// Parsing stops at the first character that does not fit, so "14.2.1" gives 14.2, and text without
// a leading number gives 0.
double browseImageViewController::systemVersionNumber() {
    return std::strtod(host::UIDevice::currentDevice().systemVersion().c_str(), nullptr);
}

bool browseImageViewController::isTablet() {
    return host::UIDevice::currentDevice().userInterfaceIdiom() == 1;
}

void browseImageViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow();
    const host::CGRect bounds = window ? window->bounds() : host::CGRect{};
    setView(std::make_shared<BrowseImageView>(
        bounds, std::static_pointer_cast<browseImageViewController>(shared_from_this())));
    auto picker = std::make_shared<host::UIImagePickerController>();
    picker->setSourceType(host::UIImagePickerController::kPhotoLibrary);
    picker->setMediaTypes({host::kUTTypeImage});
    auto self = std::static_pointer_cast<browseImageViewController>(shared_from_this());
    picker->setDelegate(self);
    setImagePicker(picker);
    if (isTablet()) {
        auto popover = std::make_shared<host::UIPopoverController>(picker);
        popover->setDelegate(self);
        // Touches on a passthrough view reach that view while the popover is open, which is how a
        // tap outside the popover arrives at touchesBegan_withEvent.
        popover->setPassthroughViews({view()});
        setPopover(popover);
    }
    // A zero delay still waits for the run loop, so the view is fully set up before presenting.
    // The weak pointer lets a controller dropped in the meantime go, and the block then does
    // nothing.
    std::weak_ptr<browseImageViewController> weak = self;
    host::performSelector_withObject_afterDelay(
        [weak] {
            if (std::shared_ptr<browseImageViewController> controller = weak.lock())
                controller->loadImagePicker();
        },
        0);
}

void browseImageViewController::loadImagePicker() {
    host::UIApplication& application = host::UIApplication::sharedApplication();
    // Read before the picker is shown, since restoreStatusBar relies on the state from before it.
    m_isFullScreenBeforeImagePicker = application.isStatusBarHidden();
    std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow();
    // The view has to be in a window before anything is presented from it; one that already has a
    // parent is left in place.
    if (!view()->superview() && window) window->addSubview(view());
    if (isTablet()) {
        if (!m_popover) return;
        // The stage's root view controller hosts the popover.
        std::shared_ptr<host::UIView> host =
            window && window->rootViewController() ? window->rootViewController()->view() : view();
        m_popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(
            m_originRect, host, host::UIPopoverArrowDirectionAny, false);
        // The last subview is the frontmost one, and it is looked up after presenting, so a view
        // that presenting added to the window counts too.
        if (systemVersionNumber() >= 8.0 && window && !window->subviews().empty())
            window->subviews().back()->setHidden(true);
        // Width and height start at 0, so both have to be set along with the customized flag.
        if (m_isPopoverCustomized) m_popover->setPopoverContentSize({m_popoverWidth, m_popoverHeight});
    } else if (m_imagePicker) {
        presentViewController_animated_completion(m_imagePicker, true, nullptr);
    }
}

// Acts only when the bar was hidden before the picker opened, and clears the flag so that repeated
// dismissals hide it once.
void browseImageViewController::restoreStatusBar() {
    if (!m_isFullScreenBeforeImagePicker) return;
    host::UIApplication::sharedApplication().setStatusBarHidden_withAnimation(true, 0);
    m_isFullScreenBeforeImagePicker = false;
}

// On tablets the cleanup is finished on return. On phones it runs in the dismissal's completion,
// so the picker may still be held when this returns. Calling it again is harmless on tablets, as
// the popover is gone by then.
void browseImageViewController::dismissViewControllers() {
    if (isTablet()) {
        if (m_popover) {
            m_popover->dismissPopoverAnimated(false);
            setPopover(nullptr);
        }
        setImagePicker(nullptr);
        view()->removeFromSuperview();
        restoreStatusBar();
        return;
    }
    std::weak_ptr<browseImageViewController> weak =
        std::static_pointer_cast<browseImageViewController>(shared_from_this());
    // The picker is kept until its dismissal has completed; if the controller is gone by then, the
    // cleanup is skipped.
    dismissViewControllerAnimated_completion(false, [weak] {
        std::shared_ptr<browseImageViewController> controller = weak.lock();
        if (!controller) return;
        controller->setImagePicker(nullptr);
        controller->view()->removeFromSuperview();
        controller->restoreStatusBar();
    });
}

// Has to come after the result is posted, because it drops the operation pointer. An idle
// operation may be deleted, so it is not touched after setBusy(false).
void browseImageViewController::finishReporting() {
    coreplayer::setBrowseInProgress(false);
    if (coreplayer::MediaManagerOperation* had = std::exchange(m_operation, nullptr)) had->setBusy(false);
}

// The null check is what keeps a second outcome from being posted. A cancel is posted as false
// with error 0.
void browseImageViewController::sendCancelEventBack() {
    if (!m_operation) return;
    m_operation->postBrowseResult(false, 0);
    finishReporting();
}

// Does the same closing and release as a normal outcome, but posts nothing.
void browseImageViewController::abandon() {
    if (!m_operation) return;
    dismissViewControllers();
    finishReporting();
}

void browseImageViewController::imagePickerController_didFinishPickingMediaWithInfo(
    host::UIImagePickerController& /*picker*/, const host::UIImagePickerInfo& info) {
    if (!m_operation) return;
    // This copy holds its own reference, so the image survives the release of the picker during
    // dismissal.
    std::shared_ptr<host::UIImage> image = info.originalImage;
    // Level 55 keeps the picture as stored and 56 gets it redrawn. When redrawing yields nothing,
    // the original image is used.
    if (image && m_operation->owner().swfVersionLevel > kLastUnorientedVersionLevel)
        if (std::shared_ptr<host::UIImage> upright = orientImage(*image)) image = std::move(upright);
    dismissViewControllers();
    if (image) {
        auto source = std::make_unique<ImageMediaSource>();
        source->fill(std::move(image));
        m_operation->postImageResult(std::move(source), "image");
    } else {
        // A pick without an image counts as a cancel, so the operation still gets its one answer.
        m_operation->postBrowseResult(false, 0);
    }
    finishReporting();
}

// The screen is tidied even if an outcome was already reported; only the report itself depends on
// the operation.
void browseImageViewController::imagePickerControllerDidCancel(host::UIImagePickerController& /*picker*/) {
    dismissViewControllers();
    sendCancelEventBack();
}

void browseImageViewController::popoverControllerDidDismissPopover(host::UIPopoverController& /*popover*/) {
    dismissViewControllers();
    sendCancelEventBack();
}

// Only tablets treat a tap on the view as a cancel; on phones it is ignored and the picker's own
// cancel is used.
void browseImageViewController::touchesBegan_withEvent(const host::UITouchSet& /*touches*/,
                                                       const host::UIEvent* /*event*/) {
    if (!isTablet()) return;
    dismissViewControllers();
    sendCancelEventBack();
}

}  // namespace ios
