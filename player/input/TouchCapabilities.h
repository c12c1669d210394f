#pragma once
// What a platform says of its touch input: the input modes it supports (a mask of the
// player's InputMode bits: 1 touch points, 2 gestures), the most touch points it tracks
// and the gestures it recognizes, in the order scripts are given them.
//
// A player that holds such a record (`CorePlayer::touchCapabilities`) answers its touch
// queries from it, as a platform player would: every mode of the mask is supported, a
// mode other than none outside the mask is refused and the mode stays, and the gesture
// list is the record's once the mask has the gesture bit. A player without one keeps its
// own answers, which depend on the platform's touch-support report alone.

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

struct TouchCapabilities {
    uint32_t supportedInputModes = 0;
    int32_t maxTouchPoints = 0;
    std::vector<std::string> gestures;

    bool supportsMode(uint8_t mode) const { return mode == 0 || (supportedInputModes & mode) != 0; }
};

}  // namespace coreplayer
