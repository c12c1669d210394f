#pragma once
// The native halves of the application's icons. A plain icon keeps the bitmaps its
// script half is given (`m_slots`). The dock, window and system tray icons would pass
// their bitmaps, menu and tooltip to a platform icon; this platform attaches none, so a
// dock or tray icon reads no bitmaps (a new empty Array), a size of 0 and no menu, keeps
// nothing set but a tray icon's tooltip, and never bounces; a window icon keeps the
// Array last set.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class IconObject : public EventDispatcherObject {
public:
    IconObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_desktop_Icon::instance::Slots m_slots;
};

class InteractiveIconObject : public IconObject {
public:
    using IconObject::IconObject;
};

// The dock and tray icons' shared answers without a platform icon.
class PlatformIconObject : public InteractiveIconObject {
public:
    using InteractiveIconObject::InteractiveIconObject;

    // ----- natives
    ScriptObject* get_bitmaps();
    void set_bitmaps(ScriptObject* /*bitmaps*/) {}
    int32_t get_width() { return 0; }
    int32_t get_height() { return 0; }
    ScriptObject* get_menu() { return nullptr; }
    void set_menu(ScriptObject* /*menu*/) {}
};

class DockIconObject : public PlatformIconObject {
public:
    using PlatformIconObject::PlatformIconObject;
    void bounce(String* /*priority*/) {}
};

class SystemTrayIconObject : public PlatformIconObject {
public:
    using PlatformIconObject::PlatformIconObject;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    String* get_tooltip() { return m_tooltip.get(); }
    void set_tooltip(String* tooltip) { m_tooltip = tooltip; }

private:
    Zunder::RCMember<String> m_tooltip;
    // gcTrace names m_tooltip.
};

class WindowIconObject : public InteractiveIconObject {
public:
    using InteractiveIconObject::InteractiveIconObject;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    ScriptObject* get_bitmaps() { return m_bitmaps.get(); }
    void set_bitmaps(ScriptObject* bitmaps) { m_bitmaps = bitmaps; }
    int32_t get_width() { return 0; }
    int32_t get_height() { return 0; }

private:
    Zunder::RCMember<ScriptObject> m_bitmaps;
    // gcTrace names m_bitmaps.
};

// The class objects: plain class objects whose prototype is a new empty Object.
class IconClass : public ClassClosure {
public:
    explicit IconClass(VTable* classVTable);
};
class InteractiveIconClass : public ClassClosure {
public:
    explicit InteractiveIconClass(VTable* classVTable);
};
class DockIconClass : public ClassClosure {
public:
    explicit DockIconClass(VTable* classVTable);
};
class WindowIconClass : public ClassClosure {
public:
    explicit WindowIconClass(VTable* classVTable);
};
class SystemTrayIconClass : public ClassClosure {
public:
    explicit SystemTrayIconClass(VTable* classVTable);
    // The script slots of the class object (MAX_TIP_LENGTH).
    abcblock::Api::vantor_desktop_SystemTrayIcon::statics::Slots m_slots;
};

}  // namespace Quenvar
