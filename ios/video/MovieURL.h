#pragma once
// The URL a movie handed to the platform's player plays from. An application URL
// ("app:/" or "app-storage:/" in any case, after leading white space) names a file
// under its root, read the one way every file native reads it: a URL that leaves its
// root, is malformed or names no existing file gives no URL. Any other text becomes a
// URL as written, when it is well-formed UTF-8 that makes one.

#include <optional>

#include "host/foundation/NSURL.h"

namespace ios {

std::optional<host::NSURL> movieURLOf(const char* url);
// The URL's path extension is the playlist one, "m3u8", in any case.
bool isHLSMovieURL(const host::NSURL& url);

}  // namespace ios
