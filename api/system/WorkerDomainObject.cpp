/*
 * Creates workers for script and lists the running ones. A new Worker gets its movie first, then
 * an isolate from the calling worker's aggregate, and its thread does not start here.
 */
#include "api/system/WorkerDomainObject.h"

#include "api/system/WorkerClass.h"
#include "api/system/WorkerDomainClass.h"
#include "api/system/WorkerObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"
#include "vm/workers/Aggregate.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {

WorkerObject* WorkerDomainObject::createWorker(ScriptObject* swf, bool giveAppPrivileges) {
    // Tested before the movie, so without worker support even a null swf gives null and no error.
    if (!WorkerDomainClass::workersAreSupported(core())) return nullptr;
    if (!swf) toplevel()->throwNullArgumentError("swf");
    WorkerClass* workerClass = WorkerClass::of(toplevel());
    auto* worker = static_cast<WorkerObject*>(workerClass->ivtable()->createInstanceProc(workerClass));
    worker->setByteCode(swf);
    Isolate* calling = core()->boundIsolate();
    // With no calling isolate there is no aggregate to ask, so the Worker is returned unbound,
    // holding only its movie.
    if (!calling) return worker;
    if (FixedHeapRef<Isolate> made = calling->aggregate()->newIsolate(calling)) {
        worker->bind(made.get());
        // The sandbox is set before the Worker reaches script, hence before start can be called on
        // it.
        made->setRequestedSandbox(giveAppPrivileges ? kApplicationSandbox : kLocalWithNetworkSandbox);
    }
    return worker;
}

// The Worker class is made first, so the list is typed by it.
ScriptObject* WorkerDomainObject::listWorkers() {
    WorkerClass* workerClass = WorkerClass::of(toplevel());
    Isolate* calling = core()->boundIsolate();
    if (!calling) return VectorClass::of(toplevel())->newVector(workerClass);
    return calling->aggregate()->listWorkers(toplevel());
}

}  // namespace Quenvar
