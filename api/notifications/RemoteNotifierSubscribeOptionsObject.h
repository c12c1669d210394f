#pragma once
// The options of a remote-notification subscription: the styles asked for, a Vector of
// String that keeps only the known style names ("alert", "sound", "badge"), in the order
// given. A new object asks for none.

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class RemoteNotifierSubscribeOptionsObject : public ScriptObject {
public:
    RemoteNotifierSubscribeOptionsObject(VTable* vtable, ScriptObject* delegate)
        : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    ScriptObject* get_notificationStyles() { return m_notificationStyles; }
    // A new Vector of the known style names of `styles`, in their order; empty for null.
    void set_notificationStyles(ScriptObject* styles);

private:
    Zunder::RCMember<ScriptObject> m_notificationStyles;
    // gcTrace names m_notificationStyles.
};

}  // namespace Quenvar
