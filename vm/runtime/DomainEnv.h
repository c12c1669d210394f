#pragma once
// The run-time side of a domain: where definitions are found for code loaded into it.
// So far it carries the toplevel that code of the domain runs under.

#include "memory/GCMember.h"

namespace Quenvar {

class Toplevel;

class DomainEnv : public Zunder::GCTraceableObject {
public:
    explicit DomainEnv(Toplevel* toplevel) : m_toplevel(toplevel) {}

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(static_cast<const void*>(m_toplevel.get()));
        return false;
    }

    Toplevel* toplevel() const { return m_toplevel; }

private:
    Zunder::GCMember<Toplevel> m_toplevel;
};

}  // namespace Quenvar
