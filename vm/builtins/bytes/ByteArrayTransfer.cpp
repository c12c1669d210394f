#include "vm/builtins/bytes/ByteArrayTransfer.h"

#include "vm/builtins/bytes/ByteArrayClass.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// Only a shareable buffer is remembered by address: the object remembered for it holds
// the buffer, so the address cannot come back for another one. A private copy dies with
// its value and its address may be reused, so it is never remembered.
ByteArrayTransfer* ByteArrayTransfer::send(ByteArrayObject* object) {
    ByteArray& bytes = object->byteArray();
    FixedHeapRef<ByteArrayBuffer> buffer = bytes.bufferForTransfer();
    const bool shareable = bytes.isShareable();
    if (shareable) object->toplevel()->getOrAddSharedObject(buffer.get(), object);
    return new ByteArrayTransfer(std::move(buffer), shareable);
}

// A shareable buffer is shared by the object made for it, once per worker; a private
// one is copied into a new array at every read.
Atom ByteArrayTransfer::toAtom(Toplevel* toplevel) {
    if (m_shareable)
        if (ScriptObject* known = toplevel->getSharedObject(m_buffer.get())) return known->toAtom();
    ByteArray view(toplevel, m_buffer.get(), true);
    ByteArrayObject* object = ByteArrayObject::create(toplevel);
    ByteArray& target = object->byteArray();
    if (m_shareable) {
        target.adoptSharedBuffer(view);
        toplevel->getOrAddSharedObject(m_buffer.get(), object);
    } else if (const uint32_t length = view.length()) {
        target.write(view.readableArray(), length);
        target.setPosition(0);
    }
    return object->toAtom();
}

}  // namespace Quenvar
