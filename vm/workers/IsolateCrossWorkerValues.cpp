// How a value of one worker is put into a form that another worker can read.

#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/bytes/ByteArrayTransfer.h"
#include "vm/builtins/concurrent/ConditionClass.h"
#include "vm/builtins/concurrent/ConditionObject.h"
#include "vm/builtins/concurrent/MutexClass.h"
#include "vm/builtins/concurrent/MutexObject.h"
#include "vm/builtins/concurrent/SharedObjectTransfer.h"
#include "vm/workers/Isolate.h"
#include "vm/workers/ScalarCrossWorkerValues.h"
#include "vm/workers/SerializedValue.h"

namespace Quenvar {

// The first matching test decides the form, and only values without a direct one pay for
// serialization. Null stands for undefined, not for failure: a channel queues it like any message,
// and its receive answers undefined.
CrossWorkerValue* Isolate::makeCrossWorkerValue(Toplevel* toplevel, Atom value) {
    if (value == kUndefinedAtom) return nullptr;
    if (isBooleanAtom(value)) return new CrossWorkerBoolean(atomBoolean(value));
    if (isIntegerAtom(value)) return new CrossWorkerInteger(atomInteger(value));
    if (isDoubleAtom(value)) return new CrossWorkerDouble(atomDouble(value));
    if (isObjectAtom(value)) {
        ScriptObject* object = atomObject(value);
        if (auto* bytes = dynamic_cast<ByteArrayObject*>(object)) return ByteArrayTransfer::send(bytes);
        // A mutex with no native part falls through to serialization, as does a condition without
        // one; otherwise the native object itself is passed on, so workers contend for the same
        // lock.
        if (auto* mutex = dynamic_cast<MutexObject*>(object); mutex && mutex->sharedMutex())
            return new SharedObjectTransfer<SharedMutex, MutexClass>(mutex->sharedMutex());
        if (auto* condition = dynamic_cast<ConditionObject*>(object);
            condition && condition->sharedCondition())
            return new SharedObjectTransfer<SharedCondition, ConditionClass>(condition->sharedCondition());
    }
    // Writing can run script and throw, so callers must hold no lock that script might need.
    return SerializedValue::write(toplevel, value);
}

}  // namespace Quenvar
