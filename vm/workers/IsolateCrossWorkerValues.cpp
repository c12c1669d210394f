// How a value of one worker is put into a form that another worker can read.

#include "builtins/bytes/ByteArrayObject.h"
#include "builtins/bytes/ByteArrayTransfer.h"
#include "builtins/concurrent/ConditionClass.h"
#include "builtins/concurrent/ConditionObject.h"
#include "builtins/concurrent/MutexClass.h"
#include "builtins/concurrent/MutexObject.h"
#include "builtins/concurrent/SharedObjectTransfer.h"
#include "workers/Isolate.h"
#include "workers/ScalarCrossWorkerValues.h"
#include "workers/SerializedValue.h"

namespace Quenvar {

CrossWorkerValue* Isolate::makeCrossWorkerValue(Toplevel* toplevel, Atom value) {
    if (value == kUndefinedAtom) return nullptr;
    if (isBooleanAtom(value)) return new CrossWorkerBoolean(atomBoolean(value));
    if (isIntegerAtom(value)) return new CrossWorkerInteger(atomInteger(value));
    if (isDoubleAtom(value)) return new CrossWorkerDouble(atomDouble(value));
    if (isObjectAtom(value)) {
        ScriptObject* object = atomObject(value);
        if (auto* bytes = dynamic_cast<ByteArrayObject*>(object)) return ByteArrayTransfer::send(bytes);
        if (auto* mutex = dynamic_cast<MutexObject*>(object); mutex && mutex->sharedMutex())
            return new SharedObjectTransfer<SharedMutex, MutexClass>(mutex->sharedMutex());
        if (auto* condition = dynamic_cast<ConditionObject*>(object); condition && condition->sharedCondition())
            return new SharedObjectTransfer<SharedCondition, ConditionClass>(condition->sharedCondition());
    }
    return SerializedValue::write(toplevel, value);
}

}  // namespace Quenvar
