#pragma once
// A value bound under a name: text fields bound to a variable path find the value
// through its box. The box's value is never itself a bound value.

#include "base/legacy/RCScriptAtom.h"
#include "base/memory/RCObject.h"

namespace avm1 {

class ScriptAtomBox : public Zunder::RCObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced;

    ScriptAtomBox(ScriptAtom name, ScriptAtom value);
    ~ScriptAtomBox() override;

    ScriptAtom name() const { return m_name; }
    ScriptAtom value() const { return m_value; }
    // Stores the value unboxed.
    void setValue(ScriptAtom value);

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        m_name.trace(gc);
        m_value.trace(gc);
        return false;
    }

private:
    RCScriptAtom m_name;
    RCScriptAtom m_value;
};

}  // namespace avm1
