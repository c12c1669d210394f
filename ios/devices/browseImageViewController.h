#pragma once
// The picker controller of a camera-roll browse: a full-window view over the stage that
// shows the system picture picker for the photo library, full screen on phones and in
// a popover on tablets, sized and pointed as the script's browse options say. It tells
// its operation exactly one outcome: the picked picture (turned upright for content
// above version level 55) as an image media source, or a cancel (the picker's cancel,
// a dismissed popover, or a tap on its own view on tablets). Reporting clears the
// process's browse flag, lets the operation go idle and forgets it; a later outcome of
// the same controller does nothing. The status bar hidden when the picker opened is
// hidden again when it goes. Main thread only.

#include <memory>

#include "host/coregraphics/CGGeometry.h"
#include "host/uikit/UIImagePickerController.h"
#include "host/uikit/UIPopoverController.h"
#include "host/uikit/UIViewController.h"

namespace coreplayer {
class MediaManagerOperation;
}

namespace ios {

class browseImageViewController final : public host::UIViewController,
                                        public host::UIImagePickerControllerDelegate,
                                        public host::UIPopoverControllerDelegate {
public:
    // Keeps the operation busy until the controller has reported or goes.
    static std::shared_ptr<browseImageViewController> initWithMediaManagerOperation(
        coreplayer::MediaManagerOperation* operation);
    ~browseImageViewController() override;

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(int64_t /*orientation*/) override { return true; }

    void loadImagePicker();
    void dismissViewControllers();
    void sendCancelEventBack();
    // The operation's player goes: the picker closes and nothing is reported.
    void abandon();
    // The tap on the controller's view, which its view hands on.
    void touchesBegan_withEvent(const host::UITouchSet& touches, const host::UIEvent* event);

    void imagePickerController_didFinishPickingMediaWithInfo(host::UIImagePickerController& picker,
                                                             const host::UIImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(host::UIImagePickerController& picker) override;
    void popoverControllerDidDismissPopover(host::UIPopoverController& popover) override;

    // ----- properties
    const std::shared_ptr<host::UIImagePickerController>& imagePicker() const { return m_imagePicker; }
    void setImagePicker(std::shared_ptr<host::UIImagePickerController> picker) {
        m_imagePicker = std::move(picker);
    }
    const std::shared_ptr<host::UIPopoverController>& popover() const { return m_popover; }
    void setPopover(std::shared_ptr<host::UIPopoverController> popover) { m_popover = std::move(popover); }
    bool isPopoverCustomized() const { return m_isPopoverCustomized; }
    void setIsPopoverCustomized(bool value) { m_isPopoverCustomized = value; }
    double popoverWidth() const { return m_popoverWidth; }
    void setPopoverWidth(double value) { m_popoverWidth = value; }
    double popoverHeight() const { return m_popoverHeight; }
    void setPopoverHeight(double value) { m_popoverHeight = value; }
    host::CGRect originRect() const { return m_originRect; }
    void setOriginRect(host::CGRect rect) { m_originRect = rect; }
    bool isFullScreenBeforeImagePicker() const { return m_isFullScreenBeforeImagePicker; }
    coreplayer::MediaManagerOperation* operation() const { return m_operation; }

    // The user-interface idiom is the tablet's.
    static bool isTablet();
    // The system version as a number ("14.2" is 14.2).
    static double systemVersionNumber();

private:
    browseImageViewController() = default;
    // The common end of every outcome: the flag cleared, the operation idle and forgotten.
    void finishReporting();
    void restoreStatusBar();

    std::shared_ptr<host::UIImagePickerController> m_imagePicker;
    std::shared_ptr<host::UIPopoverController> m_popover;
    bool m_isPopoverCustomized = false;
    double m_popoverWidth = 0;
    double m_popoverHeight = 0;
    host::CGRect m_originRect{};
    bool m_isFullScreenBeforeImagePicker = false;
    coreplayer::MediaManagerOperation* m_operation = nullptr;
};

}  // namespace ios
