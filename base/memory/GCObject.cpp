#include "base/memory/GCObject.h"

#include "base/memory/GC.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/RCObject.h"

namespace Zunder {

void GCObject::operator delete(void* object) {
    GC::gcOf(object)->free(object);
}
void GCObject::operator delete(void* object, GC* gc, uint32_t /*flags*/) {
    gc->free(object);
}

void GCFinalizedObject::operator delete(void* object) {
    GC::gcOf(object)->free(object);
}
void GCFinalizedObject::operator delete(void* object, GC* gc, uint32_t /*flags*/) {
    gc->free(object);
}

void GCTraceableObject::operator delete(void* object) {
    GC::gcOf(object)->free(object);
}
void GCTraceableObject::operator delete(void* object, GC* gc, uint32_t /*flags*/) {
    gc->free(object);
}

RCObject::RCObject() {
    GC::gcOf(this)->zct().add(this);
}

RCObject::~RCObject() {
    if (m_composite & kInZCT) GC::gcOf(this)->zct().remove(this);
    // A store at the end of a destructor is dead to the compiler; this one is read by
    // the destructors of objects dying in the same sweep, so it is volatile.
    *const_cast<volatile uint32_t*>(&m_composite) = 0;
}

}  // namespace Zunder
