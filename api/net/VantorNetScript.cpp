#include "api/net/VantorNetScript.h"

#include <strings.h>

#include <cctype>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

#include "ApiCallsPackage.vantor.net.h"
#include "api/ApiClassLookup.h"
#include "api/net/URLRequestObject.h"
#include "avm1/actions/ActionList.h"
#include "net/security/AccessDecisions.h"
#include "net/security/VantorSecurity.h"
#include "net/url/HttpHeaders.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/net/PlayerNetAccess.h"
#include "player/net/UrlRequestQueue.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

using coreplayer::PlayerToplevel;
using coreplayer::QueuedUrlRequest;
using coreplayer::SecurityContext;
namespace PlayerErrorId = coreplayer::PlayerErrorId;
namespace URLRequestHeader = abcblock::Api::vantor_net_URLRequestHeader;

namespace {

// The URL's text after its leading white space.
std::string_view trimmedStart(std::string_view url) {
    while (!url.empty() && std::isspace(static_cast<unsigned char>(url.front()))) url.remove_prefix(1);
    return url;
}

bool startsWithCaseless(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool isScriptCallUrl(std::string_view url) {
    return startsWithCaseless(trimmedStart(url), "asfunction:");
}

// A URL with no scheme (no ':' without a '[' before it) is relative to the content.
bool hasScheme(std::string_view url) {
    const size_t colon = url.find(':');
    return colon != std::string_view::npos && url.substr(0, colon).find('[') == std::string_view::npos;
}

bool isLocalFileUrl(std::string_view url) {
    return startsWithCaseless(trimmedStart(url), "file:");
}

// The UTF-8 text of a string; null reads "null".
std::string utf8OrNull(String* text) {
    if (!text) return "null";
    Utf8StringHolder holder(text);
    return std::string(holder.data, size_t(holder.length));
}

// A SecurityError with up to three message arguments; later arguments read as nothing.
[[noreturn]] void throwFormattedSecurityError(PlayerToplevel* toplevel, int32_t id,
                                              std::initializer_list<std::string> arguments) {
    AvmCore* core = toplevel->core();
    String* texts[3] = {nullptr, nullptr, nullptr};
    size_t count = 0;
    for (const std::string& argument : arguments)
        if (count < 3) texts[count++] = core->newStringUTF8FromCString(argument.c_str());
    toplevel->throwSecurityError(id, texts[0], texts[1], texts[2]);
}

// The request's header list as one block of "Name: value" lines; SecurityError 3769 for
// a header a navigation may not send.
std::string headerBlockOf(PlayerToplevel* toplevel, URLRequestObject* request) {
    ScriptObject* headers = request->get_requestHeaders();
    std::string block;
    if (!headers) return block;
    const uint32_t count = headers->getLengthProperty();
    for (uint32_t i = 0; i < count; ++i) {
        const Atom item = headers->getUintProperty(i);
        if (!isObjectAtom(item) || isNullOrUndefinedAtom(item)) continue;
        ScriptObject* header = atomObject(item);
        if (!isApiInstance(toplevel, header, URLRequestHeader::classIndex)) continue;
        const std::string name = utf8OrNull(URLRequestHeader::instance::get_name(header));
        const std::string value = utf8OrNull(URLRequestHeader::instance::get_value(header));
        if (!block.empty()) block += "\r\n";
        block += name + ": " + value;
    }
    // Only the header lines a form could send may go with a navigation.
    if (!net::HttpHeaders(block, net::HttpHeaders::kTakeText).isSimpleHeaderBlock())
        toplevel->throwSecurityError(PlayerErrorId::OnlySimpleHeaders);
    return block;
}

// The running content's toplevel, `caller` its security context: SecurityError 2000
// without one, TypeError 2007 without a request.
PlayerToplevel* callerOf(ScriptObject* global, URLRequestObject* request, SecurityContext*& caller) {
    auto* toplevel = dynamic_cast<PlayerToplevel*>(global->toplevel());
    caller = toplevel ? toplevel->getCallerSecurityContext() : nullptr;
    if (!caller) {
        if (!toplevel) global->toplevel()->throwError(PlayerErrorId::NoActiveSecurityContext);
        toplevel->throwSecurityError(PlayerErrorId::NoActiveSecurityContext);
    }
    toplevel->checkNullArgument(request, "request");
    return toplevel;
}

// The URL a request goes to: `url` with the request's data as its query for a GET.
std::string sendingUrlOf(AvmCore* core, URLRequestObject* request, std::string url) {
    const Atom data = request->get_data();
    if (request->isGetMethod() && !isNullOrUndefinedAtom(data))
        url += "?" + utf8OrNull(core->convertToString(data));
    return url;
}

}  // namespace

VantorNetScript::Verdict VantorNetScript::navigationVerdict(const std::string& url,
                                                            const SecurityContext& caller) {
    if (url.empty()) return net::kAccessNone;
    if (net::VantorSecurity::hasMalformedScheme(url)) return net::kAccessForbiddenProtocol;
    if (!hasScheme(url)) return net::kAccessAllowed;
    if (caller.sandboxType == SecurityContext::kLocalTrusted) return net::kAccessAllowed;
    if (caller.sandboxType == SecurityContext::kLocalWithFile)
        return isLocalFileUrl(url) ? net::kAccessAllowed : net::kAccessLocalWithFileToInternet;
    if (caller.sandboxType == SecurityContext::kLocalWithNetwork)
        return isLocalFileUrl(url) ? net::kAccessLocalResource : net::kAccessAllowed;
    return isLocalFileUrl(url) ? net::kAccessLocalResource : net::kAccessAllowed;
}

bool VantorNetScript::isNavigationAllowed(const std::string& url, int32_t sandboxType, bool userInitiated) {
    if (sandboxType == SecurityContext::kApplication || sandboxType == SecurityContext::kRuntime) return true;
    if (!userInitiated) return false;
    static constexpr std::string_view kRemoteSchemes[] = {"http:/", "https:/", "mailto:"};
    static constexpr std::string_view kLocalWithFileSchemes[] = {"file:/", "mailto:"};
    static constexpr std::string_view kLocalWithNetworkSchemes[] = {"http:/", "https:/", "file:", "mailto:"};
    static constexpr std::string_view kLocalTrustedSchemes[] = {"http:/", "https:/", "file:/", "mailto:"};
    std::span<const std::string_view> schemes;
    switch (sandboxType) {
        case SecurityContext::kRemote:
            schemes = kRemoteSchemes;
            break;
        case SecurityContext::kLocalWithFile:
            schemes = kLocalWithFileSchemes;
            break;
        case SecurityContext::kLocalWithNetwork:
            schemes = kLocalWithNetworkSchemes;
            break;
        case SecurityContext::kLocalTrusted:
            schemes = kLocalTrustedSchemes;
            break;
        default:
            return false;
    }
    const std::string_view trimmed = trimmedStart(url);
    for (std::string_view scheme : schemes)
        if (startsWithCaseless(trimmed, scheme)) return true;
    return false;
}

void VantorNetScript::throwSecurityErrorForResult(PlayerToplevel* toplevel, int32_t code, const char* apiName,
                                                  const std::string& callerUrl,
                                                  const std::string& targetUrl) {
    switch (code) {
        case net::kAccessCannotAccess:
            throwFormattedSecurityError(toplevel, PlayerErrorId::AccessRefused,
                                        {apiName, callerUrl, targetUrl});
        case net::kAccessPolicyFileRequired:
        case net::kAccessRestrictedPort:
            throwFormattedSecurityError(toplevel, PlayerErrorId::PolicyFileRequired,
                                        {apiName, callerUrl, targetUrl});
        case net::kAccessNoPolicyFileGranted:
            throwFormattedSecurityError(toplevel, PlayerErrorId::NoPolicyFileGranted,
                                        {apiName, callerUrl, targetUrl});
        case net::kAccessLocalResource:
            throwFormattedSecurityError(toplevel, PlayerErrorId::LocalResourceRefused,
                                        {callerUrl, targetUrl});
        case net::kAccessLocalWithFileToInternet:
            throwFormattedSecurityError(toplevel, PlayerErrorId::LocalFileCannotReachInternet,
                                        {callerUrl, targetUrl});
        case net::kAccessNetworkingNotAllowed:
            throwFormattedSecurityError(
                toplevel, PlayerErrorId::NetworkingNotAllowed,
                {callerUrl, apiName,
                 coreplayer::CorePlayer::networkingModeName(coreplayer::CorePlayer::kNetworkingNone)});
        case net::kAccessForbiddenProtocol:
            throwFormattedSecurityError(toplevel, PlayerErrorId::ForbiddenProtocol, {targetUrl});
        case net::kAccessScriptingUrl:
            throwFormattedSecurityError(toplevel, PlayerErrorId::BrowserScriptingMethod,
                                        {apiName, targetUrl, callerUrl});
        case net::kAccessNeedsUserInteraction:
            throwFormattedSecurityError(toplevel, PlayerErrorId::UserInteractionRequired, {});
        default:
            return;
    }
}

void VantorNetScript::navigateToURL(ScriptObject* global, URLRequestObject* request, String* window) {
    SecurityContext* caller = nullptr;
    PlayerToplevel* toplevel = callerOf(global, request, caller);
    AvmCore* core = global->core();
    coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(core)->player();

    toplevel->checkNullArgument(request->get_url(), "url");
    const Atom data = request->get_data();
    const bool hasData = !isNullOrUndefinedAtom(data);
    const bool isGet = request->isGetMethod();
    const std::string url = sendingUrlOf(core, request, utf8OrNull(request->get_url()));
    if (request->get_digest()) toplevel->throwIOError(PlayerErrorId::DigestNotSupported);
    const std::string headers = headerBlockOf(toplevel, request);

    const bool userAction = player->userActionInProgress;
    bool linkFlag = false;
    // The player's URL check first, then the navigation's own rule for local files.
    int32_t verdict = int32_t(net::VantorSecurity::checkUrlAccess(
        url, caller, coreplayer::urlAccessEnvironmentOf(*player), net::UrlAccessMode::Navigation, false));
    if (verdict == net::kAccessAllowed) verdict = navigationVerdict(url, *caller);
    if (verdict == net::kAccessAllowed && !isNavigationAllowed(url, caller->sandboxType, userAction))
        verdict = net::kAccessCannotAccess;
    if (verdict == net::kAccessAllowed)
        linkFlag = userAction;
    else
        throwSecurityErrorForResult(toplevel, verdict, "navigateToURL", caller->url, url);

    const std::string target = window ? utf8OrNull(window) : "_blank";
    const std::string hostUrl = "<unknown>";
    if (isScriptCallUrl(url))
        throwFormattedSecurityError(toplevel, PlayerErrorId::ScriptCallUrlRefused, {url});
    if (coreplayer::CorePlayer::isScriptUrl(url)) {
        if (!net::canScriptHost(caller, false))
            throwFormattedSecurityError(toplevel, PlayerErrorId::ScriptingUrlRefused,
                                        {caller->url, hostUrl, "", url});
    } else if (coreplayer::CorePlayer::isSameWindowTarget(target) && !net::canScriptHost(caller, true)) {
        throwFormattedSecurityError(toplevel, PlayerErrorId::WindowNavigationRefused,
                                    {caller->url, target, hostUrl, "", url});
    }

    QueuedUrlRequest queued;
    queued.url = url;
    queued.target = target;
    if (!isGet && hasData) queued.postData = utf8OrNull(core->convertToString(data));
    queued.kind = queued.postData.empty() ? QueuedUrlRequest::kSendWithGet : QueuedUrlRequest::kSendWithPost;
    queued.headers = headers;
    queued.securityContext = caller;
    queued.allowScriptUrl = linkFlag;
    queued.userInitiated = caller->sandboxType == SecurityContext::kApplication ||
                           caller->sandboxType == SecurityContext::kRuntime || userAction;
    if (!player->addUrlRequest(std::move(queued)))
        toplevel->builtinClassAt(Toplevel::kIOErrorClass)
            ->throwError(PlayerErrorId::NavigationFailed, core->newStringUTF8FromCString(url.c_str()));
}

void VantorNetScript::sendToURL(ScriptObject* global, ScriptObject* requestObject) {
    // The call coerced the argument to a URLRequest already.
    auto* request = dynamic_cast<URLRequestObject*>(requestObject);
    SecurityContext* caller = nullptr;
    PlayerToplevel* toplevel = callerOf(global, request, caller);
    if (request->get_digest()) toplevel->throwIOError(PlayerErrorId::DigestNotSupported);
    AvmCore* core = global->core();
    coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(core)->player();

    toplevel->checkNullArgument(request->get_url(), "url");
    const net::UrlResolution base(caller->url);
    const std::string url =
        sendingUrlOf(core, request, net::UrlResolution(utf8OrNull(request->get_url()), &base).url());
    const Atom data = request->get_data();
    const bool hasData = !isNullOrUndefinedAtom(data);
    const bool isGet = request->isGetMethod();
    const std::string headers = headerBlockOf(toplevel, request);

    const int32_t verdict = int32_t(net::VantorSecurity::checkUrlAccess(
        url, caller, coreplayer::urlAccessEnvironmentOf(*player), net::UrlAccessMode::DataRead, false));
    if (verdict != net::kAccessAllowed) {
        throwSecurityErrorForResult(toplevel, verdict, "sendToURL", caller->url, url);
        return;
    }
    coreplayer::CorePlayer::DroppedAnswerRequest sent;
    sent.url = url;
    if (!isGet && hasData) sent.body = utf8OrNull(core->convertToString(data));
    sent.headers = headers;
    sent.requester = caller;
    player->sendAndDropAnswer(std::move(sent));
}

}  // namespace Quenvar
