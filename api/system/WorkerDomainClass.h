#pragma once
// The class object of WorkerDomain: a plain class object whose prototype is a new empty
// Object, holding the one WorkerDomain of its toplevel.
//
// Workers are supported when the SWF version level of the application's main player is
// above kLastSwfVersionLevelWithoutWorkers (48); a core without a player has the
// application's default level. Worker and WorkerDomain answer the same.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class WorkerDomainObject;

class WorkerDomainClass : public ClassClosure {
public:
    explicit WorkerDomainClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    static constexpr int32_t kLastSwfVersionLevelWithoutWorkers = 48;

    // The toplevel's WorkerDomain (made on first use, without a script constructor).
    WorkerDomainObject* current();
    static bool workersAreSupported(AvmCore* core);

    // ----- natives
    bool get_isSupported() { return workersAreSupported(core()); }

private:
    Zunder::RCMember<WorkerDomainObject> m_current;
    // gcTrace names m_current.
};

}  // namespace Quenvar
