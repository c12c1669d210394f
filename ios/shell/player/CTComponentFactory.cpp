#include "ios/shell/player/CTComponentFactory.h"

#include <utility>

#include "ios/devices/PlatformCameraHelper.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTClipboard.h"
#include "ios/shell/view/CTWindow.h"

namespace ios {

namespace {

// The player's window-closed callback as it is when the window closes.
void tellPlayerWindowClosed(coreplayer::Window* window) {
    if (window->player && window->player->windowClosedCallback) window->player->windowClosedCallback(window);
}

CTComponentFactory::PlatformWindowMaker& platformWindowMaker() {
    static CTComponentFactory::PlatformWindowMaker maker;
    return maker;
}

}  // namespace

void CTComponentFactory::setPlatformWindowMaker(PlatformWindowMaker maker) {
    platformWindowMaker() = std::move(maker);
}

coreplayer::Window* CTComponentFactory::createWindow(void* platformObject, coreplayer::View* view,
                                                     void* /*data*/) {
    auto* player = dynamic_cast<CTPlayer*>(static_cast<coreplayer::CorePlayer*>(platformObject));
    return player ? CTWindow::create(player, view, &tellPlayerWindowClosed) : nullptr;
}

coreplayer::PlatformWindow* CTComponentFactory::createPlatformWindow(Quenvar::ScriptObject* windowObject,
                                                                     coreplayer::WindowInitOptions* options,
                                                                     coreplayer::DisplayList* displayList) {
    const PlatformWindowMaker& maker = platformWindowMaker();
    return maker ? maker(windowObject, options, displayList) : nullptr;
}

coreplayer::CameraCompanion* CTComponentFactory::createCameraCompanion(
    Quenvar::ClassClosure* /*cameraClass*/) {
    return new PlatformCameraHelper();
}

Quenvar::ClipboardImpl* CTComponentFactory::createClipboard(Quenvar::ClipboardObject* owner, bool isPrivate) {
    return new CTClipboard(owner, isPrivate);
}

}  // namespace ios
