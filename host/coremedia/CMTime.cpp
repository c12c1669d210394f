#include "host/coremedia/CMTime.h"

#include <limits>

namespace host {

namespace {

// The rank of a time in the order of non-numeric kinds; numeric times share rank 1.
int rankOf(CMTime time) {
    if (!(time.flags & kCMTimeFlags_Valid)) return 4;
    if (time.flags & kCMTimeFlags_NegativeInfinity) return 0;
    if (time.flags & kCMTimeFlags_Indefinite) return 2;
    if (time.flags & kCMTimeFlags_PositiveInfinity) return 3;
    return 1;
}

}  // namespace

CMTime CMTimeMake(int64_t value, int32_t timescale) {
    if (timescale <= 0) return kCMTimeInvalid;
    return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

bool CMTimeIsNumeric(CMTime time) {
    return rankOf(time) == 1 && time.timescale > 0;
}

double CMTimeGetSeconds(CMTime time) {
    switch (rankOf(time)) {
        case 0:
            return -std::numeric_limits<double>::infinity();
        case 3:
            return std::numeric_limits<double>::infinity();
        case 1:
            if (time.timescale > 0) return double(time.value) / double(time.timescale);
            [[fallthrough]];
        default:
            return std::numeric_limits<double>::quiet_NaN();
    }
}

int32_t CMTimeCompare(CMTime first, CMTime second) {
    const int firstRank = rankOf(first), secondRank = rankOf(second);
    if (firstRank != secondRank) return firstRank < secondRank ? -1 : 1;
    if (firstRank != 1) return 0;
    // value1 / scale1 against value2 / scale2, cross-multiplied in 128 bits so that no
    // pair of 64-bit values and 32-bit scales overflows.
    const __int128 left = __int128(first.value) * second.timescale;
    const __int128 right = __int128(second.value) * first.timescale;
    return left < right ? -1 : left > right ? 1 : 0;
}

}  // namespace host
