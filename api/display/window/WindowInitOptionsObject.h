#pragma once
// The native half of a NativeWindowInitOptions: its accessors read and write the option
// record (player/view/WindowInitOptions.h) that a window is opened with, and keep the owner
// window beside it. A name outside a choice's list is ArgumentError 2004 and leaves the
// choice as it was.

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {
class WindowInitOptions;
}

namespace Quenvar {

class String;
class WindowObject;

class WindowInitOptionsObject : public ScriptObject {
public:
    WindowInitOptionsObject(VTable* vtable, ScriptObject* delegate);
    ~WindowInitOptionsObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    coreplayer::WindowInitOptions* options() const { return m_options.get(); }

    // ----- natives
    String* get_systemChrome();
    void set_systemChrome(String* name);
    bool get_transparent();
    void set_transparent(bool transparent);
    String* get_type();
    void set_type(String* name);
    bool get_minimizable();
    void set_minimizable(bool minimizable);
    bool get_maximizable();
    void set_maximizable(bool maximizable);
    bool get_resizable();
    void set_resizable(bool resizable);
    WindowObject* get_owner() { return m_owner.get(); }
    void set_owner(WindowObject* owner);
    String* get_renderMode();
    void set_renderMode(String* name);

private:
    String* nameString(const char* name);
    // The code of `name` by `codeOf`; ArgumentError 2004 for a name it does not know.
    int32_t codeOrRefuse(String* name, int32_t (*codeOf)(const char*));

    Zunder::RCMember<coreplayer::WindowInitOptions> m_options;
    Zunder::RCMember<WindowObject> m_owner;
    // gcTrace names m_options and m_owner.
};

}  // namespace Quenvar
