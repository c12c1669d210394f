/*
 * Prepares a script's load of a URLRequest in two steps: checkScriptLoadUrl asks the player's
 * access rules about the URL and hands the verdict on to be raised as a script error, and
 * scriptTransferRequest copies the request's settings into a transfer. Nothing here starts the
 * transfer, and the second function does not repeat the check, so a refusal has to come from
 * calling the first.
 */
#include "api/net/ScriptTransferRequest.h"

#include <memory>
#include <optional>
#include <string>

#include "api/net/URLRequestObject.h"
#include "api/net/VantorNetScript.h"
#include "avm1/actions/ActionList.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlStreamSecurity.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/net/PlayerNetAccess.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

void checkScriptLoadUrl(coreplayer::PlayerToplevel* toplevel, coreplayer::CorePlayer& player,
                        coreplayer::SecurityContext& caller, const std::string& url, net::UrlAccessMode mode,
                        const char* apiName) {
    const uint32_t verdict = net::VantorSecurity::checkUrlAccess(
        url, &caller, coreplayer::urlAccessEnvironmentOf(player), mode, false);
    VantorNetScript::throwSecurityErrorForResult(toplevel, int32_t(verdict), apiName, caller.url, url);
}

net::URLStream::Request scriptTransferRequest(URLRequestObject& request, coreplayer::CorePlayer& player,
                                              const net::UrlResolution& resolved,
                                              coreplayer::SecurityContext* caller) {
    net::URLStream::Request transfer;
    // headerBlockForLoad also fills sendContentType, as bodyForLoad below fills binaryBody.
    transfer.headerText = request.headerBlockForLoad(transfer.sendContentType);
    transfer.method = utf8Copy(request.get_method());
    if (String* agent = request.get_userAgent()) transfer.userAgent = utf8Copy(agent);
    if (std::optional<std::string> body = request.bodyForLoad(transfer.binaryBody)) transfer.body = *body;
    transfer.security = std::make_unique<net::UrlStreamSecurity>();
    transfer.security->context = caller;
    transfer.security->checkKind = 1;
    // Without a caller the version is 0.
    transfer.playerSwfVersion = caller ? caller->swfVersion : 0;
    transfer.manageCookies = request.get_manageCookies();
    transfer.followRedirects = request.get_followRedirects();
    transfer.useCache = request.get_useCache();
    transfer.cacheResponse = request.get_cacheResponse();
    transfer.authenticate = request.get_authenticate();
    transfer.synchronous = request.synchronousLoad;
    transfer.privileged = request.privileged();
    // Zero or a negative value leaves the transfer's own default in place.
    if (request.get_idleTimeout() > 0) transfer.idleTimeout = request.get_idleTimeout();
    std::string user, password;
    // Looked up by the host and port of the resolved URL. An entry with an empty user name is
    // passed over, its password included.
    if (player.loginCredentials.lookup(resolved.getHost(), resolved.serverPort(), user, password) &&
        !user.empty()) {
        transfer.username = user;
        transfer.password = password;
    }
    return transfer;
}

}  // namespace Quenvar
