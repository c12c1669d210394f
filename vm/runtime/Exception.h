#pragma once
// The record of a thrown script value: the value, the stack trace taken when it was
// made (or the one an Error object already carries), and flags. The value is a counted
// atom store, released when the record dies.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class AvmCore;
class StackTrace;

class Exception : public Zunder::GCTraceableObject {
public:
    enum Flag : uint32_t {
        // Script handlers never catch it.
        kUncatchable = 0x1,
        // The debugger has been told (and handled it, when the flag stays set).
        kSeenByDebugger = 0x2,
        // Not reported to telemetry.
        kNoTelemetry = 0x4,
    };

    static Exception* create(AvmCore* core, Atom atom);
    ~Exception() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    Atom atom = kUndefinedAtom;
    Zunder::GCMember<StackTrace> stackTrace;
    uint32_t flags = 0;
    // gcTrace names atom and stackTrace.

private:
    Exception() = default;
};

}  // namespace Quenvar
