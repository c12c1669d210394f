#include "vm/workers/SerializedValue.h"

#include "vm/builtins/bytes/ByteArray.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

SerializedValue* SerializedValue::write(Toplevel* toplevel, Atom value) {
    ByteArray bytes(toplevel);
    toplevel->writeObject(DataIOBase::kAmf3, bytes, value);
    return new SerializedValue(bytes.bufferForTransfer());
}

// The reading array only looks at the buffer, which stays with this value.
Atom SerializedValue::toAtom(Toplevel* toplevel) {
    ByteArray bytes(toplevel, m_bytes.get(), true);
    return toplevel->readObject(DataIOBase::kAmf3, bytes);
}

}  // namespace Quenvar
