#pragma once
// The domain of the workers of one application, as one toplevel sees it.

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class WorkerObject;

class WorkerDomainObject : public ScriptObject {
public:
    WorkerDomainObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // ----- natives
    // A new Worker of a new worker, child of the calling one, that will run `swf` once
    // started (TypeError 2007 for a null swf), in the application sandbox with
    // `giveAppPrivileges` and the local-with-network one without; during shutdown it has
    // no worker.
    static constexpr int32_t kApplicationSandbox = 5;
    static constexpr int32_t kLocalWithNetworkSandbox = 2;
    WorkerObject* createWorker(ScriptObject* swf, bool giveAppPrivileges);
    // A new Vector.<Worker> of the running workers, each as this toplevel's Worker for
    // it; empty when the calling core runs no worker.
    ScriptObject* listWorkers();
};

}  // namespace Quenvar
