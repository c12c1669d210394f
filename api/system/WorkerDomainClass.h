#pragma once
// The class object of WorkerDomain: a plain class object whose prototype is a new empty
// Object, holding the one WorkerDomain of its toplevel.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class WorkerDomainObject;

class WorkerDomainClass : public ClassClosure {
public:
    explicit WorkerDomainClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The toplevel's WorkerDomain (made on first use, without a script constructor).
    WorkerDomainObject* current();

private:
    Zunder::RCMember<WorkerDomainObject> m_current;
    // gcTrace names m_current.
};

}  // namespace Quenvar
