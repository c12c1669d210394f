#pragma once
// A FileFilter: the description, extension list and type list a browse offers the user,
// three strings, empty until set.

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class FileFilterObject : public ScriptObject {
public:
    FileFilterObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    String* get_description();
    void set_description(String* value) { m_description = value; }
    String* get_extension();
    void set_extension(String* value) { m_extension = value; }
    String* get_macType();
    void set_macType(String* value) { m_macType = value; }

private:
    String* orEmpty(String* text);

    Zunder::RCMember<String> m_description;
    Zunder::RCMember<String> m_extension;
    Zunder::RCMember<String> m_macType;
    // gcTrace names the three strings.
};

}  // namespace Quenvar
