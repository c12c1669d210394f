#pragma once
// The platform player's factory of platform components. Its window is the application
// window's (a CTWindow of the platform player, which tells the player's window-closed
// callback when it closes); its platform-window entry makes the platform window that
// shows a NativeWindow's display list through the window maker the shell installs
// (`setPlatformWindowMaker`, process-wide; none until the platform window exists, and
// then the window is closed from the start). The other entries keep the base's answers:
// datagram sockets are the base's, over the system's UDP sockets, and this platform has
// a text clipboard on its pasteboards (`CTClipboard`) but no stage or drag components of its own, so
// dragging, like the rest, is not supported. A Context3D is the OpenGL ES backend on
// the stage's Stage3D plane (`IOSGLContext3D`), for the render modes auto, opengl and
// opengles2, where the view shows a direct-mode GL display context. Main thread only.

#include <functional>

#include "player/script/ComponentFactory.h"

namespace ios {

class CTComponentFactory final : public coreplayer::ComponentFactory {
public:
    using PlatformWindowMaker = std::function<coreplayer::PlatformWindow*(
        Quenvar::ScriptObject* windowObject, coreplayer::WindowInitOptions* options,
        coreplayer::DisplayList* displayList)>;
    // Null takes the maker away.
    static void setPlatformWindowMaker(PlatformWindowMaker maker);

    // Null for a player that is not a platform player.
    coreplayer::Window* createWindow(void* platformObject, coreplayer::View* view, void* data) override;
    // This platform's camera helper (ios/devices/PlatformCameraHelper.h).
    coreplayer::CameraCompanion* createCameraCompanion(Quenvar::ClassClosure* cameraClass) override;
    // This platform's camera interface services (ios/devices/PlatformCameraUIHelper.h).
    coreplayer::CameraUICompanion* createCameraUICompanion(void* first, void* second) override;
    coreplayer::PlatformWindow* createPlatformWindow(Quenvar::ScriptObject* windowObject,
                                                     coreplayer::WindowInitOptions* options,
                                                     coreplayer::DisplayList* displayList) override;
    // A clipboard over a uniquely named pasteboard when private, else the general one.
    Quenvar::ClipboardImpl* createClipboard(Quenvar::ClipboardObject* owner, bool isPrivate) override;
    // Pending without a view; null for another render mode, another Stage3D than the
    // stage's first or a view without a direct-mode GL display context.
    stage3d::Context3DCore* createContext3D(coreplayer::View* view, uint32_t renderMode, int32_t profile,
                                            bool* pending, uint32_t index) override;
};

}  // namespace ios
