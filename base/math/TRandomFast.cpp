#include "base/math/TRandomFast.h"

#include <cstdint>

#include "base/math/NumberHelpers.h"
#include "base/platform/PlatformTimer.h"

namespace Zunder {

uint32_t TRandomFast::random() {
    if (state == 0) {
        state = platformTimerMillis();
        mask = 0x48000000;
        limit = 0x7FFFFFFF;
    }
    const bool shiftedOutOne = (state & 1) != 0;
    state >>= 1;
    if (shiftedOutOne) state ^= mask;
    return uint32_t(hashNoise32(int32_t(state * 71u))) & 0x7FFFFFFFu;
}

}  // namespace Zunder
