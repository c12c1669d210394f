#pragma once
// This platform's camera interface for one CameraUI, over the picker stand-in
// (host/uikit/UIImagePickerController.h). A launch opens the camera picker through a
// `CameraUIDelegate` and reports the user's answer on the CameraUI object: "complete"
// with a MediaPromise (over the taken picture's stream, or naming the recorded movie's
// file), "cancel", or an "error" ErrorEvent: "unavailable" (2014) without a camera,
// "busy" (2041) while another camera picker is open, "ioError" (2038) when the outcome
// cannot be handed over.
//
// The object roots the script object weakly, and strongly from a launch until the run
// loop turn after its outcome was reported, so the CameraUI lives while the camera is
// shown. The process-wide busy flag is set by a launch and cleared by the picker's
// answer. Main thread only; every report enters the player first.

#include <memory>
#include <string>

#include "api/media/PlatformCameraUI.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"

namespace host {
class UIImage;
}

namespace Quenvar {
class CameraUIObject;
class ScriptObject;
}  // namespace Quenvar

namespace Zunder {
class GCWeakHold;
}

namespace coreplayer {
class CorePlayer;
}

namespace ios {

class CameraUIDelegate;

// Set while a camera picker is open.
bool cameraUIBusy();
void setCameraUIBusy(bool busy);

class IOSPlatformCameraUI final : public Zunder::GCRoot, public coreplayer::PlatformCameraUI {
public:
    IOSPlatformCameraUI(coreplayer::CorePlayer& player, Quenvar::CameraUIObject* object);
    ~IOSPlatformCameraUI() override;

    // False only on the model without a camera.
    static bool isSupported();

    uint32_t permissionStatus() override;
    void requestPermission() override;
    void checkPermission() override;
    void launch(const std::string& mediaType) override;

    // ----- the delegate's reports
    void onPermissionStatus(uint32_t statusIndex);
    void sendError(int32_t code);
    void sendCancel();
    void sendComplete(const std::string& uri, const std::string& mediaType, const std::string& relativePath);
    // The taken picture as the stream of a new InputMediaStream.
    void sendCompleteWithImage(std::shared_ptr<host::UIImage> image);
    // Holds the script object strongly, or weakly again.
    void setRetained(bool retained);

private:
    // The CameraUI object while it lives.
    Quenvar::CameraUIObject* target() const;
    template <class Work>
    void report(Work&& work);

    coreplayer::CorePlayer& m_player;
    std::shared_ptr<CameraUIDelegate> m_delegate;
    std::unique_ptr<Zunder::GCWeakHold> m_weakTarget;
    // The root covers this reference.
    Zunder::RCMember<Quenvar::ScriptObject> m_strongTarget;
};

}  // namespace ios
