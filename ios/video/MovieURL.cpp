/*
 * Turns a movie's URL string into the `NSURL` to play, and tells from the path's extension whether
 * a URL is an HLS playlist. Application URLs become file URLs and must name an existing file;
 * other strings need only be well-formed UTF-8 that `NSURL` accepts.
 */
#include "ios/video/MovieURL.h"

#include <strings.h>
#include <string>

#include "base/text/ByteString.h"
#include "host/foundation/NSFileManager.h"
#include "storage/file/ApplicationUrl.h"

namespace ios {

namespace {

const char* applicationUrlStart(const char* url) {
    // Leading spaces and letter case do not matter: "  APP:/a.mp4" gives a pointer to its "A",
    // inside the caller's string.
    if (!Zunder::matchPrefixNoCaseSkipSpace(url, "app:/") &&
        !Zunder::matchPrefixNoCaseSkipSpace(url, "app-storage:/"))
        return nullptr;
    return Zunder::skipSpace(url);
}

}  // namespace

std::optional<host::NSURL> movieURLOf(const char* url) {
    if (!url) return std::nullopt;
    if (const char* applicationUrl = applicationUrlStart(url)) {
        const storage::ApplicationUrlPath path =
            storage::ApplicationUrl::realPathOf(applicationUrl, storage::ApplicationFileRoots::installed());
        if (path.isRefused() || !host::NSFileManager::defaultManager()->fileExistsAtPath(path.nativePath))
            return std::nullopt;
        return host::NSURL::fileURLWithPath(path.nativePath);
    }
    if (!storage::FilePath::isWellFormedUtf8(url)) return std::nullopt;
    return host::NSURL::URLWithString(url);
}

bool isHLSMovieURL(const host::NSURL& url) {
    const std::string path = url.path();
    const size_t name = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: in "/v1.2/movie" the dot is at 3 and the
    // slash at 5, so there is no extension.
    if (dot == std::string::npos || (name != std::string::npos && dot < name)) return false;
    return strcasecmp(path.c_str() + dot + 1, "m3u8") == 0;
}

}  // namespace ios
