#include "ios/devices/CameraUIDelegate.h"

#include <string>

#include "host/foundation/NSObjectPerform.h"
#include "host/uikit/UIWindow.h"
#include "ios/devices/IOSPlatformCameraUI.h"
#include "ios/devices/ImageOrientation.h"

namespace ios {

namespace {

std::shared_ptr<host::UIViewController> rootViewController() {
    std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow();
    return window ? window->rootViewController() : nullptr;
}

// A URL's last path component: what follows its last '/'.
std::string lastPathComponent(const std::string& url) {
    const size_t slash = url.find_last_of('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

}  // namespace

void CameraUIDelegate::takePicture() {
    showPicker(host::kUTTypeImage);
}

void CameraUIDelegate::recordVideo() {
    showPicker(host::kUTTypeMovie);
    m_imagePicker->setVideoQuality(host::UIImagePickerController::kQualityMedium);
}

void CameraUIDelegate::showPicker(const char* mediaType) {
    m_imagePicker = std::make_shared<host::UIImagePickerController>();
    m_imagePicker->setSourceType(host::UIImagePickerController::kCamera);
    m_imagePicker->setDelegate(weak_from_this());
    m_imagePicker->setMediaTypes({mediaType});
    std::shared_ptr<CameraUIDelegate> self = shared_from_this();
    host::performSelector_withObject_afterDelay([self] { self->loadImagePicker(); }, 0);
}

void CameraUIDelegate::loadImagePicker() {
    if (!m_imagePicker) return;
    if (std::shared_ptr<host::UIViewController> root = rootViewController())
        root->presentViewController_animated_completion(m_imagePicker, true, nullptr);
}

void CameraUIDelegate::dismissPicker() {
    if (std::shared_ptr<host::UIViewController> root = rootViewController())
        root->dismissViewControllerAnimated_completion(false, nullptr);
    m_imagePicker.reset();
}

// The CameraUI object is let go on the next turn, after the outcome's listeners ran.
void CameraUIDelegate::didComplete() {
    std::shared_ptr<CameraUIDelegate> self = shared_from_this();
    host::performSelector_withObject_afterDelay(
        [self] {
            if (self->m_cameraUI) self->m_cameraUI->setRetained(false);
        },
        0);
}

void CameraUIDelegate::imagePickerController_didFinishPickingMediaWithInfo(
    host::UIImagePickerController& /*picker*/, const host::UIImagePickerInfo& info) {
    setCameraUIBusy(false);
    std::shared_ptr<CameraUIDelegate> keep = shared_from_this();
    dismissPicker();
    if (!m_cameraUI) return;
    if (info.mediaType == host::kUTTypeImage) {
        std::shared_ptr<host::UIImage> image = info.originalImage;
        if (image)
            if (std::shared_ptr<host::UIImage> upright = orientImage(*image)) image = std::move(upright);
        m_cameraUI->sendCompleteWithImage(std::move(image));
    } else if (info.mediaType == host::kUTTypeMovie) {
        m_cameraUI->sendComplete(info.mediaURL, "video", lastPathComponent(info.mediaURL));
    }
    if (m_cameraUI) didComplete();
}

void CameraUIDelegate::imagePickerControllerDidCancel(host::UIImagePickerController& /*picker*/) {
    setCameraUIBusy(false);
    std::shared_ptr<CameraUIDelegate> keep = shared_from_this();
    dismissPicker();
    if (!m_cameraUI) return;
    m_cameraUI->sendCancel();
    if (m_cameraUI) didComplete();
}

}  // namespace ios
