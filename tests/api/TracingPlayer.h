#pragma once
// A player that keeps the lines scripts trace, for tests that read them back.

#include <string>
#include <vector>

#include "player/core/CorePlayer.h"

namespace Quenvar {

class TracingPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    void traceOutput(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

}  // namespace Quenvar
