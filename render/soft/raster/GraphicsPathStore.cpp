/*
 * Passes the store's over-limit case on to GCHeap, which ends the process.
 */
#include "render/soft/raster/GraphicsPathStore.h"

#include "base/memory/GCHeap.h"

namespace render {

void signalPathStoreTooLarge() {
    Zunder::GCHeap::signalObjectTooLarge();
}

}  // namespace render
