#pragma once
// The owner of one camera picker and its delegate: it presents the picker from the key
// window's root view controller on the next run-loop turn, and hands the user's answer
// to its platform camera interface: a taken picture turned upright, a recorded movie's
// file URL, or a cancel. Once the answer is reported the platform object lets the
// CameraUI object go on the next run-loop turn.
//
// When the dismissal has ended (on the next run-loop turn), the interface is restored:
// unless the key window's root is the standalone view controller, a system of version 8
// or later whose bundle names an existing launch storyboard gets the application's
// standalone view controller back at its window's root; then, from version 8 on, the
// root's stage view is laid out again.
//
// `m_cameraUI` is cleared by the platform object before it goes (`setCameraUI(nullptr)`);
// every callback does nothing while it is null. Main thread only.

#include <memory>

#include "host/uikit/UIImagePickerController.h"

namespace ios {

class IOSPlatformCameraUI;

class CameraUIDelegate final : public host::UIImagePickerControllerDelegate,
                               public std::enable_shared_from_this<CameraUIDelegate> {
public:
    explicit CameraUIDelegate(IOSPlatformCameraUI* cameraUI) : m_cameraUI(cameraUI) {}

    void setCameraUI(IOSPlatformCameraUI* cameraUI) { m_cameraUI = cameraUI; }

    void takePicture();
    void recordVideo();

    // UIImagePickerControllerDelegate
    void imagePickerController_didFinishPickingMediaWithInfo(host::UIImagePickerController& picker,
                                                             const host::UIImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(host::UIImagePickerController& picker) override;

private:
    void showPicker(const char* mediaType);
    void loadImagePicker();
    void dismissPicker();
    void didComplete();

    IOSPlatformCameraUI* m_cameraUI;
    std::shared_ptr<host::UIImagePickerController> m_imagePicker;
};

}  // namespace ios
