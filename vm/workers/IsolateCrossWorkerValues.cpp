// How a value of one worker is put into a form that another worker can read.

#include "builtins/bytes/ByteArrayObject.h"
#include "builtins/bytes/ByteArrayTransfer.h"
#include "workers/Isolate.h"
#include "workers/ScalarCrossWorkerValues.h"
#include "workers/SerializedValue.h"

namespace Quenvar {

CrossWorkerValue* Isolate::makeCrossWorkerValue(Toplevel* toplevel, Atom value) {
    if (value == kUndefinedAtom) return nullptr;
    if (isBooleanAtom(value)) return new CrossWorkerBoolean(atomBoolean(value));
    if (isIntegerAtom(value)) return new CrossWorkerInteger(atomInteger(value));
    if (isDoubleAtom(value)) return new CrossWorkerDouble(atomDouble(value));
    if (isObjectAtom(value))
        if (auto* bytes = dynamic_cast<ByteArrayObject*>(atomObject(value))) return ByteArrayTransfer::send(bytes);
    return SerializedValue::write(toplevel, value);
}

}  // namespace Quenvar
