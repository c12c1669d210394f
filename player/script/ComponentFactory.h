#pragma once
// The player's factory of platform components: windows and stage views, the platform
// halves of the camera, microphone, camera UI, mouse cursor, worker and socket classes,
// and a few yes-or-no capability questions. A player owns one
// (`CorePlayer::setComponentFactory` replaces it and deletes the previous one); each
// platform player installs its own subclass.
//
// The operations keep the platform factories' slot order. This base is the platform
// without the components: every subsystem a component would belong to is missing here,
// so each operation answers null, and concurrency is supported exactly when the core runs
// in an isolate. A component an operation makes belongs to its caller.

#include <cstdint>
#include <optional>

namespace Quenvar {
class AvmCore;
class ClassClosure;
class ClipboardImpl;
class ClipboardObject;
class ScriptObject;
class Toplevel;
}  // namespace Quenvar

namespace Zunder {
class GC;
}

namespace net {
class DatagramSocketSupport;
}

namespace stage3d {
class Context3DCore;
}

namespace coreplayer {

class CameraCompanion;
class CameraUICompanion;
class CorePlayer;
class DisplayList;
class DragManager;
class DragSupport;
class MicrophoneCompanion;
class MouseCursorCompanion;
class PlatformWindow;
class StageCompanion;
class StageDisplayCompanion;
class StageOrientationCompanion;
class TlsSupport;
class View;
class Window;
class WindowInitOptions;
class WindowPart;
class WorkerCompanion;
class WorkerDomainCompanion;

class ComponentFactory {
public:
    virtual ~ComponentFactory() = default;

    // The platform window of a view, given the player's platform object (the platform
    // player itself) and the data member `windowData`.
    virtual Window* createWindow(void* platformObject, View* view, void* data);
    // The stage view that shows `displayList` for `player`: a View in the player's heap.
    virtual View* createView(CorePlayer* player, DisplayList* displayList);
    virtual StageCompanion* createStageCompanion(CorePlayer* player, Quenvar::ScriptObject* stage);
    // `Stage.supportsOrientationChange` asks it.
    virtual StageOrientationCompanion* createStageOrientationCompanion(CorePlayer* player);
    virtual CameraCompanion* createCameraCompanion(Quenvar::ClassClosure* cameraClass);
    virtual WindowPart* createWindowPart(void* first, void* second);
    virtual StageDisplayCompanion* createStageDisplayCompanion(Quenvar::ScriptObject* object);
    virtual TlsSupport* createTlsSupport(Quenvar::Toplevel* toplevel);
    virtual TlsSupport* createTlsSupport2(Zunder::GC* gc);
    virtual MicrophoneCompanion* createMicrophoneCompanion(Quenvar::ClassClosure* microphoneClass);
    // The `Mouse` class's cursor statics ask it.
    virtual MouseCursorCompanion* createMouseCursorCompanion(Quenvar::ClassClosure* mouseClass);
    virtual WorkerDomainCompanion* createWorkerDomainCompanion(Quenvar::ClassClosure* workerDomainClass);
    virtual WorkerCompanion* createWorkerCompanion();
    virtual CameraUICompanion* createCameraUICompanion(void* first, void* second);
    // A DatagramSocket's engine half, which reports to `object` when it is the support's
    // listener (the class object, which only asks `isSupported`, is none); null when the
    // player has no registry of network operations.
    virtual net::DatagramSocketSupport* createDatagramSocketSupport(Quenvar::ScriptObject* object);
    virtual DragSupport* createDragSupport();
    virtual void* reservedOperation18() { return nullptr; }
    virtual void* reservedOperation19() { return nullptr; }
    // `Mutex` and `Condition` ask it: only a core that runs in an isolate has workers to
    // share them with.
    virtual bool isConcurrencySupported(Quenvar::AvmCore* core);
    // The permission service's answer to a status query, as the index of one of the
    // core's constant strings: "granted" here.
    virtual uint32_t permissionStatusString();
    // The permission service's answer to a request, as the index of the constant string its
    // "permissionStatus" event carries; none when the service answers no request.
    // "granted" here, at once.
    virtual std::optional<uint32_t> permissionRequestAnswer();
    // The platform window that shows a script NativeWindow's display list, opened with
    // `options`.
    virtual PlatformWindow* createPlatformWindow(Quenvar::ScriptObject* windowObject,
                                                 WindowInitOptions* options, DisplayList* displayList);

    // A window showing `displayList` through a stage view, both made by this factory for
    // `player`, or for the owner's player when `owner` is given, and bound to the list by
    // `CorePlayer::initWindow`. Null when this factory makes no window.
    Window* createWindowFor(CorePlayer& player, Window* owner, const WindowInitOptions* options,
                            DisplayList* displayList);

    // The platform store of a script Clipboard, `isPrivate` for a store of its own (else
    // the system's general clipboard); the caller gives it back to `destroyClipboard`.
    // Null here: the platform has no clipboard.
    virtual Quenvar::ClipboardImpl* createClipboard(Quenvar::ClipboardObject* owner, bool isPrivate);
    static void destroyClipboard(Quenvar::ClipboardImpl* clipboard);

    // The drag manager of `player`, which the player keeps: the base manager here, which
    // supports dragging but starts no drag.
    virtual DragManager* createDragManager(CorePlayer* player);

    // The backend core of a Context3D that Stage3D `index` of `view` asked for, with a
    // render mode and a profile code (-1: the device's best); null when none can be made.
    // `pending` is set, with null answered, while the platform cannot decide yet (no view
    // yet), so that the request stays open. Here: none can be made.
    virtual stage3d::Context3DCore* createContext3D(View* view, uint32_t renderMode, int32_t profile,
                                                    bool* pending, uint32_t index);

    // Handed to window creation.
    void* windowData = nullptr;
};

}  // namespace coreplayer
