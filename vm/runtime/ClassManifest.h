#pragma once
// The builtin class objects by builtin class id. A slot is filled once: on the first
// request, by running the script that defines the class and reading the class from its
// global object, or when the class object is made (the specialised Vector classes). An
// id the builtin block does not define, or a definition that yields no object, stops
// the process: nothing can run without its builtin classes.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace Quenvar {

class ScriptEnv;
class ScriptObject;

class ClassManifest final : public Zunder::GCTraceableObject {
public:
    // `scriptEnv` is the environment of the builtin block's script, through whose
    // domain and scope the defining scripts are found.
    static ClassManifest* create(Zunder::GC* gc, uint32_t classCount, ScriptEnv* scriptEnv);
    ~ClassManifest() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    ScriptObject* lazyInitClass(uint32_t classId);
    // Stores `classObject` in slot `classId` when the slot is empty.
    void setClass(uint32_t classId, ScriptObject* classObject);

    uint64_t classCount() const { return m_classCount; }
    ScriptEnv* scriptEnv() const { return m_scriptEnv; }

private:
    ClassManifest(uint64_t classCount, ScriptEnv* scriptEnv);
    Zunder::RCMember<ScriptObject>* slots() {
        return reinterpret_cast<Zunder::RCMember<ScriptObject>*>(this + 1);
    }

    uint64_t m_classCount;
    Zunder::GCMember<ScriptEnv> m_scriptEnv;
    // gcTrace names m_scriptEnv and every class-object slot; the slots follow the object.
};

}  // namespace Quenvar
