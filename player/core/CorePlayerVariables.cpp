// Variables a movie receives as text: the query of its URL and the host's variables of
// the root movie, name=value pairs separated by '&'.

#include <string>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/QueryStringDecoding.h"

namespace coreplayer {

// The movie's version picks the decoding (the system code page up to version 5, an
// escaped NUL kept as text from version 9); the host may ask for the code page.
void CorePlayer::decodeQueryVariables(ScriptPlayer* movie, const std::string& text, bool stopAtHash) {
    const QueryVariables variables =
        coreplayer::decodeQueryVariables(text, hostUsesCodePage(), movie->swfVersion, false, stopAtHash);
    if (variables.namesClickTag) clickTagReceived(text);
    for (const auto& [name, value] : variables.pairs) setMovieVariable(movie, name, value);
}

void CorePlayer::setMovieVariable(ScriptPlayer* movie, const std::string& name, const std::string& value) {
    movie->setParameter(name, value);
}

}  // namespace coreplayer
