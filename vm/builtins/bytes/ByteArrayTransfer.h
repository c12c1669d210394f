#pragma once
// A byte array on its way to another worker: the buffer of a shareable array, which
// both workers then use, or a copy of a private array's bytes. A worker that reads a
// shareable buffer again gets the object it made for it the first time; a private
// copy becomes a new array at every read.

#include "vm/builtins/bytes/ByteArrayBuffer.h"
#include "vm/workers/CrossWorkerValue.h"
#include "vm/workers/FixedHeapRef.h"

namespace Quenvar {

class ByteArrayObject;

class ByteArrayTransfer final : public CrossWorkerValue {
public:
    // The sending side; the sending toplevel remembers a shareable array for its buffer.
    static ByteArrayTransfer* send(ByteArrayObject* object);
    Atom toAtom(Toplevel* toplevel) override;
    CrossWorkerValue* clone() const override { return new ByteArrayTransfer(m_buffer, m_shareable); }

private:
    ByteArrayTransfer(FixedHeapRef<ByteArrayBuffer> buffer, bool shareable)
        : m_buffer(std::move(buffer)), m_shareable(shareable) {}

    FixedHeapRef<ByteArrayBuffer> m_buffer;
    const bool m_shareable;
};

}  // namespace Quenvar
