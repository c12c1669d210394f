// The dispatch of the player's queued URL requests. Every queued request is a browser
// navigation whose access checks ran when it was made, so dispatch hands it to the
// platform's navigation; an "asfunction:" URL is a script call, never a navigation, and
// no link target may make one yet, so it is dropped.

#include <strings.h>

#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

bool isScriptCallUrl(const std::string& url) {
    size_t start = 0;
    while (start < url.size() &&
           (url[start] == ' ' || url[start] == '\t' || url[start] == '\r' || url[start] == '\n'))
        ++start;
    static constexpr char kPrefix[] = "asfunction:";
    return url.size() - start >= sizeof kPrefix - 1 &&
           strncasecmp(url.c_str() + start, kPrefix, sizeof kPrefix - 1) == 0;
}

}  // namespace

void CorePlayer::doUrlRequests(bool discardAll) {
    const bool discard = discardAll || checkResourceLimitStop();
    for (const QueuedUrlRequest& request : urlRequests.takeAll()) {
        if (discard || request.url.empty() || isScriptCallUrl(request.url)) continue;
        navigateToUrl(request.url.c_str(), request.target.c_str(), request.userInitiated);
    }
}

}  // namespace coreplayer
