#include "ios/shell/player/CTComponentFactory.h"

#include <utility>

#include "ios/devices/PlatformCameraHelper.h"
#include "ios/devices/PlatformCameraUIHelper.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/player/IOSGLContext3D.h"
#include "ios/shell/view/CTClipboard.h"
#include "ios/shell/view/CTWindow.h"
#include "player/view/View.h"
#include "render/gpu/context/GLES2DisplayContext.h"

namespace ios {

namespace {

// The Stage3D render modes this platform serves: auto, opengl and opengles2.
bool servesRenderMode(uint32_t renderMode) {
    return renderMode == 0 || renderMode == 2 || renderMode == 4;
}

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

coreplayer::CameraUICompanion* CTComponentFactory::createCameraUICompanion(void* /*first*/,
                                                                           void* /*second*/) {
    return new PlatformCameraUIHelper();
}

Quenvar::ClipboardImpl* CTComponentFactory::createClipboard(Quenvar::ClipboardObject* owner, bool isPrivate) {
    return new CTClipboard(owner, isPrivate);
}

// The view of this platform has one Stage3D. Its plane draws into the drawable of the
// direct mode, where the stage is drawn in software under the Stage3D picture; the GPU
// mode's frames belong to its GPU render interface.
stage3d::Context3DCore* CTComponentFactory::createContext3D(coreplayer::View* view, uint32_t renderMode,
                                                            int32_t profile, bool* pending, uint32_t index) {
    if (!view) {
        *pending = true;
        return nullptr;
    }
    *pending = false;
    if (!servesRenderMode(renderMode) || index != 0) return nullptr;
    auto* display = dynamic_cast<render::GLES2DisplayContext*>(view->displayContext);
    if (!display || display->getRenderKind() != render::kDirectRender || !display->getGLContext())
        return nullptr;
    return new IOSGLContext3D(display, profile < 0 ? 0xFFFFFFFFu : uint32_t(profile));
}

}  // namespace ios
