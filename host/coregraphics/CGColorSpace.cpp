/*
 * Counts the references to each device RGB space and, beside them, the spaces alive in the whole
 * process; only a creation and a final release move the second count.
 */
#include "host/coregraphics/CGColorSpace.h"

#include <atomic>
#include <cassert>

namespace host {

namespace {

std::atomic<int64_t> liveColorSpaces{0};

}  // namespace

struct CGColorSpace {
    std::atomic<int32_t> references{1};
};

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    liveColorSpaces.fetch_add(1, std::memory_order_relaxed);
    return new CGColorSpace();
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) {
    if (space) space->references.fetch_add(1, std::memory_order_relaxed);
    return space;
}

void CGColorSpaceRelease(CGColorSpaceRef space) {
    if (!space) return;
    int32_t before = space->references.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0);
    // The value read is the one before the decrement, so 1 marks the final release and 2 leaves
    // one holder.
    if (before != 1) return;
    delete space;
    liveColorSpaces.fetch_sub(1, std::memory_order_relaxed);
}

int64_t liveColorSpaceCount() {
    return liveColorSpaces.load(std::memory_order_relaxed);
}

}  // namespace host
