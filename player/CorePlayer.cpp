/*
 * Keeps the player's timeline registry and answers lookups over its layer movies by scanning the
 * list in order, so the first match wins and a miss gives null.
 */
#include "player/CorePlayer.h"

#include <algorithm>
#include <cstring>

#include "player/ScriptPlayer.h"

namespace coreplayer {

void CorePlayer::registerScriptThread(ScriptThread* thread) {
    scriptThreads.push_back(thread);
}

void CorePlayer::forgetScriptThread(ScriptThread* thread) {
    std::erase(scriptThreads, thread);
}

ScriptPlayer* CorePlayer::findMovieByLayer(int32_t layer) const {
    for (ScriptPlayer* movie : layerMovies)
        if (movie->depth == layer)
            return movie;
    return nullptr;
}

// The whole URL must match, including case and any query text.
ScriptPlayer* CorePlayer::findLoadedMovie(const char* url) const {
    for (ScriptPlayer* movie : layerMovies)
        if (movie->url == url)
            return movie;
    return nullptr;
}

void CorePlayer::setMovieSize(int32_t width, int32_t height, int) {
    movieWidth = width;
    movieHeight = height;
}

}  // namespace coreplayer
