/*
 * Connects one script camera object to the system's camera picker. A launch checks that it may
 * start, makes a fresh delegate, marks the process busy and starts the capture; the delegate
 * reports back through the send methods, which share one helper that enters the player and drops
 * the report when the script object is gone. That object is held weakly except around a launch,
 * while the busy flag belongs to the whole process.
 */
#include "ios/devices/IOSPlatformCameraUI.h"

#include <atomic>
#include <utility>

#include "ApiConstants.h"
#include "api/media/CameraUIObject.h"
#include "api/sensors/PermissionManager.h"
#include "base/memory/GCWeakHold.h"
#include "host/avfoundation/AVCaptureDevice.h"
#include "host/uikit/UIImagePickerController.h"
#include "ios/devices/CameraUIDelegate.h"
#include "ios/devices/MediaBuffer.h"
#include "ios/devices/PlatformCameraHelper.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"

namespace ios {

namespace {

// Touched on the main thread only; atomic so that a test's second thread reads it safely.
std::atomic<bool> busyFlag{false};

}  // namespace

bool cameraUIBusy() {
    return busyFlag.load(std::memory_order_acquire);
}

void setCameraUIBusy(bool busy) {
    busyFlag.store(busy, std::memory_order_release);
}

IOSPlatformCameraUI::IOSPlatformCameraUI(coreplayer::CorePlayer& player, Quenvar::CameraUIObject* object)
    : Zunder::GCRoot(player.heap(), this, sizeof(IOSPlatformCameraUI)),
      m_player(player),
      m_weakTarget(std::make_unique<Zunder::GCWeakHold>(player.heap(), object)) {}

// The delegate is shared and can outlive this object, so its back pointer is cleared before the
// reference is let go.
IOSPlatformCameraUI::~IOSPlatformCameraUI() {
    if (m_delegate) m_delegate->setCameraUI(nullptr);
    m_delegate.reset();
    m_strongTarget = nullptr;
}

bool IOSPlatformCameraUI::isSupported() {
    return PlatformCameraHelper::isCameraHardwarePresent();
}

Quenvar::CameraUIObject* IOSPlatformCameraUI::target() const {
    return static_cast<Quenvar::CameraUIObject*>(m_weakTarget->get());
}

// The work captures locals by reference, so it has to run before enterPlayer returns. The target
// is looked up inside the entry, right before its use.
template <class Work>
void IOSPlatformCameraUI::report(Work&& work) {
    coreplayer::enterPlayer(m_player, [&] {
        if (Quenvar::CameraUIObject* object = target()) work(object);
    });
}

uint32_t IOSPlatformCameraUI::permissionStatus() {
    return m_player.permissionStatus(coreplayer::PermissionManager::kCameraUI);
}

// The system settles an undecided access at once here; the event carries the status as
// it then reads.
void IOSPlatformCameraUI::requestPermission() {
    host::AVCaptureDevice::requestAccessForMediaType(
        host::AVMediaType::kVideo, [this](bool) { onPermissionStatus(permissionStatus()); });
}

void IOSPlatformCameraUI::onPermissionStatus(uint32_t statusIndex) {
    report([&](Quenvar::CameraUIObject* object) { object->sendPermissionStatus(statusIndex); });
}

// Raises a script error through the object's toplevel instead of sending an event; a granted
// status or a collected object ends it early.
void IOSPlatformCameraUI::checkPermission() {
    if (permissionStatus() == coreplayer::kGrantedString) return;
    Quenvar::CameraUIObject* object = target();
    if (!object) return;
    if (auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(object->toplevel()))
        toplevel->throwApiError(abcblock::Api::vantor_errors_PermissionError::classIndex,
                                coreplayer::PlayerErrorId::PermissionRequired,
                                object->core()->internStringLatin1("CameraUI"));
}

// Refusals go out as error events. The camera check comes first, so a device without one reports
// kUnavailable even while the busy flag is set.
void IOSPlatformCameraUI::launch(const std::string& mediaType) {
    if (!host::UIImagePickerController::isSourceTypeAvailable(host::UIImagePickerController::kCamera))
        return sendError(Quenvar::CameraUIObject::kUnavailable);
    if (cameraUIBusy()) return sendError(Quenvar::CameraUIObject::kBusy);
    // Checked before any state changes: a collected object leaves the busy flag and the earlier
    // delegate as they were.
    if (!target()) return;
    if (m_delegate) m_delegate->setCameraUI(nullptr);
    m_delegate = std::make_shared<CameraUIDelegate>(this);
    setCameraUIBusy(true);
    if (mediaType == "image")
        m_delegate->takePicture();
    else if (mediaType == "video")
        m_delegate->recordVideo();
    // From here the script object stays alive without a script reference, until
    // setRetained(false).
    setRetained(true);
}

void IOSPlatformCameraUI::sendError(int32_t code) {
    report([&](Quenvar::CameraUIObject* object) { object->sendError(code); });
}

void IOSPlatformCameraUI::sendCancel() {
    report([&](Quenvar::CameraUIObject* object) { object->sendCancel(); });
}

void IOSPlatformCameraUI::sendComplete(const std::string& uri, const std::string& mediaType,
                                       const std::string& relativePath) {
    // Without a URI there is no file to name, so the script gets the error in place of a
    // completion, not both.
    if (uri.empty()) return sendError(Quenvar::CameraUIObject::kIOError);
    report([&](Quenvar::CameraUIObject* object) {
        object->sendComplete(uri.c_str(), mediaType.c_str(), relativePath.c_str());
    });
}

// The image is only stored in the source here; encoding waits for the source's load. A null image
// passes on a null source, still with the type "image".
void IOSPlatformCameraUI::sendCompleteWithImage(std::shared_ptr<host::UIImage> image) {
    report([&](Quenvar::CameraUIObject* object) {
        std::unique_ptr<ImageMediaSource> source;
        if (image) {
            source = std::make_unique<ImageMediaSource>();
            source->fill(std::move(image));
        }
        object->sendCompleteWithStream(std::move(source), "image");
    });
}

// Retaining after the object was collected stores null, and an unchanged reference is not written
// again.
void IOSPlatformCameraUI::setRetained(bool retained) {
    Quenvar::ScriptObject* wanted = retained ? target() : nullptr;
    if (m_strongTarget.get() != wanted) m_strongTarget = wanted;
}

}  // namespace ios
