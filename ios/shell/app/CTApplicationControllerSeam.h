#pragma once
// What the window and the standalone view controller ask of the application delegate:
// its window and the standalone view controller, the orientation the launch ended in,
// whether the system is ending the process, and the notices that the launch rotation
// listening may stop and that the stage has loaded. The application controller
// implements it; `current` finds it as the shared application's delegate.

#include <cstdint>
#include <memory>

namespace host {
class UIWindow;
}

namespace ios {

class CTStandaloneViewController;

class CTApplicationControllerSeam {
public:
    virtual ~CTApplicationControllerSeam() = default;
    virtual std::shared_ptr<host::UIWindow> window() = 0;
    virtual std::shared_ptr<CTStandaloneViewController> controller() = 0;
    virtual void stopListeningForLaunchRotation() = 0;
    virtual int64_t orientationAtLaunchEnd() = 0;
    virtual bool inSystemInitiatedExitSequence() = 0;
    virtual void stageLoaded() = 0;

    // The shared application's delegate when it is an application controller, else null.
    static std::shared_ptr<CTApplicationControllerSeam> current();
};

}  // namespace ios
