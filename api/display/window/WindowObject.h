#pragma once
// The native half of a NativeWindow. `_init` binds it: the first window a core makes
// becomes the core's initial window and shows the main display list and its Stage (the
// stage and the window know each other); any later window a script makes gets no stage
// and no platform window. A window without a platform window is closed from the start,
// so every operation on it does nothing. The platform window calls `dispatchClosing`
// before it closes (a prevented default keeps it open) and `dispatchClose` once it has
// closed.

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"

namespace coreplayer {
class PlatformWindow;
}

namespace Quenvar {

class StageObject;
class WindowInitOptionsObject;

class WindowObject : public EventDispatcherObject {
public:
    WindowObject(VTable* vtable, ScriptObject* delegate);
    ~WindowObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // `scriptWindow` is set when a script's constructor asks; a further window is made
    // only for the engine.
    void _init(WindowInitOptionsObject* options, bool scriptWindow);

    // ----- what the stage, the application and the platform window use
    void setStage(StageObject* stage);
    StageObject* getStage() const { return m_stage.get(); }
    coreplayer::PlatformWindow* platformWindow() const { return m_platformWindow.get(); }
    void activate();
    bool isActive();
    // A null title is the empty one.
    void setTitle(String* title);
    bool isClosed();
    // The answer of the "closing" dispatch: true when a listener prevented the close.
    // A close that can no longer be kept from happening announces itself not cancelable.
    bool dispatchClosing(bool cancelable = true);
    void dispatchClose();

protected:
    // The platform window reports moves only while "move" or "moving" has a listener.
    void listenerChanged(String* type) override;

private:
    Zunder::RCMember<coreplayer::PlatformWindow> m_platformWindow;
    Zunder::RCMember<StageObject> m_stage;
    // gcTrace names m_platformWindow and m_stage.
};

}  // namespace Quenvar
