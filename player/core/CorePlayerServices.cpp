// Small services of the player for movies: recognising the print commands of legacy
// URLs.

#include <strings.h>

#include "player/core/CorePlayer.h"

namespace coreplayer {

bool CorePlayer::isPrintCommand(const char* url) {
    if (!url) return false;
    while (*url == ' ') ++url;
    return strncasecmp(url, "Print:", 6) == 0 || strncasecmp(url, "PrintAsBitmap:", 14) == 0;
}

}  // namespace coreplayer
