#pragma once
// The native half of StageTextInitOptions: whether the StageText made with it is a
// multi-line field (false until set).

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class StageTextInitOptionsObject : public ScriptObject {
public:
    StageTextInitOptionsObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // ----- natives
    bool get_multiline() const { return m_multiline; }
    void set_multiline(bool multiline) { m_multiline = multiline; }

private:
    bool m_multiline = false;
};

}  // namespace Quenvar
