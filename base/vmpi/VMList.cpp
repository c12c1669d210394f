#include "base/vmpi/VMList.h"

namespace Zunder {

void installTracedListBlock(void** dataField, void* block) {
    GC* gc = GC::gcOf(block);
    // The header's owner may already be marked: the new block must not stay white
    // behind it.
    if (const void* container = gc->findObjectStart(dataField, true)) {
        GC::writeBarrier(gc, container, dataField, block);
        return;
    }
    *dataField = block;
}

void signalListLengthTooLarge() {
    GCHeap::signalObjectTooLarge();
}

void stopOnListIndexOutOfRange() {
    immediateStop();
}

}  // namespace Zunder
