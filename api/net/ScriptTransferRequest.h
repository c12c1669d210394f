#pragma once
// The transfer settings of a script load of a URLRequest: its method, headers, body and
// flags, the caller's security context for the stream's URL checks, and the player's
// login credentials for the URL's host (never the script's).

#include "net/url/URLStream.h"

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace net {
class UrlResolution;
}

namespace Quenvar {

class URLRequestObject;

net::URLStream::Request scriptTransferRequest(URLRequestObject& request, coreplayer::CorePlayer& player,
                                              const net::UrlResolution& resolved,
                                              coreplayer::SecurityContext* caller);

}  // namespace Quenvar
