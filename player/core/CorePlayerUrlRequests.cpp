// The queue of URL requests: queueing with the replacement rules of the content's version,
// and the pass that takes the whole queue once a frame. Each request is dispatched by
// what its URL and target make it: print and FSCommand URLs, and "asfunction:" script
// calls, are dropped; a script URL or a same-window target needs the right to script the
// host; a window target is a navigation for the platform (the body getting the upload
// check, the header block only when it is one a form could send). Every other request is
// a load, which first passes the URL access check of its kind (a data read or a content
// load) before any stream opens: a data object (LoadVars, XML) takes the response's
// text, variables go into the clip or level the target names, and a movie goes into its
// level or takes the place of the target clip. A refused request tells its target.

#include <strings.h>

#include <cstdio>

#include "avm1/core/LegacyDataLoad.h"
#include "display/swf/ScriptPlayer.h"
#include "net/security/AccessDecisions.h"
#include "net/url/HttpHeaders.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/core/RunningSecurityContextScope.h"
#include "player/globals/CoreGlobals.h"
#include "player/net/MultipartBodyCheck.h"
#include "player/net/PlayerNetAccess.h"

namespace coreplayer {

namespace {

// Whether the URL begins with `prefix` (without regard to case) after white space.
bool startsWithScheme(const std::string& url, std::string_view prefix) {
    size_t start = 0;
    while (start < url.size() &&
           (url[start] == ' ' || url[start] == '\t' || url[start] == '\r' || url[start] == '\n'))
        ++start;
    return url.size() - start >= prefix.size() &&
           strncasecmp(url.c_str() + start, prefix.data(), prefix.size()) == 0;
}

bool isScriptCallUrl(const std::string& url) {
    return startsWithScheme(url, "asfunction:");
}

bool isDroppedPseudoUrl(const std::string& url) {
    return startsWithScheme(url, "print:") || startsWithScheme(url, "printasbitmap:") ||
           startsWithScheme(url, "fscommand:");
}

bool isLocalFileUrl(const std::string& url) {
    return startsWithScheme(url, "file:");
}

// A body the upload check refuses may be sent only from an action of the user.
bool bodyMaySend(const QueuedUrlRequest& request) {
    if (request.postData.empty() || request.userInitiated) return true;
    // Every Content-Type line counts (their values joined), so a harmless first line cannot
    // hide a multipart one behind it.
    std::string contentType =
        net::HttpHeaders(request.headers, net::HttpHeaders::kTakeText).getHeader("Content-Type");
    while (!contentType.empty() && (contentType.back() == ' ' || contentType.back() == '\t'))
        contentType.pop_back();
    return !CorePlayer::uploadCheckRefuses(contentType, request.postData);
}

void refuse(const QueuedUrlRequest& request) {
    if (request.targetObject) request.targetObject->requestRefused();
}

}  // namespace

bool CorePlayer::uploadCheckRefuses(const std::string& contentType, const std::string& body) {
    if (contentType.empty()) return false;
    return MultipartBodyCheck::checkMultipartBody(contentType.c_str(), body.data(), int32_t(body.size())) !=
           MultipartBodyCheck::Harmless;
}

bool CorePlayer::addUrlRequest(QueuedUrlRequest request) {
    UrlQueueRules rules;
    rules.swfVersion = getEffectiveSwfVersion();
    return urlRequests.add(std::move(request), rules);
}

bool CorePlayer::queueFSCommand(const std::string& command, const std::string& arguments,
                                SecurityContext* maker) {
    QueuedUrlRequest request;
    request.url = "FSCommand:" + command;
    request.target = arguments;
    request.securityContext = maker;
    request.fsCommand = true;
    return addUrlRequest(std::move(request));
}

void CorePlayer::doUrlRequests(bool discardAll) {
    const bool discard = discardAll || checkResourceLimitStop();
    for (QueuedUrlRequest& request : urlRequests.takeAll()) {
        if (discard) continue;
        // A script's fscommand goes to the platform's command handler, with its
        // arguments in the target; it is never loaded.
        if (request.fsCommand) {
            platformCommand(request.url.c_str(), request.target.c_str());
            continue;
        }
        processUrlRequest(request);
    }
}

net::URLStreamLoader* CorePlayer::processUrlRequest(QueuedUrlRequest& request) {
    // An empty URL is one: loading it into a level unloads the level.
    if (!request.securityContext || isScriptCallUrl(request.url)) return nullptr;
    const SecurityContext& context = *request.securityContext;
    const CoreGlobals* settings = globals();
    if (settings && settings->isLocalFileReadDisabled(&context) && isLocalFileUrl(request.url))
        return nullptr;
    if (isDroppedPseudoUrl(request.url)) return nullptr;
    if (isScriptUrl(request.url) && !net::canScriptHost(&context, false)) return nullptr;

    // A data object is the target itself; a clip loader's record only hears of the load.
    const bool toDataObject = request.targetObject && request.targetObject->receivesData();
    const int32_t level = toDataObject || (request.kind & QueuedUrlRequest::kTargetIsClipPath)
                              ? -1
                              : parseLevelName(request.target, false);
    const bool windowTarget =
        !toDataObject && !(request.kind & QueuedUrlRequest::kTargetIsClipPath) && level < 0;
    if (windowTarget && isSameWindowTarget(request.target) && !net::canScriptHost(&context, true))
        return nullptr;

    if (windowTarget && !(request.kind & QueuedUrlRequest::kInternalLoad)) {
        std::string window = request.target;
        if (context.sandboxType == SecurityContext::kLocalWithFile && !isSameWindowTarget(window) &&
            strcasecmp(window.c_str(), "_blank") != 0)
            window = getUniqueWindowName(window);
        if (!bodyMaySend(request)) {
            refuse(request);
            return nullptr;
        }
        if (networkingMode != kNetworkingAll && context.sandboxType != SecurityContext::kApplication) {
            refuse(request);
            return nullptr;
        }
        if (!request.headers.empty() &&
            !net::HttpHeaders(request.headers, net::HttpHeaders::kTakeText).isSimpleHeaderBlock())
            request.headers.clear();
        request.target = window;
        if (request.url.empty()) return nullptr;
        navigateToUrl(request.url.c_str(), request.target.c_str(), request.userInitiated);
        return nullptr;
    }
    // An empty URL loads nothing: it unloads its target.
    if (!request.url.empty() &&
        net::VantorSecurity::checkUrlAccess(request.url, &context, urlAccessEnvironmentOf(*this),
                                            request.accessCheckMode(), false) != net::kAccessAllowed) {
        refuse(request);
        return nullptr;
    }
    return loadIntoTarget(request, level);
}

net::URLStreamLoader* CorePlayer::loadIntoTarget(QueuedUrlRequest& request, int32_t level) {
    if (request.url.size() > kLongestLoadUrl) {
        refuse(request);
        return nullptr;
    }
    SecurityContext* context = request.securityContext;
    if (request.targetObject && request.targetObject->receivesData()) {
        if (request.url.empty()) {
            refuse(request);
            return nullptr;
        }
        return loadData(request, request.targetObject);
    }
    const bool variables = (request.kind & QueuedUrlRequest::kLoadVariables) != 0;
    if (level >= 0) {
        if (!variables) return loadIntoLevel(request, level);
        if (request.url.empty()) return nullptr;
        return loadData(request, avm1::LegacyDataLoad::intoLevel(this, level, context));
    }
    SObject* clip = nullptr;
    {
        RunningSecurityContextScope scope(this, context);
        clip = findTargetClip(levelRoot(0), request.target.c_str(), rootMovie);
    }
    // A target that names no clip drops the request, the clip loader's record with it,
    // without an event.
    if (!clip) return nullptr;
    if (variables) {
        if (request.url.empty()) return nullptr;
        return loadData(request, avm1::LegacyDataLoad::intoClip(this, request.target, context));
    }
    ScriptPlayer* movie = replaceClipWithMovie(clip);
    if (request.url.empty()) return nullptr;
    if (!movie) {
        refuse(request);
        return nullptr;
    }
    net::URLStreamLoader::Request load = loadRequestFor(request, RequestOrigin::kPlayerRequest);
    ScriptPlayerHandle* handle = movie->getHandle();
    handle->retain();
    load.movie.reset(handle);
    load.receiver = request.targetObject;
    return startLoad(std::move(load));
}

net::URLStreamLoader* CorePlayer::loadIntoLevel(QueuedUrlRequest& request, int32_t level) {
    if (request.url.empty()) {
        unloadLevel(level);
        return nullptr;
    }
    net::URLStreamLoader::Request load = loadRequestFor(request, RequestOrigin::kPlayerRequest);
    load.level = level;
    load.receiver = request.targetObject;
    return startLoad(std::move(load));
}

net::URLStreamLoader::Request CorePlayer::loadRequestFor(const QueuedUrlRequest& request, int32_t checkKind) {
    const net::UrlResolution base(request.securityContext->url);
    net::URLStreamLoader::Request load;
    load.url = net::UrlResolution(request.url, &base).url();
    load.kind = int32_t(request.kind);
    load.queued = true;
    load.origin = std::make_unique<RequestOrigin>();
    load.origin->context = request.securityContext;
    load.origin->kind = checkKind;
    return load;
}

// A data load reads the response as data: its final URL goes through the policy check,
// and a variables body goes with the method the request names.
net::URLStreamLoader* CorePlayer::loadData(const QueuedUrlRequest& request,
                                           std::shared_ptr<UrlRequestTarget> receiver) {
    net::URLStreamLoader::Request load = loadRequestFor(request, RequestOrigin::kDataRequest);
    load.level = -1;
    if (request.kind & QueuedUrlRequest::kSendWithPost) {
        load.method = "POST";
        load.body = request.postData;
        load.headers = request.headers;
    } else {
        load.method = "GET";
    }
    load.receiver = receiver;
    net::URLStreamLoader* loader = startLoad(std::move(load));
    if (!loader) receiver->loadEnded(false, 0, nullptr);
    return loader;
}

bool CorePlayer::isSameWindowTarget(std::string_view name) {
    for (std::string_view same : {"_self", "_parent", "_top"})
        if (name.size() == same.size() && strncasecmp(name.data(), same.data(), same.size()) == 0)
            return true;
    return name.empty();
}

int32_t CorePlayer::parseLevelName(std::string_view text, bool allowAnyTail) const {
    const bool exact = rootMovie && rootMovie->caseSensitive;
    auto hasPrefix = [&](std::string_view prefix) {
        if (text.size() < prefix.size()) return false;
        return exact ? text.substr(0, prefix.size()) == prefix
                     : strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
    };
    std::string_view rest;
    if (hasPrefix("_vantor"))
        rest = text.substr(7);
    else if (hasPrefix("_level"))
        rest = text.substr(6);
    else
        return -1;
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative) rest.remove_prefix(1);
    int64_t number = 0;
    size_t at = 0;
    while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9') {
        number = std::min<int64_t>(number * 10 + (rest[at] - '0'), INT32_MAX);
        ++at;
    }
    if (!allowAnyTail) {
        bool dot = false;
        for (size_t tail = at; tail < rest.size(); ++tail) {
            if (rest[tail] == '.' && !dot) {
                dot = true;
                continue;
            }
            if (rest[tail] < '0' || rest[tail] > '9') return -1;
        }
    }
    return int32_t(negative ? -number : number);
}

std::string CorePlayer::getUniqueWindowName(const std::string& name) {
    for (const WindowNameAlias& known : windowNameAliases)
        if (strcasecmp(known.name.c_str(), name.c_str()) == 0) return known.alias;
    CoreGlobals* process = globals();
    const uint32_t value = process ? process->random.random() : 0;
    char alias[16];
    std::snprintf(alias, sizeof alias, "_vantor%02X%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF,
                  (value >> 16) & 0xFF, (value >> 24) & 0xFF);
    windowNameAliases.insert(windowNameAliases.begin(), WindowNameAlias{name, alias});
    return alias;
}

}  // namespace coreplayer
