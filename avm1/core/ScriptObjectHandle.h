#pragma once
// How holders reach a legacy object without keeping it alive: a weak reference, and
// for an object of a display object the dotted target path it had when the handle was
// made, by which a dead handle would find its movie clip again. Handles outlive their
// objects; an object's release clears the weak references of its own handles.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace avm1 {

class ScriptObject;
class ScriptRuntime;

class ScriptObjectHandle : public Zunder::GCTraceableObject {
public:
    explicit ScriptObjectHandle(ScriptObject* object);
    ~ScriptObjectHandle() override;

    // The object; once it is gone, the clip found again from the root movie by the
    // handle's path; null when neither exists or when the running code may not access
    // it and `skipSecurityCheck` is not set.
    ScriptObject* getObject(bool skipSecurityCheck) const;
    void clearTarget() { m_target = nullptr; }
    const char* path() const { return m_path; }

    uint8_t findByPath = 1;

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(m_target);
        return false;
    }

private:
    ScriptRuntime* m_player;
    Zunder::WeakMember<ScriptObject> m_target;
    char* m_path = nullptr;  // systemAlloc'd; null without a display object
    // gcTrace names m_target.
};

}  // namespace avm1
