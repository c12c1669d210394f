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

// The player's window-closed callback as it is when the window closes.
void tellPlayerWindowClosed(coreplayer::Window* window) {
    if (window->player && window->player->windowClosedCallback) window->player->windowClosedCallback(window);
}

}  // namespace

CTWindow* CTPlayer::attachStageView(CTStageViewSeam& view) {
    stageView = &view;
    coreplayer::View* playerView = coreplayer::View::create(this, &displayList);
    CTWindow* platformWindow = CTWindow::create(this, playerView, &tellPlayerWindowClosed);
    platformWindow->uiWindow = windowOf(view.uiView());
    playerView->setClient(std::make_unique<CTViewClient>(playerView, &view, this));
    m_attachedWindow = platformWindow;
    setWindow(platformWindow);
    displayList.view = playerView;
    displayList.window = platformWindow;
    platformWindow->open(nullptr);
    return platformWindow;
}

}  // namespace ios
