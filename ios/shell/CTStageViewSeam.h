#pragma once
// What the stage view asks of the objects around it that it does not make: the
// application delegate names the controller whose view hosts the stage (the standalone
// view), and that host view lays itself out again once its frame is set. Either answer
// may be missing; the stage view then leaves the host alone.

#include <memory>

namespace host {
class UIViewController;
}

namespace ios {

class CTApplicationControllerOwner {
public:
    virtual ~CTApplicationControllerOwner() = default;
    virtual std::shared_ptr<host::UIViewController> controller() = 0;
};

class CTStageHostLayout {
public:
    virtual ~CTStageHostLayout() = default;
    virtual void updateLayout(bool force) = 0;
};

}  // namespace ios
