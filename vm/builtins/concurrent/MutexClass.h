#pragma once
// The class object of Mutex. It makes instances that hold no native mutex until their
// `ctor` runs; one that arrives from another worker is made over that worker's mutex
// without a script constructor.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class MutexObject;
class SharedMutex;
class Toplevel;

class MutexClass : public ClassClosure {
public:
    static constexpr int kClassId = 48;

    explicit MutexClass(VTable* classVTable);
    static MutexClass* of(Toplevel* toplevel);

    // The toplevel's Mutex for `mutex`: the one entered for it in the shared-object map,
    // else a new one over it (no script constructor runs), entered there.
    static MutexObject* objectFor(Toplevel* toplevel, SharedMutex* mutex);

    // ----- natives
    // Whether the calling core runs a worker.
    bool get_isSupported();
};

}  // namespace Quenvar
