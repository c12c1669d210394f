#pragma once
// The controller that shows the launch image, turned to the device, until the stage has
// loaded. It listens for the first valid device orientation (1 to 4; face up and face
// down do not count): that one sets the status bar, picks the image for it and is told
// to the application delegate, and listening stops. `stageLoaded` or `detachImageView`
// end the showing.

#include <cstdint>
#include <memory>

#include "host/foundation/NSNotificationCenter.h"
#include "host/uikit/UIImageView.h"
#include "host/uikit/UIViewController.h"
#include "ios/shell/app/CTLaunchOrientationRecorder.h"
#include "ios/shell/runtime/CTAppDescriptor.h"

namespace ios {

class CTDefaultImageViewController : public host::UIViewController {
public:
    static constexpr int64_t kLaunchOrientationPortrait = 1;
    static constexpr int64_t kLaunchOrientationLandscape = 3;

    explicit CTDefaultImageViewController(CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor())
        : m_descriptor(descriptor) {}
    ~CTDefaultImageViewController() override;

    void setApplicationDelegate(std::weak_ptr<CTLaunchOrientationRecorder> delegate) {
        m_applicationDelegate = std::move(delegate);
    }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotate() override;
    uint64_t supportedInterfaceOrientations() override;

    void startListeningForRotation();
    void stopListeningForRotation();
    void deviceDidRotate(const host::NSNotification& notification);
    void setImageViewForDeviceOrientation(int64_t orientation);
    void stageLoaded();
    // The image view, removed from its superview; the controller keeps none.
    std::shared_ptr<host::UIImageView> detachImageView();

    bool hasLaunchCompleted() const { return m_hasLaunchCompleted; }
    void setHasLaunchCompleted(bool completed) { m_hasLaunchCompleted = completed; }
    int64_t orientation() const { return m_orientation; }
    void setOrientation(int64_t orientation) { m_orientation = orientation; }
    const std::shared_ptr<host::UIImageView>& defaultImageView() const { return m_defaultImageView; }
    bool listeningForRotation() const { return m_listeningForRotation; }
    void setListeningForRotation(bool listening) { m_listeningForRotation = listening; }

private:
    static bool isValidDeviceOrientation(int64_t orientation) { return orientation >= 1 && orientation <= 4; }
    static bool systemAnswersRotation();
    void storeLaunchOrientation(int64_t orientation);

    CTAppDescriptor& m_descriptor;
    std::weak_ptr<CTLaunchOrientationRecorder> m_applicationDelegate;
    bool m_hasLaunchCompleted = false;
    int64_t m_orientation = 0;
    std::shared_ptr<host::UIImageView> m_defaultImageView;
    bool m_listeningForRotation = false;
    host::NSNotificationCenter::ObserverToken m_rotationObserver = 0;
};

}  // namespace ios
