#pragma once
// Sandbox bridges: content of two security domains reaches an object the other side
// offers only through a proxy of its own domain. Every value that crosses is a copy
// made in the receiving domain's toplevel (an AMF3 round trip, so cycles and shared
// sub-objects stay one object each and nesting is bounded), and a function crosses as
// a proxy function that copies its arguments in and its result out: a script Function
// of the receiving domain, made by its Security class's
// `createSandboxBridgeProxyFunction`. Errors thrown on the other side are copied into
// the caller's domain and thrown there.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/exec/ArgumentSpace.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class Exception;
class Toplevel;

// Room for `count` values a bridge copies, zeroed: a call's argument space (on the
// machine stack when small, else on the collector's scratch memory, both scanned),
// given back on every exit.
class BridgeValueBuffer {
public:
    BridgeValueBuffer(Zunder::GC* gc, uint64_t count) : m_space(gc, count * sizeof(Atom), m_stack) {}
    BridgeValueBuffer(const BridgeValueBuffer&) = delete;
    BridgeValueBuffer& operator=(const BridgeValueBuffer&) = delete;
    Atom* values() { return reinterpret_cast<Atom*>(m_space.words()); }

private:
    uint64_t m_stack[ArgumentSpace::kStackSpaceBytes / sizeof(uint64_t)];
    ArgumentSpace m_space;
};

// The toplevel of the running code's domain; `own` without running code.
Toplevel* runningToplevel(Toplevel* own);

// Copies `count` values of `from` into `to`, in order, into `out` (which the caller
// keeps where the collector scans it). A function becomes a proxy function that runs
// it with `receiver` as `this` (null when there is none); one that cannot be made
// (the destination has no Security class, or making it raised) crosses as null.
void duplicateValues(uint32_t count, const Atom* values, Toplevel* from, Toplevel* to, Atom* out,
                     Atom receiver = kNullObjectAtom);
Atom duplicateValue(Atom value, Toplevel* from, Toplevel* to, Atom receiver = kNullObjectAtom);
// A new exception whose value is the copy of the caught one's.
Exception* duplicateException(Exception* caught, Toplevel* from, Toplevel* to);

// The proxy of an offered object: reads and calls go to the target in its own domain,
// with copies both ways; writes and deletions do nothing. It has no prototype and a
// type of its own, bound to the toplevel of the code that asked for it.
class SandboxBridgeObject final : public ScriptObject {
public:
    static SandboxBridgeObject* create(Toplevel* requesting, ScriptObject* offered);
    ~SandboxBridgeObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    ScriptObject* target() const { return m_target; }

    Atom callProperty(const Multiname* name, int argc, Atom* argv) override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom, Atom) override {}
    bool deleteAtomProperty(Atom) override { return false; }
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname*, Atom) override {}
    bool deleteMultinameProperty(const Multiname*) override { return false; }
    bool hasMultinameProperty(const Multiname* name) override;
    Atom nextName(int index) override { return m_target->nextName(index); }
    // The target's value, copied: enumeration never hands out the target's objects.
    Atom nextValue(int index) override;
    int nextNameIndex(int index) override { return m_target->nextNameIndex(index); }

private:
    SandboxBridgeObject(VTable* vtable, ScriptObject* target);

    Zunder::RCMember<ScriptObject> m_target;
    // gcTrace names m_target after the base's fields.
};

}  // namespace Quenvar
