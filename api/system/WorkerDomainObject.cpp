#include "api/system/WorkerDomainObject.h"

#include "api/system/WorkerClass.h"
#include "builtins/objects/VectorClass.h"
#include "core/AvmCore.h"
#include "runtime/Toplevel.h"
#include "workers/Aggregate.h"
#include "workers/Isolate.h"

namespace Quenvar {

// The Worker class is made first, so the list is typed by it.
ScriptObject* WorkerDomainObject::listWorkers() {
    WorkerClass* workerClass = WorkerClass::of(toplevel());
    Isolate* calling = core()->boundIsolate();
    if (!calling) return VectorClass::of(toplevel())->newVector(workerClass);
    return calling->aggregate()->listWorkers(toplevel());
}

}  // namespace Quenvar
