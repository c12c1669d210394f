#pragma once
// The kinds of URL scheme the stage web view tells apart before it lets a navigation go
// on. A scheme is the bare text before the colon; it matches a kind when it has the
// kind's length and the same letters ignoring ASCII case, so a prefix of a longer scheme
// ("app" of "app-storage") never matches the longer one.

#include <cstdint>

namespace ios {

enum UrlSchemeKind : uint32_t {
    kUrlSchemeHttp = 0,
    kUrlSchemeHttps = 1,
    kUrlSchemeFile = 2,
    kUrlSchemeData = 3,
    kUrlSchemeJavascript = 4,
    kUrlSchemeAbout = 5,
    kUrlSchemeTel = 6,
    kUrlSchemeSms = 7,
    kUrlSchemeApp = 8,
    kUrlSchemeAppStorage = 9,
    kUrlSchemeUnknown = 1000,
};

// The kind of `scheme` (NUL-terminated, without the colon); kUrlSchemeUnknown for null,
// the empty text and any scheme not in the table.
uint32_t classifyUrlScheme(const char* scheme);

}  // namespace ios
