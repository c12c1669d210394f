#pragma once
// A value that travels between workers as AMF3 bytes in a fixed-heap buffer: written
// once by the sending worker, read into new objects by each reading worker, every time
// it is read.

#include "vm/builtins/bytes/ByteArrayBuffer.h"
#include "vm/workers/CrossWorkerValue.h"
#include "vm/workers/FixedHeapRef.h"

namespace Quenvar {

class SerializedValue final : public CrossWorkerValue {
public:
    // `value` written in AMF3 by the sending toplevel.
    static SerializedValue* write(Toplevel* toplevel, Atom value);
    Atom toAtom(Toplevel* toplevel) override;
    CrossWorkerValue* clone() const override { return new SerializedValue(m_bytes); }

private:
    explicit SerializedValue(FixedHeapRef<ByteArrayBuffer> bytes) : m_bytes(std::move(bytes)) {}

    FixedHeapRef<ByteArrayBuffer> m_bytes;
};

}  // namespace Quenvar
