#pragma once
// The video capture devices as far as the camera uses them: the device list, each
// device's formats (size and highest frame rate), and the authorization state of each
// medium. There is no camera hardware here: the list is what the process set
// (`setDevices`; a back and a front camera until then), and the authorization is what a
// test set (authorized until then). A request for access while the state is not yet
// determined settles it to the answer a test chose (`setRequestAnswer`, granted until
// then) and tells the handler at once.
//
// Every call is safe from any thread; the list and the states are kept under one lock.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

enum class AVMediaType { kVideo, kAudio };

enum AVAuthorizationStatus : int32_t {
    AVAuthorizationStatusNotDetermined = 0,
    AVAuthorizationStatusRestricted = 1,
    AVAuthorizationStatusDenied = 2,
    AVAuthorizationStatusAuthorized = 3,
};

enum AVCaptureDevicePosition : int32_t {
    AVCaptureDevicePositionUnspecified = 0,
    AVCaptureDevicePositionBack = 1,
    AVCaptureDevicePositionFront = 2,
};

struct AVCaptureDeviceFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t maxFrameRate = 0;
};

struct AVCaptureDevice {
    std::string uniqueID;
    std::string localizedName;  // empty for a device without one
    AVCaptureDevicePosition position = AVCaptureDevicePositionUnspecified;
    std::vector<AVCaptureDeviceFormat> formats;

    // The video capture devices in the system's order.
    static std::vector<AVCaptureDevice> devices();
    static void setDevices(std::vector<AVCaptureDevice> devices);
    // Back to the back and front camera.
    static void resetDevices();

    static AVAuthorizationStatus authorizationStatusForMediaType(AVMediaType type);
    static void setAuthorizationStatus(AVMediaType type, AVAuthorizationStatus status);
    // A not-determined state settles to the chosen answer; `handler` hears whether access
    // is granted.
    static void requestAccessForMediaType(AVMediaType type, const std::function<void(bool granted)>& handler);
    static void setRequestAnswer(bool granted);
    // Every state back to authorized, the answer to granted.
    static void resetAuthorization();
};

}  // namespace host
