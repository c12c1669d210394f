/*
 * Starts the player's URL loads and carries what their streams report into the movies being
 * filled. `loadMovie` turns a path or URL into the root movie's address and goes through
 * `loadFile` to `startLoad`, which settles the request's SWF version and creates the loader. That
 * loader comes back as the argument of the stream handlers, which reach the movie through it.
 * Lookup of loaded movies by URL, the script timeout and the reading of boolean text stand apart
 * from that path.
 */
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/net/ASyncManager.h"
#include "display/swf/ScriptPlayer.h"
#include "host/foundation/NSURL.h"
#include "net/url/URLStream.h"
#include "net/url/URLStreamLoader.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

// Takes `origin` over: the caller's pointer is empty afterwards, whether or not a loader comes
// back.
net::URLStreamLoader* CorePlayer::loadFile(const std::string& url, int32_t level, int32_t kind,
                                           std::unique_ptr<RequestOrigin>& origin, bool queued) {
    net::URLStreamLoader::Request request;
    request.url = url;
    request.level = level;
    request.kind = kind;
    request.queued = queued;
    request.origin = std::move(origin);
    return startLoad(std::move(request));
}

net::URLStreamLoader* CorePlayer::startLoad(net::URLStreamLoader::Request request) {
    // Read before the request is moved into the loader. An origin of version 6 gives the load
    // version 6; without an origin or context the 0 here makes the player's effective version
    // stand in.
    const int32_t originVersion =
        request.origin && request.origin->context ? request.origin->context->swfVersion : 0;
    if (globals() && globals()->asyncManager) globals()->asyncManager->removeFinished(&asyncMessageOwner);
    request.swfVersion = originVersion >= 1 ? originVersion : getEffectiveSwfVersion();
    net::URLStreamLoader* loader = net::URLStreamLoader::create(*this, std::move(request));
    if (loader && !loader->start()) loader->cancel();
    return loader;
}

// The root movie must exist already. Its URL is replaced even when the path can't be resolved, in
// which case it becomes empty and nothing is loaded.
net::URLStreamLoader* CorePlayer::loadMovie(const std::string& pathOrUrl,
                                            std::unique_ptr<RequestOrigin>& origin) {
    const std::string url = rootUrlFor(pathOrUrl);
    rootMovie->url = url;
    if (url.empty()) return nullptr;
    return loadFile(url, 0, 0, origin, true);
}

std::string CorePlayer::rootUrlFor(const std::string& pathOrUrl) {
    if (pathOrUrl.empty()) return std::string();
    const net::UrlResolution parsed(pathOrUrl);
    // A one-letter scheme is taken for part of a path, as a drive letter would be, and goes on to
    // become a file URL.
    if (parsed.isAbsolute() && parsed.scheme().size() >= 2) return pathOrUrl;
    std::string path = pathOrUrl;
    if (path.front() != '/') {
        // With a null buffer getcwd allocates the text itself, hence the free below. In "/tmp",
        // "a.swf" becomes "/tmp/a.swf".
        char* directory = getcwd(nullptr, 0);
        if (!directory) return std::string();
        path = std::string(directory) + "/" + path;
        std::free(directory);
    }
    return host::NSURL::fileURLWithPath(path).absoluteString();
}

// Resolves `url` against the context's address, or the root movie's without one, then compares
// ignoring case. The root movie wins over a layer movie of the same address.
ScriptPlayer* CorePlayer::findLoadedMovieByUrl(const std::string& url, const ScriptPlayer* context) const {
    const ScriptPlayer* base = context ? context : rootMovie;
    const net::UrlResolution baseUrl(base ? base->url : std::string());
    const std::string resolved = net::UrlResolution(url, &baseUrl).url();
    if (rootMovie && equalsIgnoringCase(rootMovie->url, resolved)) return rootMovie;
    for (ScriptPlayer* movie : layerMovies)
        if (equalsIgnoringCase(movie->url, resolved)) return movie;
    return nullptr;
}

bool CorePlayer::onStreamOpened(net::URLStreamLoader& loader) {
    // A movie loaded into a level other than 0 makes the level (or empties it) now that
    // its data comes.
    const net::URLStreamLoader::Request& request = loader.request();
    if (request.level > 0 && !(request.kind & QueuedUrlRequest::kLoadVariables) && !closing) {
        if (ScriptPlayer* level = getOrCreateLevel(displayList, request.level, false, false))
            level->url = request.url;
    }
    ScriptPlayer* movie = loader.scriptPlayer();
    if (!onStreamOpened(movie)) return false;
    const RequestOrigin* origin = loader.request().origin.get();
    // The origin's context fills a gap only: one the movie already has after opening is kept.
    if (!movie->securityContext && origin && origin->context) movie->securityContext = origin->context;
    return true;
}

void CorePlayer::onStreamData(net::URLStreamLoader& loader, const uint8_t* bytes, int32_t length) {
    if (closing || length <= 0) return;
    if (ScriptPlayer* movie = loader.scriptPlayer()) pushStreamData(movie, bytes, length);
}

void CorePlayer::onStreamSize(net::URLStreamLoader& loader, int64_t totalLength) {
    ScriptPlayer* movie = loader.scriptPlayer();
    if (!movie) return;
    // Clamped to 32 bits: -1 becomes 0, and 5000000000 becomes 4294967295.
    movie->setBytesTotal(uint32_t(std::min<int64_t>(std::max<int64_t>(totalLength, 0), UINT32_MAX)));
    loader.sizeGiven = true;
}

void CorePlayer::onStreamComplete(net::URLStreamLoader& loader) {
    ScriptPlayer* movie = loader.scriptPlayer();
    if (!movie) return;
    // Without an announced size the received length becomes the total, and it must be set before
    // the movie is told of the end.
    if (!loader.sizeGiven) onStreamSize(loader, loader.dataLength());
    onStreamEnd(movie);
}

void CorePlayer::onStreamFailed(net::URLStreamLoader& loader) {
    if (loader.finished() || closing) return;
    if (ScriptPlayer* movie = loader.scriptPlayer()) movie->onLoadDone(false, getEffectiveSwfVersion());
}

// Keeps the first positive result and returns it from then on, so a later change of the override
// has no effect while that value is cached. The override is not held to `kMaxScriptTimeoutMs`.
int32_t CorePlayer::getScriptTimeout() {
    if (cachedScriptTimeoutMs > 0) return cachedScriptTimeoutMs;
    const int32_t platformDefault = getDefaultScriptTimeout();
    int32_t timeout = std::min(platformDefault, kMaxScriptTimeoutMs);
    if (timeout <= 0) timeout = platformDefault;
    const int32_t override = scriptTimeoutOverride();
    if (override > 0) timeout = override;
    cachedScriptTimeoutMs = timeout;
    return timeout;
}

// A leading number decides before any word does: "0.0" is false, "2" and "1abc" are true. Text
// without one is true only as "true" or "yes", in any case.
bool CorePlayer::parseBooleanText(const char* text) {
    if (!text) return false;
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end != text) return number != 0;
    return strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0;
}

}  // namespace coreplayer
