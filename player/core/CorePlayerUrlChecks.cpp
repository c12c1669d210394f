/*
 * Forwards CorePlayer's URL checks, arguments unchanged, to the net functions that decide them.
 */
#include <string>
#include <string_view>

#include "net/url/UrlOrigin.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

// When this is true, processUrlRequest drops the request unless net::canScriptHost accepts its
// security context.
bool CorePlayer::isScriptUrl(std::string_view url) {
    return net::isScriptUrl(url);
}

bool CorePlayer::isWebSchemeUrl(std::string_view url) {
    return net::isWebSchemeUrl(url);
}

std::string CorePlayer::getPolicyFileUrl(std::string_view url, bool exact) {
    return net::originKey(url, exact);
}

}  // namespace coreplayer
