#pragma once
// The native half of a ContextMenu: a menu with the clipboard option set it was made
// with (null for content before version 10).

#include "api/ui/MenuObject.h"

namespace Quenvar {

class ContextMenuObject : public MenuObject {
public:
    ContextMenuObject(VTable* vtable, ScriptObject* delegate);
    ~ContextMenuObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    ScriptObject* clipboardItems() const { return m_clipboardItems.get(); }
    void setClipboardItems(ScriptObject* items) { m_clipboardItems = items; }

private:
    Zunder::RCMember<ScriptObject> m_clipboardItems;
    // gcTrace names m_clipboardItems.
};

}  // namespace Quenvar
