#pragma once
// What a script load of a URLRequest starts with: the player's URL check of the resolved
// URL for the caller (a refusal raised as the load method's SecurityError), and the
// transfer settings: the request's method, headers, body and flags, the caller's security
// context for the stream's URL checks, and the player's login credentials for the URL's
// host (never the script's).

#include <string>

#include "net/security/VantorSecurity.h"
#include "net/url/URLStream.h"

namespace coreplayer {
class CorePlayer;
class PlayerToplevel;
struct SecurityContext;
}  // namespace coreplayer

namespace net {
class UrlResolution;
}

namespace Quenvar {

class URLRequestObject;

void checkScriptLoadUrl(coreplayer::PlayerToplevel* toplevel, coreplayer::CorePlayer& player,
                        coreplayer::SecurityContext& caller, const std::string& url, net::UrlAccessMode mode,
                        const char* apiName);

net::URLStream::Request scriptTransferRequest(URLRequestObject& request, coreplayer::CorePlayer& player,
                                              const net::UrlResolution& resolved,
                                              coreplayer::SecurityContext* caller);

}  // namespace Quenvar
