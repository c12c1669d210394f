#pragma once
// A player whose `getTimer` reads a clock the test moves: streams and media clocks of
// the player run on virtual time.

#include <atomic>
#include <cstdint>

#include "player/core/CorePlayer.h"

namespace playertest {

class ClockedPlayer final : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    int32_t getTimer() override { return nowMs.load(); }
    std::atomic<int32_t> nowMs{1000};
};

}  // namespace playertest
