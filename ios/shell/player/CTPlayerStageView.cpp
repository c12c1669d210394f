#include "ios/shell/player/CTPlayer.h"

#include "host/uikit/UIWindow.h"
#include "ios/shell/view/CTStageViewSeam.h"
#include "ios/shell/view/CTViewClient.h"
#include "ios/shell/view/CTWindow.h"
#include "player/view/View.h"

namespace ios {

namespace {

std::shared_ptr<host::UIWindow> windowOf(host::UIView& view) {
    for (host::UIView* v = &view; v; v = v->superview())
        if (auto* window = dynamic_cast<host::UIWindow*>(v))
            return std::static_pointer_cast<host::UIWindow>(window->shared_from_this());
    return nullptr;
}

}  // namespace

// The window is made and opened by the player's factory; opening it with the
// application's controller gives it that controller's window and stage view, and
// without one it keeps the window and the stage view it was attached to.
CTWindow* CTPlayer::attachStageView(CTStageViewSeam& view) {
    stageView = &view;
    auto* platformWindow = dynamic_cast<CTWindow*>(createWindow(nullptr, nullptr, &displayList));
    if (!platformWindow) return nullptr;
    coreplayer::View* playerView = platformWindow->view.get();
    if (!platformWindow->uiWindow) platformWindow->uiWindow = windowOf(view.uiView());
    if (playerView && !dynamic_cast<CTViewClient*>(playerView->getClient()))
        playerView->setClient(std::make_unique<CTViewClient>(playerView, &view, this));
    m_attachedWindow = platformWindow;
    setWindow(platformWindow);
    return platformWindow;
}

}  // namespace ios
