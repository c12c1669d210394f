/*
 * Registers the root with its collector first, then allocates the shared empty representation
 * there and hands that one pointer over in gcTrace.
 */
#include "base/text/String16Context.h"

#include "base/memory/GC.h"
#include "base/text/StringRep16.h"

namespace Zunder {

String16Context::String16Context(GC* gc) : GCRoot(gc, this, sizeof(*this), false, true) {
    m_empty = new (gc, StringRep16::kAllocFlags) StringRep16(nullptr, 0, false);
}

bool String16Context::gcTrace(GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_empty);
    return false;
}

}  // namespace Zunder
