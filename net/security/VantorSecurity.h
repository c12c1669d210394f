#pragma once
// The player's URL checks: whether content of a security context may reach a URL at all
// (a load, a data read, a browser navigation), before any policy file is asked. The
// answer is an access result code; 1 allows, 0 is a refusal with nothing to report, and
// the others are refusals, each with its script error (api/net/VantorNetScript.h).
//
// The checks, first match wins: no URL or no context (0); a user action asked for and
// absent (11); networking switched off for content other than the application's (8); a
// scheme with a character other than a letter, digit or '-' (7); for local-with-file
// content the schemes of other network services (6); a scripting URL outside a browser
// navigation (10); then, on the URL resolved against the content's own: a relative result
// is allowed; a restricted port of an http, https or ftp URL (9) for content that is
// neither local-trusted nor the application's; the sandbox's own verdict (application
// and runtime content: allowed); and the rules of the local sandboxes: local-trusted
// reaches everything, local-with-file only local files that are no internet shortcuts
// (6), local-with-network only the network unless it loads content (5), and remote
// content never a local file (5). Every host and port is the URL's own server's
// (`UrlResolution::getHost`, `serverPort`), so user information cannot pass for a host.

#include <cstdint>
#include <memory>
#include <string_view>

namespace coreplayer {
struct SecurityContext;
}  // namespace coreplayer

namespace net {

class PolicyFileManager;
struct UrlPolicyCheck;

// The verdicts of a URL access check, which the script functions share.
enum AccessResult : uint32_t {
    kAccessNone = 0,
    kAccessAllowed = 1,
    kAccessCannotAccess = 2,
    kAccessPolicyFileRequired = 3,
    kAccessNoPolicyFileGranted = 4,
    kAccessLocalResource = 5,
    kAccessLocalWithFileToInternet = 6,
    kAccessForbiddenProtocol = 7,
    kAccessNetworkingNotAllowed = 8,
    kAccessRestrictedPort = 9,
    kAccessScriptingUrl = 10,
    kAccessNeedsUserInteraction = 11,
};

// What a URL is checked for.
enum class UrlAccessMode : int32_t { DataRead = 1, ContentLoad = 2, OtherLoad = 3, Navigation = 5 };

// The player's state a URL check reads.
struct UrlAccessEnvironment {
    enum NetworkingMode : int32_t { kNetworkingAll = 0, kNetworkingInternal = 1, kNetworkingNone = 2 };
    int32_t networkingMode = kNetworkingAll;
    // Whether the running action counts as the user's (a user event, or the override).
    bool userInitiated = false;
};

class VantorSecurity {
public:
    static uint32_t checkUrlAccess(std::string_view url, const coreplayer::SecurityContext* context,
                                   const UrlAccessEnvironment& environment, UrlAccessMode mode,
                                   bool requireUserAction);
    // A scheme is read up to the first ':' before any of NUL, blank, '#', '/', ';', '=' and
    // '?'; one with a character other than a letter, digit or '-' is malformed.
    static bool hasMalformedScheme(std::string_view url);

    // Whether content may read data of, send headers to or open a socket to the check's
    // target: application, runtime and local content that may not use the network decide
    // at once, as do targets of the requester's own origin (by the server host of both
    // URLs; an https target only for an https requester when `httpsNeedsPolicy`); socket
    // targets and other origins go to the policy files. The verdict always comes through
    // the check's callback: at once, or later from the policy file manager.
    static void checkRequest(std::unique_ptr<UrlPolicyCheck> check, PolicyFileManager& manager,
                             bool httpsNeedsPolicy = true);
    // The same check answered now, its callback replaced: kAccessAllowed,
    // kAccessNoPolicyFileGranted, or kAccessPolicyFileRequired (3) when a policy file still
    // loading, or not asked for yet, would decide it.
    static uint32_t checkRequestNow(std::unique_ptr<UrlPolicyCheck> check, PolicyFileManager& manager);

    // Whether content may connect to `port` for an http, https or ftp URL (ftp may use the
    // ports of its own service, 20 and 21).
    static bool isRestrictedPort(int32_t port, bool ftp);

    // Whether an action of `context` counts as the user's: application and runtime
    // content always, other content during a user event or with the override set.
    static bool isSecurityContextTrusted(const coreplayer::SecurityContext* context,
                                         const UrlAccessEnvironment& environment);
};

}  // namespace net
