/*
 * Decides whether content may use a URL, in two separate stages. checkUrlAccess gives an immediate
 * verdict from the URL, the content's sandbox, the environment and the kind of use; its tests run
 * in a fixed order, and the first that applies names the reason. checkRequest decides on one
 * pending check: it answers at once where sandbox or origin settles the matter and otherwise hands
 * the check to the policy file manager. checkRequestNow wraps it for callers that need a result on
 * return.
 */
#include "net/security/VantorSecurity.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "avm1/actions/ActionList.h"
#include "net/security/PolicyFileManager.h"
#include "net/security/UrlPolicyCheck.h"
#include "net/url/IPAddress.h"
#include "net/url/UrlOrigin.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlText.h"

namespace net {

using coreplayer::SecurityContext;

namespace {

// The ports of services that content must not reach through a web or ftp URL.
constexpr int32_t kRestrictedPorts[] = {
    1,   7,   9,   11,  13,  15,  17,  19,  20,  21,  22,  23,  25,  37,  42,  43,   53,   77,  79,  87,
    95,  101, 102, 103, 104, 109, 110, 111, 113, 115, 117, 119, 123, 135, 139, 143,  179,  389, 465, 512,
    513, 514, 515, 526, 530, 531, 532, 540, 556, 563, 587, 601, 636, 993, 995, 2049, 4045, 6000};

// The cast matters: std::isspace is undefined for negative char values.
std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    return text;
}

bool isOtherServiceScheme(std::string_view url) {
    static constexpr std::string_view kSchemes[] = {
        "telnet:", "news:", "gopher:", "imap:",   "nntp:", "snews:",
        "wais:",   "pop3:", "rtsp:",   "rlogin:", "mms:",  "view-source:"};
    const std::string_view rest = skipSpace(url);
    return std::any_of(std::begin(kSchemes), std::end(kSchemes),
                       [rest](std::string_view scheme) { return startsWithAsciiNoCase(rest, scheme); });
}

// Resolved: a local URL naming a file or drive, any other with an authority.
bool isAbsoluteResult(const UrlResolution& url) {
    return url.isHierarchical();
}

bool isLocalFile(const UrlResolution& url) {
    return url.kind() == UrlResolution::KindLocal;
}

// A local file whose name, before its query or fragment, ends in ".url".
bool isInternetShortcut(const std::string& url) {
    // Without a query or fragment the search gives npos, which the minimum turns into the whole
    // length. "a/b.URL?x=1" is cut to "a/b.URL" and matches.
    const std::string_view path =
        std::string_view(url).substr(0, std::min(url.find_first_of("?#"), url.size()));
    return path.size() >= 4 && equalsAsciiNoCase(path.substr(path.size() - 4), ".url");
}

// The verdict of the content's own sandbox: application and runtime content may reach
// any URL; the local sandboxes leave it to the rules below; remote content has none.
uint32_t sandboxUrlVerdict(int32_t sandboxType) {
    // kAccessNone stands for "no verdict yet" here; checkUrlAccess tests the result as a condition
    // and goes on when it is zero.
    return sandboxType == SecurityContext::kApplication || sandboxType == SecurityContext::kRuntime
               ? kAccessAllowed
               : kAccessNone;
}

}  // namespace

bool VantorSecurity::hasMalformedScheme(std::string_view url) {
    // Only the text before the first colon is judged, and a delimiter met earlier means there is
    // no scheme. So "a_b:c" is malformed, while "a/b_c:d" and "a-b:c" are not.
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '\0' || c == ' ' || c == '#' || c == '/' || c == ';' || c == '=' || c == '?') return false;
        if (c != ':') continue;
        return std::any_of(url.begin(), url.begin() + i,
                           [](char s) { return !std::isalnum(static_cast<unsigned char>(s)) && s != '-'; });
    }
    return false;
}

bool VantorSecurity::isRestrictedPort(int32_t port, bool ftp) {
    // FTP's own ports are closed to web URLs only.
    if (ftp && (port == 20 || port == 21)) return false;
    return std::find(std::begin(kRestrictedPorts), std::end(kRestrictedPorts), port) !=
           std::end(kRestrictedPorts);
}

bool VantorSecurity::isSecurityContextTrusted(const SecurityContext* context,
                                              const UrlAccessEnvironment& environment) {
    if (context && (context->sandboxType == SecurityContext::kApplication ||
                    context->sandboxType == SecurityContext::kRuntime))
        return true;
    // A missing context is not refused outright: it counts as trusted when the user started the
    // action.
    return environment.userInitiated;
}

uint32_t VantorSecurity::checkUrlAccess(std::string_view url, const SecurityContext* context,
                                        const UrlAccessEnvironment& environment, UrlAccessMode mode,
                                        bool requireUserAction) {
    if (url.empty() || !context) return kAccessNone;
    const int32_t sandbox = context->sandboxType;
    if (requireUserAction && !isSecurityContextTrusted(context, environment))
        return kAccessNeedsUserInteraction;
    if (sandbox != SecurityContext::kApplication &&
        environment.networkingMode == UrlAccessEnvironment::kNetworkingNone)
        return kAccessNetworkingNotAllowed;
    if (hasMalformedScheme(url)) return kAccessForbiddenProtocol;
    if (sandbox == SecurityContext::kLocalWithFile && isOtherServiceScheme(url))
        return kAccessLocalWithFileToInternet;
    if (isScriptUrl(url) && mode != UrlAccessMode::Navigation) return kAccessScriptingUrl;

    const UrlResolution base(context->url);
    const UrlResolution resolved(std::string(url), &base);
    // A URL that is still not hierarchical after resolving against the content's URL is allowed
    // here, before the port and sandbox rules.
    if (!isAbsoluteResult(resolved)) return kAccessAllowed;
    const bool webOrFtp =
        resolved.kind() == UrlResolution::KindWeb || resolved.kind() == UrlResolution::KindFtp;
    // This precedes the sandbox verdict, so runtime content is held to it although it may
    // otherwise reach any URL. Remote content asking for port 25 over http gets
    // kAccessRestrictedPort.
    if (sandbox != SecurityContext::kLocalTrusted && sandbox != SecurityContext::kApplication && webOrFtp &&
        isRestrictedPort(resolved.serverPort(), resolved.kind() == UrlResolution::KindFtp))
        return kAccessRestrictedPort;
    if (const uint32_t verdict = sandboxUrlVerdict(sandbox)) return verdict;

    const bool localFile = isLocalFile(resolved);
    switch (sandbox) {
        case SecurityContext::kLocalTrusted:
            return kAccessAllowed;
        case SecurityContext::kLocalWithFile:
            if (!localFile || isInternetShortcut(resolved.url())) return kAccessLocalWithFileToInternet;
            return kAccessAllowed;
        case SecurityContext::kLocalWithNetwork:
            // Content with the network may load local files but neither read their data nor
            // navigate to them.
            if (!localFile) return kAccessAllowed;
            if (mode == UrlAccessMode::ContentLoad || mode == UrlAccessMode::OtherLoad) return kAccessAllowed;
            if (mode == UrlAccessMode::DataRead || mode == UrlAccessMode::Navigation)
                return kAccessLocalResource;
            return kAccessNone;
        default:
            return localFile ? kAccessLocalResource : kAccessAllowed;
    }
}

void VantorSecurity::checkRequest(std::unique_ptr<UrlPolicyCheck> check, PolicyFileManager& manager,
                                  bool httpsNeedsPolicy) {
    auto deliver = [&check](bool allowed) {
        // The address is handed over while the check still exists, and the callback is moved out
        // so that the check is gone before it runs. `check` is null afterwards, so each use
        // returns at once.
        check->settle();
        auto callback = std::move(check->callback);
        check.reset();
        if (callback) callback(allowed);
    };
    const int32_t sandbox = check->requesterSandbox;
    if (sandboxUrlVerdict(sandbox) == kAccessAllowed || sandbox == SecurityContext::kLocalTrusted ||
        sandbox == SecurityContext::kLocalWithFile)
        return deliver(true);

    std::string target = check->targetUrl;
    // Without a colon outside brackets the target is relative and is resolved against the
    // requester. The absolute form is stored back, because the manager receives the check itself.
    if (!hasUnbracketedColon(target)) {
        const UrlResolution base(check->requesterUrl);
        target = UrlResolution(target, &base).url();
        canonicalizeIpHost(target);
        if (!hasUnbracketedColon(target)) return deliver(true);
        check->targetUrl = target;
    }
    const bool web = isWebSchemeUrl(target);
    const bool socket = !web && (startsWithAsciiNoCase(target, "xmlsocket://") ||
                                 startsWithAsciiNoCase(target, "tlssocket://"));
    const bool localFile = !web && !socket && UrlResolution(target).kind() == UrlResolution::KindLocal;
    // Of the remaining schemes, only a local file asked for by local content with the network is
    // granted.
    if (!web && !socket) return deliver(sandbox == SecurityContext::kLocalWithNetwork && localFile);
    if (sandbox == SecurityContext::kLocalWithNetwork) return manager.evaluate(std::move(check));

    const bool httpsTarget = startsWithAsciiNoCase(target, "https:");
    const bool httpsRequester = startsWithAsciiNoCase(check->requesterUrl, "https:");
    // This comes before the origin comparison, so a socket needs a policy file even to the
    // requester's own host.
    if (socket || (httpsNeedsPolicy && httpsTarget && !httpsRequester))
        return manager.evaluate(std::move(check));
    if (equalsAsciiNoCase(originKey(target, true), originKey(check->requesterUrl, true)))
        return deliver(true);
    manager.evaluate(std::move(check));
}

uint32_t VantorSecurity::checkRequestNow(std::unique_ptr<UrlPolicyCheck> check, PolicyFileManager& manager) {
    // This initial value survives when the callback never runs, which tells an undecided check
    // from a refused one. The callback writes to a local variable, so it must not run after the
    // return; `synchronous` has undecided checks dropped instead of kept.
    uint32_t result = kAccessPolicyFileRequired;
    check->synchronous = true;
    check->callback = [&result](bool allowed) {
        result = allowed ? kAccessAllowed : kAccessNoPolicyFileGranted;
    };
    checkRequest(std::move(check), manager);
    return result;
}

}  // namespace net
