/*
 * Stores the cookie block and sends every failure here to one trap.
 */
#include "base/vmpi/RandomBlock.h"

#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace detail {
// Zero until filled, so a field guarded earlier would mismatch afterwards.
alignas(64) unsigned char g_randomBlock[kRandomBlockSize];
}

void fillRandomBlock() {
    if (!vmpiGetRandomBytes(detail::g_randomBlock, kRandomBlockSize)) immediateStop();
}

void immediateStop() {
    __builtin_trap();
}

void crashOnTracedListCorruption() {
    immediateStop();
}

void crashOnDataListCorruption() {
    immediateStop();
}

}  // namespace Zunder
