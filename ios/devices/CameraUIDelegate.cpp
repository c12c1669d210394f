/*
 * Takes one picture or movie with the system's camera picker and reports the outcome. showPicker
 * prepares the picker and leaves presenting it to a later turn; the answer callbacks then clear
 * the busy mark, dismiss the picker, send the outcome through `m_cameraUI` and schedule the
 * release. Deferred steps that use the delegate hold a shared pointer to it, so it must be owned
 * by one before a picture or movie is requested.
 */
#include "ios/devices/CameraUIDelegate.h"

#include <string>

#include "host/foundation/NSBundle.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIStoryboard.h"
#include "host/uikit/UIWindow.h"
#include "ios/devices/IOSPlatformCameraUI.h"
#include "ios/devices/ImageOrientation.h"
#include "ios/shell/app/CTApplicationControllerSeam.h"
#include "ios/shell/view/CTStandaloneViewController.h"

namespace ios {

namespace {

std::shared_ptr<host::UIViewController> rootViewController() {
    std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow();
    return window ? window->rootViewController() : nullptr;
}

bool systemIsAtLeast8() {
    return host::UIDevice::currentDevice().systemVersionValue() >= 8.0;
}

bool hasLaunchStoryboard() {
    std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    const host::PropertyListValue* name =
        bundle ? bundle->objectForInfoDictionaryKey("UILaunchStoryboardName") : nullptr;
    // A name in the Info.plist is not enough: the storyboard it names must also be found.
    return name && name->string() && host::UIStoryboard::storyboardWithName_bundle(*name->string(), nullptr);
}

// A launch storyboard may have left its own controller at the window's root while the
// picker was up; the application's standalone view controller goes back there.
void setRootViewController() {
    if (std::dynamic_pointer_cast<CTStandaloneViewController>(rootViewController())) return;
    if (!hasLaunchStoryboard() || !systemIsAtLeast8()) return;
    std::shared_ptr<CTApplicationControllerSeam> application = CTApplicationControllerSeam::current();
    if (!application) return;
    std::shared_ptr<host::UIWindow> window = application->window();
    std::shared_ptr<CTStandaloneViewController> controller = application->controller();
    if (window && controller) window->setRootViewController(std::move(controller));
}

// The stage view is laid out again for the size and orientation the interface has now.
void updateLayoutAfterDismissingImagePickerController() {
    std::shared_ptr<host::UIViewController> root = rootViewController();
    // A root whose view is not the stage's host, or no root at all, leaves the layout alone.
    if (auto* stageHost = root ? dynamic_cast<CTStandaloneView*>(root->view().get()) : nullptr)
        stageHost->updateLayout();
}

void restoreAfterDismissal() {
    // The root is put back first because the layout step finds the stage view through the root
    // controller.
    setRootViewController();
    if (systemIsAtLeast8()) updateLayoutAfterDismissingImagePickerController();
}

// A URL's last path component: what follows its last '/'.
std::string lastPathComponent(const std::string& url) {
    // "dir/clip.mov" gives "clip.mov", a text without a slash is returned whole, and one ending in
    // a slash gives an empty name.
    const size_t slash = url.find_last_of('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

}  // namespace

void CameraUIDelegate::takePicture() {
    showPicker(host::kUTTypeImage);
}

void CameraUIDelegate::recordVideo() {
    showPicker(host::kUTTypeMovie);
    // Setting this after showPicker is early enough, since the picker exists by then but is
    // presented only on a later turn.
    m_imagePicker->setVideoQuality(host::UIImagePickerController::kQualityMedium);
}

void CameraUIDelegate::showPicker(const char* mediaType) {
    m_imagePicker = std::make_shared<host::UIImagePickerController>();
    m_imagePicker->setSourceType(host::UIImagePickerController::kCamera);
    // Held weakly, because the delegate owns the picker and a strong reference back would keep
    // both alive.
    m_imagePicker->setDelegate(weak_from_this());
    m_imagePicker->setMediaTypes({mediaType});
    std::shared_ptr<CameraUIDelegate> self = shared_from_this();
    host::performSelector_withObject_afterDelay([self] { self->loadImagePicker(); }, 0);
}

void CameraUIDelegate::loadImagePicker() {
    // The picker may have been dropped between the scheduling and this turn.
    if (!m_imagePicker) return;
    if (std::shared_ptr<host::UIViewController> root = rootViewController())
        root->presentViewController_animated_completion(m_imagePicker, true, nullptr);
}

void CameraUIDelegate::dismissPicker() {
    // The completion is a free function that captures nothing, so it can run after this delegate
    // has gone.
    if (std::shared_ptr<host::UIViewController> root = rootViewController())
        root->dismissViewControllerAnimated_completion(false, restoreAfterDismissal);
    m_imagePicker.reset();
}

// The CameraUI object is let go on the next turn, after the outcome's listeners ran.
void CameraUIDelegate::didComplete() {
    std::shared_ptr<CameraUIDelegate> self = shared_from_this();
    host::performSelector_withObject_afterDelay(
        [self] {
            // Tested again because the platform object may have gone before this turn and cleared
            // the pointer.
            if (self->m_cameraUI) self->m_cameraUI->setRetained(false);
        },
        0);
}

void CameraUIDelegate::imagePickerController_didFinishPickingMediaWithInfo(
    host::UIImagePickerController& /*picker*/, const host::UIImagePickerInfo& info) {
    // Cleared first, and also when no camera interface is left to tell, so the mark does not
    // outlast the picker.
    setCameraUIBusy(false);
    // Sending the outcome may release the last outside reference; this one keeps `m_cameraUI`
    // readable afterwards.
    std::shared_ptr<CameraUIDelegate> keep = shared_from_this();
    dismissPicker();
    if (!m_cameraUI) return;
    if (info.mediaType == host::kUTTypeImage) {
        std::shared_ptr<host::UIImage> image = info.originalImage;
        // When orientImage gives nothing back, the picture is sent as it was taken.
        if (image)
            if (std::shared_ptr<host::UIImage> upright = orientImage(*image)) image = std::move(upright);
        m_cameraUI->sendCompleteWithImage(std::move(image));
    } else if (info.mediaType == host::kUTTypeMovie) {
        m_cameraUI->sendComplete(info.mediaURL, "video", lastPathComponent(info.mediaURL));
    }
    // Read again since the listeners may have made the platform object go while the outcome was
    // sent.
    if (m_cameraUI) didComplete();
}

void CameraUIDelegate::imagePickerControllerDidCancel(host::UIImagePickerController& /*picker*/) {
    setCameraUIBusy(false);
    // Needed for the same reason as after a finished pick: the cancel is reported before the
    // pointer is read again.
    std::shared_ptr<CameraUIDelegate> keep = shared_from_this();
    dismissPicker();
    if (!m_cameraUI) return;
    m_cameraUI->sendCancel();
    if (m_cameraUI) didComplete();
}

}  // namespace ios
