#pragma once
// What the window, its view client and the standalone view controller ask of the stage
// view beyond the player's link: the UIKit view itself, the orientation and full-screen
// state it keeps and passes up to the view controller, the display context and player
// it is given, and the display side the software display context draws through. The
// stage view implements it; none of its users owns it.

#include <cstdint>
#include <memory>

#include "host/coregraphics/CGGeometry.h"
#include "ios/shell/view/CTStageViewLink.h"

namespace host {
class UIView;
class UIViewController;
}  // namespace host

namespace render {
class DisplayContext;
class DisplayContextView;
class EAGLScreenHost;
}  // namespace render

namespace ios {

class CTPlayer;

class CTStageViewSeam : public CTStageViewLink {
public:
    virtual host::UIView& uiView() = 0;

    // Interface orientation codes (1 portrait, 2 upside down, 3 landscape right, 4 left).
    virtual int64_t orientation() = 0;
    virtual void setOrientation(int64_t orientation) = 0;
    virtual void updateOrientation(int64_t orientation) = 0;
    // Aspect ratio codes: 1 portrait, 2 landscape, 3 any.
    virtual void setAspectRatio(int32_t aspectRatio) = 0;
    virtual bool autoOrients() = 0;
    virtual void setAutoOrients(bool autoOrients) = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual void updateFullScreenRect() = 0;
    virtual void setAutoScalesContent(bool autoScales) = 0;
    virtual void endEditing(bool force) = 0;

    virtual void setPlayer(CTPlayer* player) = 0;
    virtual void setDisplayContext(render::DisplayContext* context) = 0;
    virtual render::DisplayContextView* displayContextView() = 0;
    virtual render::EAGLScreenHost* screenHost() = 0;
};

// What the stage view asks of the objects around it that it does not make: the
// application delegate names the controller whose view hosts the stage (the standalone
// view), and that host view lays itself out again once its frame is set. Either answer
// may be missing; the stage view then leaves the host alone.
class CTApplicationControllerOwner {
public:
    virtual ~CTApplicationControllerOwner() = default;
    virtual std::shared_ptr<host::UIViewController> stageHostController() = 0;
};

class CTStageHostLayout {
public:
    virtual ~CTStageHostLayout() = default;
    virtual void updateLayout(bool force) = 0;
};

}  // namespace ios
