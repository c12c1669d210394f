// The queue of URL requests: queueing with the replacement rules of the content's version,
// and the pass that takes the whole queue once a frame. A browser navigation's access
// checks ran when it was made; here its body gets the upload check, and it goes to the
// platform's navigation. An "asfunction:" URL is a script call, never a navigation, and no
// link target may make one yet, so it is dropped. No loader stands behind the queue yet,
// so a request that would load data or a movie is refused as a refused check refuses it.

#include <strings.h>

#include "net/url/HttpHeaders.h"
#include "player/core/CorePlayer.h"
#include "player/net/MultipartBodyCheck.h"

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

// A body the upload check refuses may be sent only from an action of the user.
bool bodyMaySend(const QueuedUrlRequest& request) {
    if (request.postData.empty() || request.userInitiated) return true;
    // Every Content-Type line counts (their values joined), so a harmless first line cannot
    // hide a multipart one behind it.
    std::string contentType =
        net::HttpHeaders(request.headers, net::HttpHeaders::kTakeText).getHeader("Content-Type");
    while (!contentType.empty() && (contentType.back() == ' ' || contentType.back() == '\t'))
        contentType.pop_back();
    if (contentType.empty()) return true;
    return MultipartBodyCheck::checkMultipartBody(contentType.c_str(), request.postData.data(),
                                                  int32_t(request.postData.size())) ==
           MultipartBodyCheck::Harmless;
}

void refuse(const QueuedUrlRequest& request) {
    if (request.targetObject) request.targetObject->requestRefused();
}

}  // namespace

bool CorePlayer::addUrlRequest(QueuedUrlRequest request) {
    UrlQueueRules rules;
    rules.swfVersion = getEffectiveSwfVersion();
    return urlRequests.add(std::move(request), rules);
}

void CorePlayer::doUrlRequests(bool discardAll) {
    const bool discard = discardAll || checkResourceLimitStop();
    for (const QueuedUrlRequest& request : urlRequests.takeAll()) {
        if (discard || request.url.empty() || isScriptCallUrl(request.url)) continue;
        if (request.accessCheckMode() != net::UrlAccessMode::Navigation || !bodyMaySend(request)) {
            refuse(request);
            continue;
        }
        navigateToUrl(request.url.c_str(), request.target.c_str(), request.userInitiated);
    }
}

}  // namespace coreplayer
