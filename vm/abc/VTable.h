#pragma once
// The dispatch table of a type, which every script object points to. So far it
// carries the toplevel the type belongs to, the base VTable, the type itself and the
// procedure that creates instances; method slots follow later.

#include <cstddef>

#include "memory/GCMember.h"
#include "memory/GCObject.h"

namespace Quenvar {

class AvmCore;
class ScriptObject;
class Toplevel;
class Traits;

class VTable final : public Zunder::GCTraceableObject {
public:
    // Makes a new, not yet initialised instance for the class object given.
    using CreateInstanceProc = ScriptObject* (*)(ScriptObject* classObject);

    // The procedure is the base's, or without a base one that raises TypeError 1107.
    VTable(Traits* traits, VTable* base, Toplevel* toplevel);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    Toplevel* toplevel() const { return m_toplevel; }
    VTable* base() const { return m_base; }
    Traits* traits() const { return m_traits; }
    AvmCore* core() const;

    CreateInstanceProc createInstanceProc;

    // For classes whose instances cannot be made: TypeError 1107.
    static ScriptObject* createInstanceWithoutProcedure(ScriptObject* classObject);

private:
    Zunder::GCMember<Toplevel> m_toplevel;
    Zunder::GCMember<VTable> m_base;
    Zunder::GCMember<Traits> m_traits;
    // gcTrace names m_toplevel, m_base and m_traits.
};

}  // namespace Quenvar
