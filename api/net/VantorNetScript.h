#pragma once
// The player's package functions of vantor.net. `navigateToURL` checks a request the
// way the player checks a browser navigation, then queues it on the player's URL
// request queue; the player hands it to the platform's navigation when it dispatches
// the queue, so nothing opens while the script runs.
//
// The checks, in order: a caller and a request (TypeError 2007), a URL (TypeError 2007
// naming "url"), no digest (IOError 2042), only simple headers (SecurityError 3769), the
// player's URL check for a browser navigation (`net::VantorSecurity::checkUrlAccess`),
// then the navigation's own verdict (`navigationVerdict`; refusals of either raised by
// `throwSecurityErrorForResult`), the navigation schemes of the caller's sandbox, no
// "asfunction:" URL (SecurityError 2157) and the host-scripting rule for scripting URLs
// and same-window targets (SecurityError 2051 and 2137). A request the queue refuses is
// IOError 2026. This platform has no hosting page: the host page's URL is unknown.

#include <cstdint>
#include <string>

#include "net/security/VantorSecurity.h"

namespace coreplayer {
class PlayerToplevel;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class ScriptObject;
class String;
class URLRequestObject;

class VantorNetScript {
public:
    // The verdicts of a URL access check are the player's access results.
    using Verdict = net::AccessResult;

    // ----- natives; `global` is the global object of the running script
    static void navigateToURL(ScriptObject* global, URLRequestObject* request, String* window);
    // Sends the request (resolved against the caller's URL) and drops the answer: the same
    // caller, argument, digest and header checks, then the player's URL check for a data
    // read, whose refusals are raised; no event reaches the script.
    // (Declared among the built package functions, where the request is typed as an object.)
    static void sendToURL(ScriptObject* global, ScriptObject* request);

    // The verdict for `caller` navigating a browser window to `url`.
    static Verdict navigationVerdict(const std::string& url, const coreplayer::SecurityContext& caller);
    // Whether the caller's sandbox may navigate to the URL's scheme.
    static bool isNavigationAllowed(const std::string& url, int32_t sandboxType, bool userInitiated);
    // The SecurityError of a refusal code; codes 0 and 1 return.
    static void throwSecurityErrorForResult(coreplayer::PlayerToplevel* toplevel, int32_t code,
                                            const char* apiName, const std::string& callerUrl,
                                            const std::string& targetUrl);
};

}  // namespace Quenvar
