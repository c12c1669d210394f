#pragma once
// A writer movie read whole by a player of its own, for the tests that look at its
// characters without playing it.

#include <cstdint>
#include <vector>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "tools/swf/MovieWriter.h"

namespace rendertest {

struct WrittenMovie {
    explicit WrittenMovie(const swfwriter::MovieDescription& description) {
        const std::vector<uint8_t> file = swfwriter::writeMovie(description);
        player.rootMovie = &movie;
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
    }
    coreplayer::CorePlayer player;
    coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
};

}  // namespace rendertest
