#pragma once
// The video capture devices as far as the camera uses them: the device list, each
// device's session presets, focus modes and the frame rate ranges of its active format,
// and the authorization state of each medium. There is no camera hardware here: the list
// is what the process set (`setDevices`; a back and a front camera until then), and the
// authorization is what a test set (authorized until then). A request for access while
// the state is not yet determined settles it to the answer a test chose
// (`setRequestAnswer`, granted until then) and tells the handler at once.
//
// A device value records what its user configured on it (the focus mode, the active
// minimum frame duration, the configuration locks held); a device whose configuration
// lock fails (`canLockForConfiguration` false) changes nothing. A device without an input
// (`hasInput` false) cannot be added to a session.
//
// The static calls are safe from any thread; the list and the states are kept under one
// lock. A device value belongs to its holder.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/coremedia/CMTime.h"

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

enum AVCaptureFocusMode : int32_t {
    AVCaptureFocusModeLocked = 0,
    AVCaptureFocusModeAutoFocus = 1,
    AVCaptureFocusModeContinuousAutoFocus = 2,
};

// The session presets by name.
inline constexpr const char* AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr const char* AVCaptureSessionPresetMedium = "AVCaptureSessionPresetMedium";
inline constexpr const char* AVCaptureSessionPresetLow = "AVCaptureSessionPresetLow";
inline constexpr const char* AVCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";
inline constexpr const char* AVCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";

struct AVFrameRateRange {
    double minFrameRate = 0;
    double maxFrameRate = 0;
};

struct AVCaptureDevice {
    std::string uniqueID;
    std::string localizedName;  // empty for a device without one
    AVCaptureDevicePosition position = AVCaptureDevicePositionUnspecified;
    std::vector<std::string> sessionPresets;
    std::vector<AVCaptureFocusMode> focusModes;
    // The active format's ranges; the first is the one that counts (1 to 30 frames a
    // second without one).
    std::vector<AVFrameRateRange> videoSupportedFrameRateRanges;
    bool canLockForConfiguration = true;
    bool hasInput = true;

    // ----- what was configured
    AVCaptureFocusMode focusMode = AVCaptureFocusModeLocked;
    CMTime activeVideoMinFrameDuration;
    int32_t configurationLocks = 0;  // locks taken and not yet given back

    bool supportsAVCaptureSessionPreset(const std::string& preset) const;
    bool isFocusModeSupported(AVCaptureFocusMode mode) const;
    bool lockForConfiguration();
    void unlockForConfiguration();
    // Both take effect only under a configuration lock.
    void setFocusMode(AVCaptureFocusMode mode);
    void setActiveVideoMinFrameDuration(CMTime duration);

    // The video capture devices in the system's order.
    static std::vector<AVCaptureDevice> devices();
    static void setDevices(std::vector<AVCaptureDevice> devices);
    // Back to the back and front camera.
    static void resetDevices();
    // Whether the device of that identifier is in the list.
    static bool isConnected(const std::string& uniqueID);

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
