/*
 * Supplies the default platform components: most operations answer null, while stage views, drag
 * managers and datagram socket supports are really made. Window creation is a fixed sequence over
 * the virtual createView and createWindow, so a platform that overrides those changes its result
 * without replacing the sequence. Permission queries are answered with an index into the constant
 * strings, not with text.
 */
#include "player/script/ComponentFactory.h"

#include "api/system/ClipboardImpl.h"
#include "display/list/DisplayList.h"
#include "net/sockets/DatagramSocketSupport.h"
#include "player/core/CorePlayer.h"
#include "player/script/DragManager.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/view/View.h"
#include "player/view/Window.h"
#include "vm/core/AvmCore.h"

namespace coreplayer {

// With this null, createWindowFor also ends in null, although it has already made the view.
Window* ComponentFactory::createWindow(void* /*platformObject*/, View* /*view*/, void* /*data*/) {
    return nullptr;
}

View* ComponentFactory::createView(CorePlayer* player, DisplayList* displayList) {
    return View::create(player, displayList);
}

StageCompanion* ComponentFactory::createStageCompanion(CorePlayer* /*player*/,
                                                       Quenvar::ScriptObject* /*stage*/) {
    return nullptr;
}

StageOrientationCompanion* ComponentFactory::createStageOrientationCompanion(CorePlayer* /*player*/) {
    return nullptr;
}

CameraCompanion* ComponentFactory::createCameraCompanion(Quenvar::ClassClosure* /*cameraClass*/) {
    return nullptr;
}

WindowPart* ComponentFactory::createWindowPart(void* /*first*/, void* /*second*/) {
    return nullptr;
}

StageDisplayCompanion* ComponentFactory::createStageDisplayCompanion(Quenvar::ScriptObject* /*object*/) {
    return nullptr;
}

TlsSupport* ComponentFactory::createTlsSupport(Quenvar::Toplevel* /*toplevel*/) {
    return nullptr;
}

TlsSupport* ComponentFactory::createTlsSupport2(Zunder::GC* /*gc*/) {
    return nullptr;
}

MicrophoneCompanion* ComponentFactory::createMicrophoneCompanion(Quenvar::ClassClosure* /*microphoneClass*/) {
    return nullptr;
}

MouseCursorCompanion* ComponentFactory::createMouseCursorCompanion(Quenvar::ClassClosure* /*mouseClass*/) {
    return nullptr;
}

WorkerDomainCompanion* ComponentFactory::createWorkerDomainCompanion(
    Quenvar::ClassClosure* /*workerDomainClass*/) {
    return nullptr;
}

WorkerCompanion* ComponentFactory::createWorkerCompanion() {
    return nullptr;
}

CameraUICompanion* ComponentFactory::createCameraUICompanion(void* /*first*/, void* /*second*/) {
    return nullptr;
}

// Each step tolerates a null from the one before, so a null object, a core that is not a
// PlayerAvmCore, or a core without a player all end in the same null answer.
net::DatagramSocketSupport* ComponentFactory::createDatagramSocketSupport(Quenvar::ScriptObject* object) {
    auto* playerCore = object ? dynamic_cast<PlayerAvmCore*>(object->core()) : nullptr;
    CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    CoreGlobals* process = player ? player->globals() : nullptr;
    if (!process || !process->asyncManager) return nullptr;
    // The cast gives null for an object that is not a Listener, and the support is then made
    // without one.
    return new net::DatagramSocketSupport(*process->asyncManager, &player->asyncMessageOwner,
                                          dynamic_cast<net::DatagramSocketSupport::Listener*>(object),
                                          player->swfVersionLevel);
}

Quenvar::ClipboardImpl* ComponentFactory::createClipboard(Quenvar::ClipboardObject* /*owner*/,
                                                          bool /*isPrivate*/) {
    return nullptr;
}

// Deleting null does nothing, so the null that createClipboard returns here may be passed back.
// The delete needs the complete ClipboardImpl type, which this file includes and the header only
// declares.
void ComponentFactory::destroyClipboard(Quenvar::ClipboardImpl* clipboard) {
    delete clipboard;
}

DragSupport* ComponentFactory::createDragSupport() {
    return nullptr;
}

DragManager* ComponentFactory::createDragManager(CorePlayer* player) {
    return new DragManager(player);
}

// A null core counts as unsupported.
bool ComponentFactory::isConcurrencySupported(Quenvar::AvmCore* core) {
    return core && core->boundIsolate();
}

uint32_t ComponentFactory::permissionStatusString() {
    return kGrantedString;
}

// A value here means the request is answered immediately; an empty optional would mean no answer.
// A platform that overrides this or permissionStatusString alone can make the two disagree.
std::optional<uint32_t> ComponentFactory::permissionRequestAnswer() {
    return kGrantedString;
}

Window* ComponentFactory::createWindowFor(CorePlayer& player, Window* owner, const WindowInitOptions* options,
                                          DisplayList* displayList) {
    // An owner that has no player is treated like no owner: the view and window are then made for
    // `player`.
    CorePlayer& windowPlayer = owner && owner->player ? *owner->player : player;
    View* view = createView(&windowPlayer, displayList);
    // The view comes first because the window takes it as an argument. The player travels as void*
    // converted from CorePlayer*, so an override must cast it back to CorePlayer* before going to
    // a derived class.
    Window* window = createWindow(&windowPlayer, view, windowData);
    if (window) player.initWindow(*window, options, displayList);
    return window;
}

PlatformWindow* ComponentFactory::createPlatformWindow(Quenvar::ScriptObject* /*windowObject*/,
                                                       WindowInitOptions* /*options*/,
                                                       DisplayList* /*displayList*/) {
    return nullptr;
}

// `*pending` is left untouched, so a caller that set it to false beforehand reads the null as
// final, not as a request to wait.
stage3d::Context3DCore* ComponentFactory::createContext3D(View* /*view*/, uint32_t /*renderMode*/,
                                                          int32_t /*profile*/, bool* /*pending*/,
                                                          uint32_t /*index*/) {
    return nullptr;
}

}  // namespace coreplayer
